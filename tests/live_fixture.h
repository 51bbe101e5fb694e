#pragma once

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_output.h"
#include "testing/test_services.h"
#include "windows/app.h"
#include "windows/devices.h"

// A fresh application playing through the real output control, as the program does: the
// device window lists the real devices, and a stand-in line (its step procedure set by the
// test) is started and stopped through the step clock's protocol, on a Qt event loop.
struct LiveFixture {
    tamborel::RecordingDialogs dialogs;
    tamborel::SequenceRandom random;
    tamborel::RecordingFileOpener opener;
    tamborel::DeviceOutput* out = nullptr;
    std::unique_ptr<tamborel::App> app;
    tamborel::ButtonControl Inicio{"Inicio"};
    tamborel::ButtonControl Fin{"Fin"};
    // The stand-in line: what step `k` of the start hands over.
    std::function<void(int k)> step = [](int) {};
    int steps = 0;

    explicit LiveFixture(tamborel::DeviceOutputOptions options = {}) {
        app = std::make_unique<tamborel::App>(
            tamborel::AppServices{dialogs, random, opener,
                                  [this, options] {
                                      auto o = std::make_unique<tamborel::DeviceOutput>(options);
                                      out = o.get();
                                      return o;
                                  },
                                  ".", std::string()});
        app->quit = [] {};
        app->clock.Toca_local_perc = [this] { step(steps++); };
    }

    tamborel::Devices& devices() { return app->devices(); }
    tamborel::DeviceOutput& output() {
        devices();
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

    // Inicio of the stand-in line (play mode 0), and its Fin.
    void inicio() {
        app->clock.startLine(Inicio, Fin, tamborel::PlayMode::Percussion,
                             [this] { step(steps++); });
    }
    void fin() { app->clock.stop(Inicio, Fin); }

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
