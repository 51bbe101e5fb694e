#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "model/musical_time.h"

// Tempo from taps: each tap is a quarter note. From the fourth tap of a count on, the tempo
// is the one whose quarter note lasts the average of the last intervals between taps (four
// at most; three after the fourth tap), rounded to a whole tempo and kept within 1 to 250.
// A tap that comes two seconds or more after the one before begins a new count.
namespace tamborel {

class TapTempo {
  public:
    static constexpr double kPauseMs = 2000;
    static constexpr int kTapsNeeded = 4;
    static constexpr size_t kIntervals = 4;

    // A tap at `ms` on a monotonic clock; the tempo when the count has enough taps.
    std::optional<int> tap(double ms) {
        if (taps_ == 0 || ms - last_ >= kPauseMs || ms < last_) {
            taps_ = 1;
            filled_ = 0;
            last_ = ms;
            return std::nullopt;
        }
        intervals_[next_] = ms - last_;
        next_ = (next_ + 1) % kIntervals;
        filled_ = std::min(filled_ + 1, kIntervals);
        last_ = ms;
        ++taps_;
        if (taps_ < kTapsNeeded) return std::nullopt;
        double sum = 0;
        for (size_t i = 0; i < filled_; ++i)
            sum += intervals_[(next_ + kIntervals - 1 - i) % kIntervals];
        double average = sum / static_cast<double>(filled_);
        if (average <= 0) return Tempo::kHighest;
        return Tempo::nearest(60000.0 / average).bpm();
    }
    // Taps in the current count.
    int taps() const { return taps_; }

  private:
    std::array<double, kIntervals> intervals_{};
    size_t next_ = 0;
    size_t filled_ = 0;
    int taps_ = 0;
    double last_ = 0;
};

}  // namespace tamborel
