#pragma once

#include <string>

#include "core/controls.h"

namespace tamborel {

// The value of a rotary knob, kept apart from the widget that draws it: a position from
// 0 to 127. Change is raised once for every real change of the position, whether the
// musician turned the knob or a procedure set it; setting the position it already has
// raises nothing.
class KnobControl : public Control {
  public:
    static constexpr double kMin = 0;
    static constexpr double kMax = 127;

    using Control::Control;

    // The knob's position (what the knob reports as its value).
    double value() const { return value_; }
    // A position outside 0..127 (or not a number) is refused with the invalid-value error.
    void setValue(double v);

    Signal<> Change;

  private:
    double value_ = 0;
};

}  // namespace tamborel
