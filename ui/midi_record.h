#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/player.h"
#include "model/signal.h"
#include "ui/controls.h"

// What a line window takes from notes played on the MIDI input: its "Grabar desde MIDI"
// box, and the step a note goes to while the line is stopped, shown beside the box
// ("Paso 1" to "Paso 16"). While the box is set the arrow keys move that step.
namespace tamborel {

class MidiRecord {
  public:
    MidiRecord() { select(0); }

    CheckControl Grabar{"GrabarMidi"};
    TextControl Paso{"PasoMidi"};

    bool on() const { return Grabar.value() == 1; }
    int selected() const { return selected_; }
    // Selects a step; steps count round (after step 16 comes step 1).
    void select(int step) {
        selected_ = ((step % 16) + 16) % 16;
        Paso.setText("Paso " + std::to_string(selected_ + 1));
        SelectionChange();
    }
    void move(int by) { select(selected_ + by); }
    Signal<> SelectionChange;

    // The step a note that arrived at `ns` belongs to while the line plays a pattern of
    // `length` steps: the nearest step of the line's own grid (`grid`), counted from the step
    // that plays next (`next`); the clock's step marked last lies at `markNs`, the clock's
    // steps `stepMs` apart. A note played a little before a step's time is that step's.
    static int nearest(int next, int64_t markNs, double stepMs, int64_t ns, int length = 16,
                       LineGrid grid = {}) {
        const double sixteenths = static_cast<double>(ns - markNs) / (stepMs * 1e6) - 1 - grid.next;
        const long k = next + std::lround(sixteenths / grid.span);
        return static_cast<int>(((k % length) + length) % length);
    }

    // The step a note arriving at `ns` goes to: while the line plays a pattern of `length`
    // steps (its counter, 0 to 16, naming the step to play next, 16 once the bar is
    // complete; the clock's step marked last at `markNs`; the line's steps on `grid`), the
    // nearest; none when the output cannot say where the step lies. Stopped, the step
    // selected.
    std::optional<int> stepFor(bool playing, int counter, std::optional<int64_t> markNs,
                               double stepMs, int64_t ns, int length = 16,
                               LineGrid grid = {}) const {
        if (!playing) return selected_;
        if (!markNs) return std::nullopt;
        length = length < 1 ? 1 : length > 16 ? 16 : length;
        const int next = counter < 0 || counter >= length ? 0 : counter;
        return nearest(next, *markNs, stepMs, ns, length, grid);
    }

  private:
    int selected_ = 0;
};

}  // namespace tamborel
