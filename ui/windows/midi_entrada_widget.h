#pragma once

class QMenu;

namespace tamborel {
class MidiEntrada;
namespace ui {

// "Patrones por MIDI" in a menu: the channel whose program changes pick patterns, or none.
void addPatternChannelMenu(QMenu* menu, MidiEntrada& entrada);

}  // namespace ui
}  // namespace tamborel
