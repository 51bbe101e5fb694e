#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "model/banks.h"
#include "model/numbers.h"
#include "ui/controls.h"

namespace tamborel {

// The length of the pattern shown and whether it plays triplets, as its line window shows
// them: "Pasos:", the steps it plays (1 to 16) before its counter goes back to step 0, and
// "Tresillo", its steps sixteenth-note triplets. Picking either changes the pattern shown.
struct LengthControls {
    TextControl LabelPasos{"LabelPasos"};  // "Pasos:"
    ListControl Pasos{"Pasos", true};      // "1" to "16"
    CheckControl Tresillo{"Tresillo"};

    LengthControls() {
        LabelPasos.setText("Pasos:");
        for (int n = 1; n <= kSteps; ++n)
            Pasos.addItem(num::format(n));
        Pasos.setListOnly(true);
        Pasos.setListIndex(kSteps - 1);
    }
    int steps() const { return Pasos.listIndex() < 0 ? kSteps : Pasos.listIndex() + 1; }
    bool triplet() const { return Tresillo.value() == 1; }

    // Shows a pattern's length and triplets (a pattern loaded or pasted).
    template <class P>
    void show(const P& pattern) {
        Pasos.setListIndex(std::clamp<int>(pattern.Pasos, 1, kSteps) - 1);
        Tresillo.setValue(pattern.Tresillo ? int16_t{1} : int16_t{0});
    }

    // Each change of a box is an edit of the pattern `record` names, which `edits` records;
    // `shown` follows (the lamps show the length).
    template <class Edits, class P>
    void follow(Edits& edits, std::function<P&()> record, std::function<void()> shown) {
        Pasos.Click.connect([this, &edits, record, shown] {
            auto edit = edits.action();
            record().Pasos = static_cast<uint8_t>(steps());
            shown();
        });
        Tresillo.Click.connect([this, &edits, record] {
            auto edit = edits.action();
            record().Tresillo = triplet();
        });
    }
};

}  // namespace tamborel
