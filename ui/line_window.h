#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "engine/comun.h"
#include "engine/song_player.h"
#include "model/line_model.h"
#include "model/midi.h"
#include "model/numbers.h"
#include "model/signal.h"
#include "ui/bar_switch.h"
#include "ui/controls.h"
#include "ui/lamps.h"
#include "ui/swing.h"
#include "ui/tempo.h"

// What the rest of the program reaches of a line's window whatever the line is: the program
// keeps one table of these, in the windows' order (percussion, bass, chords), and what acts
// on every line (the frame's Space key and undo, the desk's tempo and bar switches, the sync
// window's tempo bars, sessions) goes through it. A new line is one more entry.
namespace tamborel {

struct LineWindow {
    WindowState& form;
    PlayMode mode;
    LineModel& model;
    ButtonControl& Inicio;
    BarSwitch& cambio;
    TempoControls& tempo;
    SwingControls& swing;
    // Its program box; whether the list names drum kits rather than melodic programs.
    ListControl& programs;
    bool drumKits;
    // Raised by every edit the window's undo records.
    Signal<>& edited;
    // Its Inicio, its Fin, its undo and redo; the controls show its model again; what it
    // could undo is forgotten.
    std::function<void()> start, stop, undo, redo, showModel, forgetEdits;
    // A pattern button pressed, 0 to 15.
    std::function<void(int16_t)> press;
    // What the desk's song reaches: the pattern a row makes current, 0 to 15 (shown at once,
    // whatever the bar switch says); the lamps lit for the step the line's counter names; the
    // channel the line's mixer column sends on, as its box says now (a box that holds no
    // number fails); the window and boxes the song names when they keep the line silent.
    std::function<void(int16_t)> choose;
    std::function<void()> lightLamps;
    std::function<int16_t()> channel;
    std::function<LineNames()> names;
};

using LineWindows = std::vector<LineWindow>;

// What the desk reaches of a window that has the members every line window has: its lamps,
// its channel (a pitched line's box, or the drum channel), the names of its window and boxes.
namespace line_window {
template <class Window, class Model>
std::function<void()> lamps(Window& w, const Model& model) {
    return
        [&w, m = &model] { lightStep(w.Shape1, m->step, m->shown().Pasos, m->shown().Tresillo); };
}
template <class Window, class Model>
std::function<int16_t()> channel(Window& w, const Model&) {
    if constexpr (std::is_base_of_v<PitchedLineModel, Model>)
        return [&w] { return num::toInt16(w.Combo3.text()); };
    else
        return [] { return midi::kDrumChannel; };
}
template <class Window, class Model>
std::function<LineNames()> names(Window& w, const Model&) {
    if constexpr (std::is_base_of_v<PitchedLineModel, Model>)
        return [&w] { return LineNames{w.form.caption(), w.Label1.text(), w.Label3.text()}; };
    else
        return [&w] { return LineNames{w.form.caption()}; };
}
}  // namespace line_window

// The entry of a window that has the members every line window has.
template <class Window, class Model>
LineWindow lineWindow(Window& w, PlayMode mode, Model& model, bool drumKits = false) {
    return LineWindow{w.form,
                      mode,
                      model,
                      w.Inicio,
                      w.cambio,
                      w.tempo,
                      w.swing,
                      w.Combo2,
                      drumKits,
                      w.edits.Edited,
                      [&w] { w.Inicio_Click(); },
                      [&w] { w.Fin_Click(); },
                      [&w] { w.edits.undo(); },
                      [&w] { w.edits.redo(); },
                      [&w] { w.muestraModelo(); },
                      [&w] { w.edits.clear(); },
                      [&w](int16_t i) { w.Command1_Press(i); },
                      [&w](int16_t i) { w.Command1_Click(i); },
                      line_window::lamps(w, model),
                      line_window::channel(w, model),
                      line_window::names(w, model)};
}

}  // namespace tamborel
