#pragma once

#include <cstdint>

#include "model/numbers.h"
#include "model/swing.h"
#include "model/undo_history.h"
#include "ui/controls.h"

namespace tamborel {

// The swing of a playing window: the steps 2, 4, ... 16 of the bar (indices 1, 3, ... 15)
// come later than their place on the grid by this share of half a step; the others keep
// their place. 0, the start, plays straight. With "Corcheas" set the off-beat eighths
// (indices 2, 6, 10, 14) are the ones that come late, by the same share, and every other
// step keeps its place.
struct SwingControls {
    static constexpr int16_t kMax = kMaxSwing;
    TextControl LabelSwing{"LabelSwing"};  // "Swing:"
    ScrollControl Swing{"Swing"};          // percent, 0 to 75
    TextControl TextSwing{"TextSwing"};    // the percentage shown
    CheckControl Corcheas{"Corcheas"};     // swing the eighths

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
    bool eighths() const { return Corcheas.value() == 1; }

    // The Corcheas box as an edit of its window: `model` follows the box, and each change of
    // it is a step of `edits`, whose undo and redo set the box back.
    template <class Edits>
    void recordEighths(Edits& edits, bool& model) {
        model = eighths();
        Corcheas.Click.connect([this, &edits, &model] {
            auto edit = edits.action();
            model = eighths();
        });
        edits.keepBoxes([&model] { return WindowBoxes{model}; },
                        [this](const WindowBoxes& b) {
                            Corcheas.setValue(b.swingEighths ? int16_t{1} : int16_t{0});
                        });
    }
};

}  // namespace tamborel
