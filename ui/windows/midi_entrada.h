#pragma once

#include "engine/midi_input.h"

namespace tamborel {

class App;

// What the program does with the messages of its MIDI input: notes are echoed to the output
// so the musician hears what they play, and go to the line windows whose "Grabar desde MIDI"
// box is set (drum notes on the percussion channel, other notes on a line's channel); control
// changes turn the controls that learned them.
//
// Threads: the window thread only.
class MidiEntrada {
  public:
    explicit MidiEntrada(App& app);
    void received(const IncomingMidi& m);

  private:
    void take(const IncomingMidi& m);
    void echo(const IncomingMidi& m);
    App& app_;
};

}  // namespace tamborel
