#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "model/banks.h"
#include "model/music.h"
#include "model/undo_history.h"
#include "ui/bar_switch.h"
#include "ui/controls.h"
#include "ui/line_host.h"
#include "ui/midi_record.h"
#include "ui/pattern_length.h"
#include "ui/step_variations.h"
#include "ui/swing.h"
#include "ui/tempo.h"

namespace tamborel {

// The window "Linea de Acordes": sixteen steps, each with a root, a chord type, a mute and
// an accent, the bank of sixteen chord patterns behind them, the line's playback and its
// pattern generators.
//
// The controls are the working copy of the current pattern: every change of a step
// control is written at once into the bank record that Patron names, and Command1_Click
// copies a record back into the controls. The line's model keeps what the octave, program,
// channel and chord-type boxes say, and the step plays the model (engine/player.h).
class Bajo2 {
  public:
    explicit Bajo2(LineHost host);

    WindowState form{"Bajo2"};
    TextControl Label7{"Label7"};  // "PATRON ACTUAL"
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;
    SwingControls swing;
    // "Pasos:" and "Tresillo" of the pattern shown.
    LengthControls largo;
    TextControl Label1{"Label1"};            // "Octava:"
    ListControl Combo1{"Combo1", true};      // octave
    TextControl Label2{"Label2"};            // "Programa:"
    ListControl Combo2{"Combo2", true};      // program
    TextControl Label3{"Label3"};            // "Canal:"
    ListControl Combo3{"Combo3", true};      // channel
    TextControl Label10{"Label10"};          // "Tempo:"
    std::array<ScrollControl, 16> VScroll1;  // root of each step, 0 C .. 11 B
    std::array<TextControl, 16> Text1;       // note name of each step
    std::array<CheckControl, 16> Check1;     // mute of each step
    std::array<CheckControl, 16> Check2;     // accent of each step
    std::array<CheckControl, 16> Check3;     // tie of each step
    std::array<ShapeControl, 16> Shape1;     // step lamps
    std::array<TextControl, 16> Acord;       // chord type of each step
    TextControl Label8{"Label8"};            // "Acorde:"
    TextControl Label4{"Label4"};            // "Mudo": row gestures on the mute boxes
    TextControl Label5{"Label5"};            // "Acento": row gestures on the accent boxes
    TextControl Label9{"Label9"};            // help on the chord types
    TextControl Label11{"Label11"};          // "Ligado"

    // Pattern generators.
    ButtonControl Command2{"Command2"};    // "R" beside Inicio: roots, chord types, mutes, accents
    ButtonControl Command3{"Command3"};    // "<"
    ButtonControl Command4{"Command4"};    // ">"
    ButtonControl Command5{"Command5"};    // "CM"
    ButtonControl Command6{"Command6"};    // "Cm"
    ButtonControl Command7{"Command7"};    // "R2", major scale
    ButtonControl Command8{"Command8"};    // "R": roots, mutes, accents
    ButtonControl Command9{"Command9"};    // "Harmonic m"
    ButtonControl Command10{"Command10"};  // "Melodic m"
    ButtonControl Command11{"Command11"};  // "Funky1"
    ButtonControl Command12{"Command12"};  // "Funky2": a message only
    ButtonControl Command13{"Command13"};  // "Natural m"

    // Mouse button codes of the gestures: 1 left, 2 right, 4 middle, added up when several
    // are held.
    static constexpr int16_t kLeftButton = 1;
    static constexpr int16_t kRightButton = 2;
    static constexpr int16_t kMiddleButton = 4;

    // The note name shown for a root 0..11.
    static std::string Nombre_nota(int value);
    static const std::string kAyuda;                                // the help label's text
    static inline const std::string& kFunky2 = music::kFunky2Text;  // the message of "Funky2"

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    // Makes pattern Index + 1 current. An Index outside 0..15 fails before anything changes.
    void Command1_Click(int16_t Index);
    // The controls show what the line's model holds (a session put into it): the octave,
    // program and channel boxes, the bars, the pattern shown and the chord-type boxes. Each
    // control set raises its event as a hand's would and writes the same value back; the
    // bank is kept aside while the settings are shown, since a pick in a list may note
    // itself in the pattern shown before.
    void muestraModelo();
    // "Cambiar al final del compas": a pattern button pressed while the line plays, with
    // the box set, waits for the line's next step 0.
    BarSwitch cambio;
    // A pattern button pressed by the musician.
    void Command1_Press(int16_t Index);

    // Playback.
    void Toca_local_bajo2();
    // Sounds the chord of type Acorde on the root Note; types 6..255 sound nothing.
    void Toca_local_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel);
    void Inicio_Click();
    // "Grabar desde MIDI" and the step it writes to while the line is stopped.
    MidiRecord midi;
    // A note-on of the MIDI input on the line's channel, arrived at `ns`: with the box set,
    // its name becomes the step's root, as one edit that also unmutes the step: the step
    // playing nearest to its arrival, or, stopped, the selected step, and the selection
    // moves to the next step.
    void notaMidi(int note, int64_t ns);
    void Fin_Click();

    // Row gestures on "Mudo" (Label4) and "Acento" (Label5). Button: the buttons held.
    void Label4_MouseMove(int16_t Button);
    void Label5_MouseMove(int16_t Button);
    void Label4_DblClick();
    void Label5_DblClick();

    // Events of the step controls and the lists.
    void VScroll1_Change(int Index);
    void Acord_Change(int Index);
    void Acord_LostFocus(int Index);
    void Check1_Click(int Index);
    void Check2_Click(int Index);
    void Check3_Click(int Index);
    void Combo1_Click();
    void Combo2_Click();

    // Generators.
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command8_Click();
    void Command12_Click();
    // The scale generators: Command7, Command9, Command10, Command11, Command13, with their
    // roots from model/generators.h.
    void Escala(std::span<const uint8_t> roots);

    // The musician's edits of the bank, one step per action; undo and redo make the
    // pattern they change current. The octave and program a record keeps are the window's
    // and stay as they are.
    PatternEdits<Patron_bajo2> edits;
    // Puts a pattern over the current one, as one step (nothing while no pattern is shown).
    void Pegar(const Patron_bajo2& patron);
    // The steps' variations in the pattern shown.
    const Variaciones& variaciones() const { return linea_.shown().Var; }
    // Sets one variation of a step, as one step of undo; a chord step does not repeat.
    void Variar(int16_t Index, Variacion k, int value);
    // The variations shown changed (an edit, a pattern loaded or pasted, a step undone).
    Signal<> VariationChange;
    // The pattern shown, 0 while none is.
    int numeroActual() const { return patternNumber(Patron.text()); }

  private:
    // Loads a record into the step controls; the chord-type boxes too unless told not to.
    void carga(const Patron_bajo2& rec, bool tipos = true);
    // The roots, mutes and accents the controls show (no chord types).
    Patron_bajo2 pasos() const;
    // A generator: the rule changes the steps shown, and the controls then show them (the
    // chord types only when the rule draws them), as one edit.
    void genera(const std::function<void(Patron_bajo2&)>& regla, bool tipos = false);
    // The bank record of the pattern that Patron names.
    Patron_bajo2& actual();
    // The pattern a text of Patron names, 1 to 16; 0 for none.
    static int16_t numeroDePatron(const std::string& texto);

    LineHost app_;
    // The line's bank, counter and remembered notes.
    ChordModel& linea_;
};

}  // namespace tamborel
