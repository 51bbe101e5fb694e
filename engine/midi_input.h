#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/signal.h"

// What arrives at the program's MIDI input: one complete message, stamped where it arrived.
// The backends stamp and queue messages on their own threads; the program's thread takes
// them in the order they arrived.
namespace tamborel {

struct IncomingMidi {
    // A status byte and its data bytes; `size` is 1 for the one-byte system messages
    // (clock, start, continue, stop), 2 or 3 otherwise.
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
    // Arrival on the monotonic clock (std::chrono::steady_clock, nanoseconds).
    int64_t ns = 0;
    // Arrival on the audio server's frame clock, for an input that counts frames (JACK).
    std::optional<uint32_t> frame;

    uint8_t status() const { return bytes[0]; }
    // The channel of a channel message, 0 to 15.
    int channel() const { return bytes[0] & 0x0F; }
    // A note-on with a velocity (a note-on of velocity 0 ends a note, as a note-off does).
    bool noteOn() const { return (bytes[0] & 0xF0) == 0x90 && size == 3 && bytes[2] > 0; }
    bool controlChange() const { return (bytes[0] & 0xF0) == 0xB0 && size == 3; }
    bool programChange() const { return (bytes[0] & 0xF0) == 0xC0 && size == 2; }
};

// The program's MIDI input: the inputs it can listen to, the one it listens to, and what
// arrives there. Messages are raised on the thread that made the input (the window thread),
// in arrival order, a bounded number at a time so that a flood never holds that thread
// from the output's steps.
//
// Threads: every member is for the window thread only.
class MidiInput {
  public:
    static constexpr const char* kNone = "Ninguna";

    virtual ~MidiInput() = default;
    // The inputs offered now, as the device window lists them; the first is kNone.
    virtual std::vector<std::string> inputs() = 0;
    // Listens from now on to the input of that name (kNone or empty: to none). Throws
    // ProgramError when it cannot be opened; the input then listens to none.
    virtual void listen(const std::string& name) = 0;
    // The input listened to; kNone when none.
    virtual std::string listening() const = 0;

    // Each message taken from the input, in arrival order.
    Signal<const IncomingMidi&> Received;
    // The input listened to went away; the text says so once. It listens to none since.
    Signal<const std::string&> Lost;
};

// An input with nothing to listen to (a program built without devices, most tests).
class NoMidiInput : public MidiInput {
  public:
    std::vector<std::string> inputs() override { return {kNone}; }
    void listen(const std::string&) override {}
    std::string listening() const override { return kNone; }
};

}  // namespace tamborel
