#pragma once

#include <algorithm>
#include <cstdint>

namespace tamborel {

// The most swing a playing window can be set to, in percent (its least is 0).
inline constexpr int16_t kMaxSwing = 75;

// How much later than its place on the grid step `step` of the bar comes, as a share of half
// a step, under a swing of `percent`: the off-beat sixteenths (steps 1, 3, ... 15) swing, or,
// when the swing is on the eighths, the off-beat eighths alone (steps 2, 6, 10 and 14). A
// counter at 16 has finished its bar and plays step 0, which never swings.
inline double swingShare(int step, int percent, bool eighths) {
    const bool offBeat = eighths ? step % 4 == 2 : step % 2 != 0;
    return offBeat ? std::clamp(percent, 0, 100) / 100.0 : 0.0;
}

}  // namespace tamborel
