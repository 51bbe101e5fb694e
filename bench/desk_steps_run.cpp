// The window thread's share of a song step: the desk's song stepped on the offscreen
// platform, lamps, labels and lists painted after each step as the event loop paints them.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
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

QJsonObject runDeskSteps(int rows, int steps) {
    QJsonObject r;
    r["case"] = "desk steps";
    r["rows"] = rows;
    r["steps"] = steps;
    DeskOnScreen screen(rows);
    RecordingDialogs& dialogs = screen.dialogs;
    Mesa& m = screen.desk;
    {
        auto quiet = m.edits.quiet();
        m.Desde.setText("0");
        m.Hasta.setText(std::to_string(rows - 1));
    }
    QApplication::processEvents();
    m.Inicio_Click();
    QApplication::processEvents();
    if (!dialogs.shown.empty()) {
        r["error"] = QString::fromStdString("the song did not start: " + dialogs.shown[0].text);
        return r;
    }
    // The clock's ticks come from the loop below, one a step.
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < steps; ++k) {
        m.Paso_cancion();
        QApplication::processEvents();
    }
    r["usPerStep"] = double(t.nsecsElapsed()) / 1e3 / steps;
    r["row"] = QString::fromStdString(m.Patron.text());
    m.Fin_Click();
    QApplication::processEvents();
    return r;
}

}  // namespace bench
