// The desk's undo on a song as long as a song can be: the memory its history holds.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame_widget.h"
#include "bench/desk_on_screen.h"
#include "bench/workers.h"
#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace bench {

using namespace tamborel;

namespace {

// Resident memory in kB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

QJsonObject runUndo(int rows, int edits) {
    QJsonObject r;
    r["case"] = "undo";
    r["rows"] = rows;
    r["edits"] = edits;
    DeskOnScreen screen(rows);
    Mesa& m = screen.desk;
    QApplication::processEvents();
    const long before = residentKb();
    QElapsedTimer t;
    t.start();
    // An entry typed into a row of each list in turn, rows spread over the song.
    for (int k = 0; k < edits; ++k) {
        const auto list = static_cast<int16_t>(k % 3);
        const int row = static_cast<int>((static_cast<long long>(k) * 7919) % rows);
        m.List1_GotFocus(list);
        m.List1[static_cast<size_t>(list)].setListIndex(row);
        m.List1_KeyPress(list, static_cast<int16_t>('2' + k % 8));
        QApplication::processEvents();
    }
    const double editMs = double(t.nsecsElapsed()) / 1e6 / edits;
    const long afterEdits = residentKb();
    t.restart();
    int undone = 0;
    while (m.edits.undo()) {
        ++undone;
        QApplication::processEvents();
    }
    const double undoMs = double(t.nsecsElapsed()) / 1e6 / std::max(undone, 1);
    const long afterUndos = residentKb();
    int redone = 0;
    while (m.edits.redo()) {
        ++redone;
        QApplication::processEvents();
    }
    const long afterRedos = residentKb();
    r["residentKb"] = static_cast<qint64>(before);
    r["editsKb"] = static_cast<qint64>(afterEdits - before);
    r["undosKb"] = static_cast<qint64>(afterUndos - before);
    r["redosKb"] = static_cast<qint64>(afterRedos - before);
    r["undone"] = undone;
    r["redone"] = redone;
    r["editMs"] = editMs;
    r["undoMs"] = undoMs;
    return r;
}

}  // namespace bench
