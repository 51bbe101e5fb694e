#pragma once

#include <cstdint>

namespace tamborel {

// The most swing a playing window can be set to, in percent (its least is 0).
inline constexpr int16_t kMaxSwing = 75;

}  // namespace tamborel
