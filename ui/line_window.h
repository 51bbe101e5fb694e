#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/comun.h"
#include "engine/song_player.h"
#include "model/errors.h"
#include "model/line_model.h"
#include "model/midi.h"
#include "model/numbers.h"
#include "model/signal.h"
#include "model/undo_history.h"
#include "ui/bar_switch.h"
#include "ui/controls.h"
#include "ui/lamps.h"
#include "ui/swing.h"
#include "ui/tempo.h"

// What the rest of the program reaches of a line's window whatever the line is: the program
// keeps one table of these, in the windows' order (percussion, bass, chords), and what acts
// on every line (the frame's windows, menus, Space key and edit menu, the MIDI input's notes,
// the desk's tempo and bar switches, the sync window's tempo bars, sessions) goes through it.
// A new line is one more entry.
namespace tamborel {

// How the frame shows a line's window: the name and caption of its entry in the
// "Instrumentos" menu; whether it goes at the desk's side (the frame's windows are the other
// lines, the desk, then these, each part in the table's order, and a screen fitted puts the
// others stacked at the left); the export of the line's own loop as audio.
struct LineFrame {
    std::string entry;
    std::string caption;
    bool besideDesk = false;
    std::function<void()> exportLoop;
};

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

    // The window's controller itself, as a pointer to its class (the widget side makes the
    // widget of each class).
    std::any window{};
    LineFrame frame{};
    // Shows the window, loading it first when it is not loaded; its pattern box.
    std::function<void()> show{};
    TextControl* patron = nullptr;
    // The edit menu: the pattern shown, copied (empty while none is); pasting a copy over it,
    // as one step of undo (false for a copy of another line's kind, which changes nothing);
    // a copy of it into the first empty pattern, made current, as one step (false when none
    // is shown or none is empty).
    std::function<std::any()> copy{};
    std::function<bool(const std::any&)> paste{};
    std::function<bool()> duplicate{};
    // The channel, 1 to 16, whose note-ons of the MIDI input the line takes (0 while it names
    // none), and what it does with one: its key, velocity and arrival (ns).
    std::function<int()> noteChannel{};
    std::function<void(int key, int velocity, int64_t ns)> takeNote{};
};

using LineWindows = std::vector<LineWindow>;

// The line windows that go before the desk in the frame, or those beside it, in the table's
// order.
inline std::vector<const LineWindow*> framed(const LineWindows& lines, bool besideDesk) {
    std::vector<const LineWindow*> part;
    for (const LineWindow& l : lines)
        if (l.frame.besideDesk == besideDesk) part.push_back(&l);
    return part;
}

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

// The first pattern of a bank with nothing set, other than `except`; 0 when there is none.
template <class Bank>
int firstEmpty(const Bank& bank, int except) {
    for (int n = 1; n <= kPatterns; ++n)
        if (n != except && isEmptyPattern(bank[static_cast<size_t>(n)])) return n;
    return 0;
}

// Copies the pattern a window shows into the first empty one of its bank, as one step of the
// line's history, and makes that one current.
template <class Window, class Bank>
bool duplicate(Window& w, Bank& bank) {
    const int current = patternNumber(w.Patron.text());
    if (current == 0) return false;
    const int target = firstEmpty(bank, current);
    if (target == 0) return false;
    auto& record = bank[static_cast<size_t>(target)];
    auto before = record;
    {
        auto quiet = w.edits.quiet();
        auto copy = bank[static_cast<size_t>(current)];
        w.Command1_Click(static_cast<int16_t>(target - 1));
        w.Pegar(copy);
    }
    w.edits.push({target, before}, {target, record});
    return true;
}

// The channel a pitched line's box names, 1 to 16; 0 when it names none.
inline int boxChannel(const std::string& box) {
    try {
        const double c = num::value(box);
        if (c >= 1 && c <= 16 && c == static_cast<int>(c)) return static_cast<int>(c);
    } catch (const ProgramError&) {
    }
    return 0;
}

// What the frame, its edit menu and the MIDI input reach of a window that has the members
// every line window has: a pitched line takes the notes on its box's channel as pitches, the
// drum line those on the drum channel at their velocity.
template <class Window, class Model>
void frameParts(LineWindow& l, Window& w, Model& model, LineFrame frame) {
    using Pattern = std::decay_t<decltype(model.bank[0])>;
    l.window = &w;
    l.frame = std::move(frame);
    l.show = [&w] { w.Show(); };
    l.patron = &w.Patron;
    l.copy = [&w, &model]() -> std::any {
        const int n = patternNumber(w.Patron.text());
        if (n == 0) return {};
        return model.bank[static_cast<size_t>(n)];
    };
    l.paste = [&w](const std::any& copied) {
        const auto* p = std::any_cast<Pattern>(&copied);
        if (p) w.Pegar(*p);
        return p != nullptr;
    };
    l.duplicate = [&w, &model] { return duplicate(w, model.bank); };
    if constexpr (std::is_base_of_v<PitchedLineModel, Model>) {
        l.noteChannel = [&w] { return boxChannel(w.Combo3.text()); };
        l.takeNote = [&w](int key, int, int64_t ns) { w.notaMidi(key, ns); };
    } else {
        l.noteChannel = [] { return int{midi::kDrumChannel}; };
        l.takeNote = [&w](int key, int velocity, int64_t ns) { w.notaMidi(key, velocity, ns); };
    }
}

}  // namespace line_window

// The entry of a window that has the members every line window has.
template <class Window, class Model>
LineWindow lineWindow(Window& w, PlayMode mode, Model& model, LineFrame frame,
                      bool drumKits = false) {
    LineWindow l{w.form,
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
    line_window::frameParts(l, w, model, std::move(frame));
    return l;
}

}  // namespace tamborel
