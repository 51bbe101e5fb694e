#pragma once

#include <QString>

class QWidget;

namespace tamborel {
class MidiLearn;
namespace ui {

// The menu of a right click on the knobs and the tempo bar of a window: "Aprender control
// MIDI" and "Olvidar control MIDI", under the controller the control has learned, if any.
// `window` is the name of the window whose tempo bar it is ("Mesa", "Percusion" ...).
void addLearnMenus(QWidget* content, const QString& window, MidiLearn& learn);

}  // namespace ui
}  // namespace tamborel
