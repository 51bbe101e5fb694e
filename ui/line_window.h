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
    // Raised by every edit the window's undo records.
    Signal<>& edited;
    // Its Inicio, its Fin, its undo and redo; the controls show its model again; what it
    // could undo is forgotten.
    std::function<void()> start, stop, undo, redo, showModel, forgetEdits;
};

using LineWindows = std::vector<LineWindow>;

// The entry of a window that has the members every line window has.
template <class Window>
LineWindow lineWindow(Window& w, PlayMode mode, LineModel& model) {
    return LineWindow{w.form,
                      mode,
                      model,
                      w.Inicio,
                      w.cambio,
                      w.tempo,
                      w.swing,
                      w.edits.Edited,
                      [&w] { w.Inicio_Click(); },
                      [&w] { w.Fin_Click(); },
                      [&w] { w.edits.undo(); },
                      [&w] { w.edits.redo(); },
                      [&w] { w.muestraModelo(); },
                      [&w] { w.edits.clear(); }};
}

}  // namespace tamborel
