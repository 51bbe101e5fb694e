#pragma once

#include <cstdint>

namespace tamborel {

// Keeps a stream's sample count on its server's frame clock. An audio server that misses a
// cycle (an xrun) moves its clock on without asking the stream for those frames, so a clock
// that only counts the frames computed falls one period behind for good at every missed
// cycle. Told the server's frame at the start of every cycle it computes, this says how many
// frames the stream must skip first to be back on the server's clock; it never goes back.
class CycleFollower {
  public:
    // `cycleStart`: the server's 32-bit frame at the start of the cycle about to be
    // computed; `frames`: the length of the cycle computed before it. Returns the frames
    // the server moved on without the stream.
    int64_t skipped(uint32_t cycleStart, int frames) {
        const bool first = !started_;
        const uint32_t moved = cycleStart - last_;
        started_ = true;
        last_ = cycleStart;
        if (first || frames <= 0) return 0;
        // A clock that went back, or jumped further than a server runs unattended (more
        // than a minute at 48 kHz), is a server that started again: begin anew from here.
        if (moved > kMostSkipped) return 0;
        return moved > static_cast<uint32_t>(frames) ? int64_t(moved) - frames : 0;
    }
    void reset() { started_ = false; }

  private:
    static constexpr uint32_t kMostSkipped = 48000u * 60u;
    bool started_ = false;
    uint32_t last_ = 0;
};

}  // namespace tamborel
