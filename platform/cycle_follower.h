#pragma once

#include <algorithm>
#include <cstdint>

namespace tamborel {

// Keeps a stream's sample count on its server's frame clock. An audio server that misses a
// cycle (an xrun) moves its clock on without asking the stream for those frames, so a clock
// that only counts the frames computed falls one period behind for good at every missed
// cycle. Told the server's frame at the start of every cycle it computes, this says how far
// the stream's count must move first to be back on the server's clock.
//
// A cycle computed late, after the server has begun the next one, reads the next cycle's
// frame: it looks like a missed cycle, and the stream skips a period that the server did not
// skip. The cycle after it then reads the same frame again, and what was skipped for it is
// taken back. The count never goes back further than it skipped.
class CycleFollower {
  public:
    // `cycleStart`: the server's 32-bit frame at the start of the cycle about to be
    // computed; `frames`: the length of the cycle computed before it. Returns the frames the
    // stream's count must move: forward by what the server moved on without it, back by
    // what it skipped too much.
    int64_t follow(uint32_t cycleStart, int frames) {
        const bool first = !started_;
        const uint32_t moved = cycleStart - last_;
        started_ = true;
        last_ = cycleStart;
        // A clock that went back, or jumped further than a server runs unattended (more
        // than a minute at 48 kHz), is a server that started again: begin anew from here.
        if (first || frames <= 0 || moved > kMostSkipped) {
            ahead_ = skipped_ = 0;
            return 0;
        }
        ahead_ += frames - int64_t(moved);
        int64_t move = 0;
        if (ahead_ < 0)
            move = -ahead_;
        else if (ahead_ > 0)
            move = -std::min(ahead_, skipped_);
        ahead_ += move;
        skipped_ += move;
        return move;
    }
    void reset() { started_ = false; }

  private:
    static constexpr uint32_t kMostSkipped = 48000u * 60u;
    bool started_ = false;
    uint32_t last_ = 0;
    int64_t ahead_ = 0;    // the stream's count less the server's frames
    int64_t skipped_ = 0;  // frames skipped so far and not taken back
};

}  // namespace tamborel
