#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "bench/analysis.h"
#include "engine/midi_output.h"

// What an output control was handed over while it played: each step's timed messages and
// length, counted from the step mark of the start.
namespace bench {

class SentLog {
  public:
    // A step mark while the device is open.
    // A step marked with a tempo lasts a sixteenth of it, whatever the time of its notes.
    void mark(std::optional<tamborel::Tempo> tempo) {
        ++step_;
        if (tempo) {
            length_ = std::llround(tempo->stepMs() * 1000.0);
            byTempo_ = true;
        }
        run.lengthUs.push_back(length_);
        if (onStep) onStep(step_);
    }
    // A timed message with its time; a message the device cannot take is not sent, and
    // so not expected.
    void timed(const tamborel::MidiMessage& m, double timeMs, double within = 0) {
        if (step_ < 0) return;
        if (timeMs > 0 && !byTempo_) {
            length_ = std::llround(timeMs * 1000.0);
            run.lengthUs.back() = length_;
        }
        if (!m.valid()) return;
        run.messages.push_back({step_,
                                {static_cast<uint8_t>(m.status), static_cast<uint8_t>(m.data1),
                                 static_cast<uint8_t>(m.data2)},
                                within});
    }
    // A message to go out at once, with the device's frame when it was handed over.
    void immediate(const tamborel::MidiMessage& m) {
        if (!m.valid()) return;
        now.push_back({nowFrame ? nowFrame() : 0,
                       {static_cast<uint8_t>(m.status), static_cast<uint8_t>(m.data1),
                        static_cast<uint8_t>(m.data2)}});
    }
    // The tick of the step about to be marked, where the output tells it, on the device's
    // clock: how long after its time the timing thread raised it, and how long after that
    // the window thread took it up (kept from it by other work or by the system).
    void tickTimes(int64_t late, int64_t held) { ticks.push_back({step_ + 1, late, held}); }
    // The step being handed over; -1 before the first step mark.
    int step() const { return step_; }

    // Messages handed over to go out at once, each with the frame of its hand-over.
    std::vector<Captured> now;
    // The capture server's frame clock (32 bits, widened by the caller's arithmetic).
    std::function<int64_t()> nowFrame;

    SentRun run;
    struct TickDelay {
        int step = 0;
        int64_t late = 0, held = 0;
    };
    std::vector<TickDelay> ticks;
    // Called after each step mark with the new step's number.
    std::function<void(int)> onStep;

  private:
    int step_ = -1;
    int64_t length_ = 125'000;
    bool byTempo_ = false;
};

}  // namespace bench
