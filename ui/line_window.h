#pragma once

#include <functional>
#include <vector>

#include "engine/comun.h"
#include "model/line_model.h"
#include "model/signal.h"
#include "ui/bar_switch.h"
#include "ui/controls.h"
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
};

using LineWindows = std::vector<LineWindow>;

// The entry of a window that has the members every line window has.
template <class Window>
LineWindow lineWindow(Window& w, PlayMode mode, LineModel& model, bool drumKits = false) {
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
                      [&w](int16_t i) { w.Command1_Press(i); }};
}

}  // namespace tamborel
