#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "model/banks.h"
#include "model/errors.h"
#include "model/undo_history.h"
#include "ui/controls.h"
#include "ui/lamps.h"

namespace tamborel {

// A pattern button of a line window pressed by the musician: with "Cambiar al final del
// compas" set and the line playing, the pattern waits for the line's next step 0. An Index
// outside 0..15 fails before anything changes.
template <class Window>
void pressPattern(Window& w, int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    if (!w.cambio.waits(Index, w.Fin.enabled(), patternNumber(w.Patron.text())))
        w.Command1_Click(Index);
}

// Makes pattern Index + 1 of a line window's bank current: its number shown first, then
// `load` puts the record into the step controls (their events write each value back into
// the record, which leaves the bank as it was), then its length. Nothing of it is an edit.
// An Index outside 0..15 fails before anything changes.
template <class Window, class Bank, class Load>
void showPattern(Window& w, Bank& bank, int16_t Index, Load load) {
    if (Index < 0 || Index > 15) throw err::subscript();
    w.cambio.clear();
    auto loading = w.edits.quiet();
    w.Patron.setText(w.Command1[static_cast<size_t>(Index)].caption());
    auto& record = bank[static_cast<size_t>(Index) + 1];
    load(record);
    w.largo.show(record);
    showLength(w.Shape1, w.largo.steps());
}

// A list box of a line window and the text its line's model keeps for it.
struct BoxText {
    ListControl& box;
    const std::string& text;
};

// What every line window shows of its model `m`, a copy of `line` taken before any control
// is set: its boxes in the order given, its tempo and swing bars, then the pattern shown.
// Each control set raises its event as a hand's would and writes the same value back; the
// bank is put back as the copy has it before the pattern is loaded, since a pick in a list
// may note itself in the pattern shown before.
template <class Window, class Model>
void showLineModel(Window& w, Model& line, const Model& m, std::initializer_list<BoxText> boxes) {
    for (const BoxText& b : boxes)
        showText(b.box, b.text);
    w.tempo.HScroll2.setValue(m.tempo);
    w.swing.Swing.setValue(m.swing);
    w.swing.Corcheas.setValue(m.swingEighths ? 1 : 0);
    line.bank = m.bank;
    if (m.pattern >= 1 && m.pattern <= kPatterns)
        w.Command1_Click(static_cast<int16_t>(m.pattern - 1));
}

}  // namespace tamborel
