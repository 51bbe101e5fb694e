#pragma once

#include <QWidget>

#include "ui/midi_record.h"

namespace tamborel::ui {

// The "Grabar desde MIDI" box of a line window and the step it writes to while the line is
// stopped. With `arrows`, while the box is set, the arrow keys Left and Right anywhere in
// `window` move that step; a window whose own arrows already walk along the steps (the
// percussion grid) selects the step itself.
QWidget* midiRecordBox(MidiRecord& record, QWidget* window, bool arrows = true);

}  // namespace tamborel::ui
