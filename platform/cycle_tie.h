#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tamborel {

// Ties a server's frame clock to the monotonic clock, from the moment each of its cycles is
// processed: the monotonic time at which frame 0 would have been. A cycle is processed at
// its time or later, never earlier, and under load its thread is now and then woken
// milliseconds late; a tie read from the last cycle alone would be off by as much until the
// next one, and every time taken across it with it. The earliest reading of the last few
// cycles is the tie: a late cycle among them moves nothing, a server whose cycles really
// come earlier from now on (it caught up after a missed cycle) is followed at once, and one
// whose cycles come later (it started its schedule anew) within kCycles cycles.
class CycleTie {
  public:
    static constexpr int kCycles = 16;

    // `ns`: the monotonic time at which the cycle that starts at `frame` is processed.
    // Returns the tie.
    int64_t cycle(int64_t ns, int64_t frame, double rate) {
        readings_[static_cast<size_t>(next_)] =
            ns - std::llround(static_cast<double>(frame) * 1e9 / rate);
        next_ = (next_ + 1) % kCycles;
        count_ = std::min(count_ + 1, kCycles);
        return *std::min_element(readings_.begin(), readings_.begin() + count_);
    }

  private:
    std::array<int64_t, kCycles> readings_{};
    int next_ = 0;
    int count_ = 0;
};

}  // namespace tamborel
