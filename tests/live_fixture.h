#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_output.h"
#include "testing/test_services.h"
#include "testing/watched_output.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/play_buttons.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"

// A fresh application playing through the real output control, as the program does: the
// device window lists the real devices, and a stand-in line (its step procedure set by the
// test) is started and stopped through the step clock's protocol, on a Qt event loop.
struct LiveFixture {
    tamborel::RecordingDialogs dialogs;
    tamborel::SequenceRandom random;
    tamborel::RecordingFileOpener opener;
    tamborel::WatchedDeviceOutput* out = nullptr;
    std::unique_ptr<tamborel::App> app;
    tamborel::ButtonControl Inicio{"Inicio"};
    tamborel::ButtonControl Fin{"Fin"};
    // The stand-in line: what step `k` of the start hands over.
    std::function<void(int k)> step = [](int) {};
    int steps = 0;

    // `programDir` is the program's folder, where recordings go; `outputs` the port systems
    // listed beside the built-in synthesizer.
    explicit LiveFixture(tamborel::DeviceOutputOptions options = {},
                         const std::string& programDir = ".",
                         tamborel::OutputRegistry outputs = tamborel::defaultOutputs()) {
        app = std::make_unique<tamborel::App>(tamborel::AppServices{
            dialogs, random, opener,
            [this, options, outputs] {
                auto o = std::make_unique<tamborel::WatchedDeviceOutput>(options, outputs);
                out = o.get();
                return o;
            },
            programDir, std::string()});
        app->quit = [] {};
        app->clock.step(tamborel::PlayMode::Percussion) = [this] { step(steps++); };
    }

    tamborel::Devices& devices() { return app->devices(); }
    tamborel::DeviceOutput& output() {
        app->output();
        return *out;
    }
    tamborel::Comun& comun() { return app->comun; }

    // The entry of the device list with this name; -1 when there is none.
    int entry(const std::string& name) {
        auto& list = devices().Combo2;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i) == name) return i;
        return -1;
    }
    // Picks a device as the musician does (whatever plays stops).
    void pick(int entryIndex) { devices().Combo2.setListIndex(entryIndex); }

    // The tempo of the stand-in line, from the step marked next on.
    void setTempo(int bpm) { app->percusion().tempo.HScroll2.setValue(static_cast<int16_t>(bpm)); }
    // Where each step of a run at these tempos (one a step, the last one holding) begins, in
    // milliseconds after the first: the exact grid, added up from the exact step lengths.
    static std::vector<double> gridMs(const QList<int>& tempos, int steps) {
        std::vector<double> at(static_cast<size_t>(steps) + 1, 0);
        // Summed in long double: far within a frame over the steps a test plays.
        long double t = 0;
        for (int k = 0; k < steps; ++k) {
            t += 15000.0L / tempos[std::min<qsizetype>(k, tempos.size() - 1)];
            at[static_cast<size_t>(k) + 1] = static_cast<double>(t);
        }
        return at;
    }
    // Inicio of the stand-in line (play mode 0), and its Fin.
    void inicio() {
        app->clock.startLine(playButtons(Inicio, Fin), tamborel::PlayMode::Percussion,
                             [this] { step(steps++); });
    }
    void fin() { app->clock.stop(playButtons(Inicio, Fin)); }

    // The bass line, the chord line and the desk's song as the musician plays them, each
    // step at a pitch other than the step before's: the bass a walk in octave 3 on channel
    // 1, the chords major triads on moving roots in octave 4 on channel 2, the song one row
    // of both, its drums silent. `ticks` counts the steps the clock runs.
    enum class Line { Bass, Chords, Song };
    int ticks = 0;
    void melodicLines() {
        app->mdi().Load();
        tamborel::Bajo1& bass = app->bajo1();
        tamborel::Bajo2& chords = app->bajo2();
        bass.Combo1.setText("3");
        chords.Combo1.setText("4");
        for (size_t k = 0; k < 16; ++k) {
            bass.VScroll1[k].setValue(static_cast<int16_t>(k * 7 % 24));
            bass.Check1[k].setValue(0);
            chords.VScroll1[k].setValue(static_cast<int16_t>(k * 5 % 12));
            chords.Acord[k].setText("2");
            chords.Check1[k].setValue(0);
        }
        tamborel::Mesa& desk = app->mesa();
        for (auto& list : desk.List1)
            list.addItem("1");
        desk.Desde.setText("0");
        desk.Hasta.setText("0");
        app->clock.step(tamborel::PlayMode::Bass) = [this] {
            ++ticks;
            app->bajo1().Toca_local_bajo1();
        };
        app->clock.step(tamborel::PlayMode::Chords) = [this] {
            ++ticks;
            app->bajo2().Toca_local_bajo2();
        };
        app->clock.step(tamborel::PlayMode::Song) = [this] {
            ++ticks;
            app->mesa().Paso_cancion();
        };
    }
    // The Inicio and the Fin of a line's window.
    void play(Line line) { buttons(line).first.click(); }
    void stopPlaying(Line line) { buttons(line).second.click(); }
    std::pair<tamborel::ButtonControl&, tamborel::ButtonControl&> buttons(Line line) {
        switch (line) {
            case Line::Bass:
                return {app->bajo1().Inicio, app->bajo1().Fin};
            case Line::Chords:
                return {app->bajo2().Inicio, app->bajo2().Fin};
            case Line::Song:
                break;
        }
        return {app->mesa().Inicio, app->mesa().Fin};
    }

    // Whether the window thread was kept from a tick longer than the margin plus one period
    // of a JACK server (`rate` frames a second, `period` frames): the steps after it were
    // handed over too late for their frames, whatever the program does.
    bool heldBeyondMargin(double rate, int64_t period) const {
        return out && out->heldBeyondMargin(rate / 1000.0, period);
    }

    // Why a live run's timing says nothing of the program, empty when it does: the server
    // missed cycles (`xruns` during the run), which moves its clock and may lose what they
    // carried, or the window thread was kept from a tick beyond the margin.
    QString notJudged(int xruns, double rate, int64_t period) const {
        if (xruns > 0) return QString("the dummy server had %1 xruns").arg(xruns);
        if (heldBeyondMargin(rate, period))
            return "the window thread was kept from a tick beyond the margin";
        return {};
    }
    // Plays a live run again until one is judged, five times at most.
    static void playUntilJudged(const std::function<void(QString& notJudged)>& run) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QString why;
            run(why);
            if (QTest::currentTestFailed() || why.isEmpty()) return;
            qInfo("%s; playing again", qPrintable(why));
        }
        QSKIP("no run was judged: missed cycles or a window thread kept from its ticks");
    }

    // Waits, at most `ms`, on the event loop until `done` holds.
    template <typename F>
    static bool waitFor(F&& done, int ms = 5000) {
        return QTest::qWaitFor(std::forward<F>(done), ms);
    }
    // Hands a message over at once, as the desk's knobs do.
    void sendNow(int status, int d1, int d2) {
        auto& o = output();
        o.setStatus(static_cast<int16_t>(status));
        o.setData1(static_cast<int16_t>(d1));
        o.setData2(static_cast<int16_t>(d2));
        o.setTime(0);
        o.action(tamborel::action::kSendNow);
    }
};
