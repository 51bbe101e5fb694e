#pragma once

#include <cstdint>

#include "model/numbers.h"
#include "model/swing.h"
#include "ui/controls.h"

namespace tamborel {

// The swing of a playing window: the steps 2, 4, ... 16 of the bar (indices 1, 3, ... 15)
// come later than their place on the grid by this share of half a step; the others keep
// their place. 0, the start, plays straight.
struct SwingControls {
    static constexpr int16_t kMax = kMaxSwing;
    TextControl LabelSwing{"LabelSwing"};  // "Swing:"
    ScrollControl Swing{"Swing"};          // percent, 0 to 75
    TextControl TextSwing{"TextSwing"};    // the percentage shown

    SwingControls() {
        LabelSwing.setText("Swing:");
        Swing.setRange(0, kMax);
        Swing.setValue(0);
        TextSwing.setText("0 %");
        TextSwing.setLocked(true);
        Swing.Change.connect([this] { TextSwing.setText(num::format(Swing.value()) + " %"); });
    }
    // The share of half a step, 0 to 0.75.
    double fraction() const { return Swing.value() / 100.0; }
};

}  // namespace tamborel
