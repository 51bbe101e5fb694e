#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/midi_output.h"

// One kind of MIDI destination behind the output control: the built-in synthesizer, a JACK
// port, an ALSA sequencer port. Each keeps its own clock, in its own units (audio frames of
// the synthesizer's stream, frames of the JACK server, nanoseconds of the monotonic clock),
// and delivers each timed message at its time on that clock, on a thread of its own. That
// thread also keeps which notes the device was given and not yet told to end: what a stop
// must end is what really sounds, not what was handed over, since a step is handed over a
// margin before its time.
// Everything but now() and the listener's calls is used from the window thread only.
namespace tamborel {

// The monotonic clock in nanoseconds: the clock of the ALSA ports and of the silent
// synthesizer, and the base from which any thread reads the JACK server's frame clock.
inline int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class OutputBackend;

// What a backend tells the output control, from whatever thread it runs on.
class BackendListener {
  public:
    virtual ~BackendListener() = default;
    // The device went away (a server ended, a port disappeared). The text says so to the
    // musician.
    virtual void deviceLost(OutputBackend* backend, const std::string& text) = 0;
    // A clock that only the caller moves has moved (the synthesizer rendering offline).
    virtual void clockMoved(OutputBackend* backend) = 0;
};

class OutputBackend {
  public:
    virtual ~OutputBackend() = default;

    // The device's clock; callable from any thread.
    virtual int64_t now() const = 0;
    virtual double unitsPerMs() const = 0;
    // The device's time at a moment of the monotonic clock (steady_clock, nanoseconds),
    // callable from any thread. A clock with no exact tie to the monotonic one is taken
    // where it stands now.
    virtual int64_t unitsAt(int64_t atNs) const {
        return now() +
               static_cast<int64_t>(static_cast<double>(atNs - monotonicNs()) * unitsPerMs() / 1e6);
    }
    // The inverse: the monotonic time of a time of the device.
    virtual int64_t monotonicAt(int64_t units) const {
        return monotonicNs() +
               static_cast<int64_t>(static_cast<double>(units - now()) * 1e6 / unitsPerMs());
    }
    // The frame of the audio server whose frames the device counts, at a time of the
    // device; none for a device on another clock.
    virtual std::optional<uint32_t> serverFrameAt(int64_t units) const {
        (void)units;
        return std::nullopt;
    }
    // The inverse: the device's time at a frame of that server (its 32 bits taken to lie
    // within half their span of now); none for a device on another clock.
    virtual std::optional<int64_t> unitsAtServerFrame(uint32_t frame) const {
        (void)frame;
        return std::nullopt;
    }
    // How far ahead of its time a message must be handed over so that the device still
    // delivers it exactly: a JACK cycle is computed whole at its start, an audio callback
    // renders a whole buffer.
    virtual int64_t handoverLead() const { return 0; }
    // The first step of a start lies this far after now(), the soonest time the device
    // can still deliver exactly.
    virtual int64_t firstStepLead() const { return handoverLead(); }
    // True when the clock moves only when the program itself renders (offline rendering);
    // the output then checks for due ticks when told by clockMoved.
    virtual bool drivenByCaller() const { return false; }

    // Whether the device can hold a step handed over before its place is known, and place
    // it itself once the master's first clock comes in at its own input (see armAt).
    virtual bool armsFirstStep() const { return false; }
    // The step about to be handed over with scheduleArmed was timed from `base`; the device
    // moves it to the first clock after the last Start or Continue it received.
    virtual void armAt(int64_t base) { (void)base; }
    virtual void scheduleArmed(int64_t at, const MidiMessage& m) { schedule(at, m); }

    // A message due at `at` on the device's clock; one already past goes out at once.
    virtual void schedule(int64_t at, const MidiMessage& m) = 0;
    // A message to go out at once, after everything already due.
    virtual void sendNow(const MidiMessage& m) = 0;
    // A stop: drops every message not yet delivered, and ends every note the device was
    // given and not told to end, before anything handed over after it.
    virtual void silence() = 0;
    // At `at`, after everything handed over before, ends every note then sounding.
    virtual void endNotesAt(int64_t at) = 0;
    // Waits, at most `limit`, until everything handed over has gone out.
    virtual void flush(std::chrono::milliseconds limit) { (void)limit; }
};

}  // namespace tamborel
