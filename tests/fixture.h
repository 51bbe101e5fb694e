#pragma once

#include <memory>
#include <string>

#include "platform/device_input.h"
#include "testing/fake_inputs.h"
#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"

// A fresh application for one test: recorded message boxes, a fixed random sequence, a
// recording output with a virtual clock, a fake MIDI input system ("PRUEBA", offering what
// `inputs` lists, looked at by the test through `input->poll()`) and the data folder of the
// tests.
struct Fixture {
    tamborel::RecordingDialogs dialogs;
    tamborel::SequenceRandom random;
    tamborel::RecordingFileOpener opener;
    tamborel::RecordingOutput* out = nullptr;
    std::vector<std::string> systemDevices{"Grabadora de prueba"};
    int quits = 0;
    tamborel::FakeInputs inputs;
    tamborel::InputRegistry inputSystems;
    tamborel::DeviceInput* input = nullptr;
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
        inputSystems.add("PRUEBA", inputs.make());
        app->services.makeInput = [this] {
            tamborel::DeviceInputOptions byHand;
            byHand.timer = false;
            auto in = std::make_unique<tamborel::DeviceInput>(inputSystems, byHand);
            input = in.get();
            return in;
        };
    }

    // The fake input port open now; null when none.
    tamborel::FakeInputPort* port() { return inputs.held; }
    // A message from the fake port, taken up at once.
    void play(const std::vector<uint8_t>& bytes, int64_t ns = 0) {
        if (inputs.held) inputs.held->deliver(bytes, ns);
        if (input) input->poll();
    }

    // The recording output, made (with the device window) when needed.
    tamborel::RecordingOutput& output() {
        app->output();
        return *out;
    }
    tamborel::Comun& comun() { return app->comun; }
};
