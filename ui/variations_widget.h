#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QWidget>
#include <array>
#include <functional>

#include "model/banks.h"
#include "model/signal.h"
#include "ui/step_variations.h"

namespace tamborel::ui {

// Fills a step's menu: "Probabilidad", "Condicion", "Repeticiones" (where the step may repeat)
// and "Desplazamiento", each a list whose entry the step holds is checked. Picking an entry
// sets it through `set`, as the musician's action on `w` (one undo step of its window).
void fillVariationsMenu(QMenu* menu, const Variaciones& v, size_t step, bool repeats, QWidget* w,
                        const std::function<void(Variacion, int)>& set);

// What a widget of a step shows of its variations: the text in its tooltip and accessible
// description (empty for a plain step). Whether that text changed.
bool showVariations(QWidget* w, const Variaciones& v, size_t step);

// What one widget of a step last showed of its variations: showing the same again builds
// no text (a song loads its patterns afresh at every step, mostly with the same variations).
class ShownVariations {
  public:
    // showVariations, passed over (false) while the step holds what this showed last.
    bool show(QWidget* w, const Variaciones& v, size_t step);

  private:
    std::array<int, 4> last_{};
    bool any_ = false;
};

// The note-name box of a bass or chord step: its right button (or the menu key) opens the
// step's menu, and while the step varies the box is tinted and tells how; `changed` is raised
// whenever the variations shown may have changed.
void stepVariationsBox(QLineEdit* box, size_t step, bool repeats,
                       std::function<const Variaciones&()> held,
                       std::function<void(Variacion, int)> set, Signal<>& changed);

// The same for step `step` of a line window whose logic holds the variations shown
// (`variaciones()`), changes one (`Variar`) and tells when they change (`VariationChange`).
template <class Window>
void stepVariationsBox(QLineEdit* box, int step, bool repeats, Window& window) {
    const auto i = static_cast<size_t>(step);
    stepVariationsBox(
        box, i, repeats, [&window]() -> const Variaciones& { return window.variaciones(); },
        [&window, step](Variacion k, int v) { window.Variar(static_cast<int16_t>(step), k, v); },
        window.VariationChange);
}

}  // namespace tamborel::ui
