#pragma once

#include <QWidget>

#include "ui/midi_record.h"

namespace tamborel::ui {

// The "Grabar desde MIDI" box of a line window and the step it writes to while the line is
// stopped. While the box is set, the arrow keys Left and Right in `window` move that step.
QWidget* midiRecordBox(MidiRecord& record, QWidget* window);

}  // namespace tamborel::ui
