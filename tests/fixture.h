#pragma once

#include <memory>
#include <string>

#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"

// A fresh application for one test: recorded message boxes, a fixed random sequence, a
// recording output with a virtual clock and the data folder of the tests.
struct Fixture {
    tamborel::RecordingDialogs dialogs;
    tamborel::SequenceRandom random;
    tamborel::RecordingFileOpener opener;
    tamborel::RecordingOutput* out = nullptr;
    std::vector<std::string> systemDevices{"Grabadora de prueba"};
    int quits = 0;
    std::unique_ptr<tamborel::App> app;

    explicit Fixture(std::string programDir = ".") {
        app = std::make_unique<tamborel::App>(tamborel::AppServices{
            dialogs, random, opener,
            [this] {
                auto o = std::make_unique<tamborel::RecordingOutput>(systemDevices);
                out = o.get();
                return o;
            },
            std::move(programDir), std::string()});
        app->quit = [this] { ++quits; };
    }

    // The recording output, made (with the device window) when needed.
    tamborel::RecordingOutput& output() {
        app->output();
        return *out;
    }
    tamborel::Comun& comun() { return app->comun; }
};
