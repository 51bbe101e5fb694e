#include "ui/knob_control.h"

#include <cmath>

#include "model/errors.h"

namespace tamborel {

void KnobControl::setValue(double v) {
    if (!std::isfinite(v) || v < lowest_ || v > highest_) throw err::invalidValue();
    if (v == value_) return;
    value_ = v;
    changed();
    Change();
}

}  // namespace tamborel
