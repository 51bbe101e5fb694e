#pragma once

#include <string>

#include "ui/controls.h"

namespace tamborel {

// The value of a rotary knob, kept apart from the widget that draws it: a position within
// its range, 0 to 127 unless set otherwise. Change is raised once for every real change of the
// position, whether the musician turned the knob or a procedure set it; setting the position it
// already has raises nothing.
class KnobControl : public Control {
  public:
    static constexpr double kMin = 0;
    static constexpr double kMax = 127;

    using Control::Control;

    // The knob's position (what the knob reports as its value).
    double value() const { return value_; }
    // A position outside the range (or not a number) is refused with the invalid-value error.
    void setValue(double v);

    double lowest() const { return lowest_; }
    double highest() const { return highest_; }
    // Set before the knob is given its first position; the position is left as it is.
    void setRange(double lowest, double highest) {
        lowest_ = lowest;
        highest_ = highest;
    }

    Signal<> Change;

  private:
    double value_ = 0;
    double lowest_ = kMin;
    double highest_ = kMax;
};

}  // namespace tamborel
