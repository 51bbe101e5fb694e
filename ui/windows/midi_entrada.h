#pragma once

#include "engine/midi_input.h"
#include "ui/controls.h"

namespace tamborel {

class App;

// What the program does with the messages of its MIDI input: notes are echoed to the output
// so the musician hears what they play, and go to the line windows whose "Grabar desde MIDI"
// box is set (drum notes on the percussion channel, other notes on a line's channel); control
// changes turn the controls that learned them; a program change 0 to 15 on the channel of
// patterns picks pattern 1 to 16 of the line window active, as its button does.
//
// Threads: the window thread only.
class MidiEntrada {
  public:
    explicit MidiEntrada(App& app);
    void received(const IncomingMidi& m);

    // "Patrones por MIDI": the channel of the program changes that pick patterns, entry 0
    // "Ninguno" (the default: none), entry c channel c.
    ListControl CanalPatrones{"CanalPatrones", true};
    // 1 to 16; 0 for none.
    int canalPatrones() const {
        return CanalPatrones.listIndex() > 0 ? CanalPatrones.listIndex() : 0;
    }

  private:
    void take(const IncomingMidi& m);
    void echo(const IncomingMidi& m);
    void pattern(int index);
    App& app_;
    bool opened_ = false;
};

}  // namespace tamborel
