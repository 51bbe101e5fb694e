#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_output.h"
#include "platform/output_registry.h"

// A port system for tests: it offers the ports the test names, opens each as a FakePort
// that keeps what it is sent on a clock the test moves, and loses one when the test says.
namespace tamborel {

class FakePort : public OutputBackend {
  public:
    struct Sent {
        int64_t at;  // on the port's clock; sent at once: the time it was sent
        MidiMessage message;
    };

    FakePort(BackendListener& listener, std::string port, double unitsPerMs = 1)
        : port(std::move(port)), listener_(listener), unitsPerMs_(unitsPerMs) {}

    // The system's name of the port; empty for the virtual output.
    const std::string port;
    std::vector<Sent> sent;
    int silences = 0;

    int64_t now() const override { return now_.load(); }
    double unitsPerMs() const override { return unitsPerMs_; }
    bool drivenByCaller() const override { return true; }
    void schedule(int64_t at, const MidiMessage& m) override { sent.push_back({at, m}); }
    void sendNow(const MidiMessage& m) override { sent.push_back({now(), m}); }
    void silence() override { ++silences; }
    void endNotesAt(int64_t) override {}

    // Moves the clock on, as a device's stream would; a tick that falls due is raised.
    void advance(int64_t units);
    // The device goes away, as an unplugged one does.
    void lose(const std::string& text) { listener_.deviceLost(this, text); }
    // Note-ons sent (status 0x90..0x9F with a velocity).
    int noteOns() const;

  private:
    BackendListener& listener_;
    const double unitsPerMs_;
    std::atomic<int64_t> now_{0};
};

// The test's side of a fake port system: what it offers, and what it opened.
struct FakePorts {
    std::vector<std::string> ports;
    bool virtualOutput = true;
    // The ports' clock: milliseconds, or frames at a sample rate (48 for 48 kHz).
    double unitsPerMs = 1;
    // Every port opened, in order ("" for the virtual output); a port opened again while
    // its backend is held is not counted again.
    std::vector<std::string> opened;
    // The backends held now, by port.
    std::map<std::string, FakePort*> held;

    // The registry entry's maker: each system it makes offers and records through this.
    OutputRegistry::Make make();
};

}  // namespace tamborel
