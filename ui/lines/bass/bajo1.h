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

// The window "Linea de Bajos uno": a monophonic line of sixteen steps, each with a pitch
// (0 to 23 semitones above the C of the line's octave), a mute and an accent.
//
// The controls are the working copy of the current pattern: every change of a step control
// is written at once into the record of the line's bank that the label Patron names, and
// Command1_Click copies a record back into the controls. Octave, program and channel belong
// to the window, not to a pattern; the line's model keeps what their boxes say, and the
// step plays the model (engine/player.h).
class Bajo1 {
  public:
    explicit Bajo1(LineHost host);

    // Mouse button codes as the row gestures receive them (several held: their sum).
    static constexpr int16_t kLeftButton = 1;
    static constexpr int16_t kRightButton = 2;
    static constexpr int16_t kMiddleButton = 4;

    // The text shown on "Funky2".
    static inline const std::string& kFunky2Text = music::kFunky2Text;

    WindowState form{"Bajo1"};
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
    TextControl Label6{"Label6"};            // "Tempo:"
    std::array<ScrollControl, 16> VScroll1;  // pitch of each step
    std::array<TextControl, 16> Text1;       // note name of each step
    TextControl Label4{"Label4"};            // "Mudo"
    std::array<CheckControl, 16> Check1;     // mute of each step
    TextControl Label5{"Label5"};            // "Acento"
    std::array<CheckControl, 16> Check2;     // accent of each step
    TextControl Label8{"Label8"};            // "Ligado"
    std::array<CheckControl, 16> Check3;     // tie of each step
    std::array<ShapeControl, 16> Shape1;     // step lamps
    // The generators: "R", "<", ">", "CM", "Cm", "Iolian", "Natural m", "Harmonic m",
    // "Melodic m", "Funky1", "Funky2".
    ButtonControl Command2{"Command2"};
    ButtonControl Command3{"Command3"};
    ButtonControl Command4{"Command4"};
    ButtonControl Command5{"Command5"};
    ButtonControl Command6{"Command6"};
    ButtonControl Command7{"Command7"};
    ButtonControl Command8{"Command8"};
    ButtonControl Command9{"Command9"};
    ButtonControl Command10{"Command10"};
    ButtonControl Command11{"Command11"};
    ButtonControl Command12{"Command12"};

    // The generator buttons in order, Command2 first.
    std::array<ButtonControl*, 11> generators();

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();

    // Makes pattern Index + 1 current (Index 0 to 15; anything else fails before any change).
    void Command1_Click(int16_t Index);
    // The controls show what the line's model holds (a session put into it): the octave,
    // program and channel boxes, the bars and the pattern shown. Each
    // control set raises its event as a hand's would and writes the same value back; the
    // bank is kept aside while the settings are shown, since a pick in a list may note
    // itself in the pattern shown before.
    void muestraModelo();
    // "Cambiar al final del compas": a pattern button pressed while the line plays, with
    // the box set, waits for the line's next step 0.
    BarSwitch cambio;
    // A pattern button pressed by the musician.
    void Command1_Press(int16_t Index);
    // Plays the step the line's counter names and advances the counter.
    void Toca_local_bajo1();
    void Inicio_Click();
    // "Grabar desde MIDI" and the step it writes to while the line is stopped.
    MidiRecord midi;
    // A note-on of the MIDI input on the line's channel, arrived at `ns`: with the box set,
    // its pitch goes into the step (within the two octaves from the C of the octave shown;
    // a note outside them by its name alone), as one edit that also unmutes the step: the
    // step playing nearest to its arrival, or, stopped, the selected step, and the
    // selection moves to the next step.
    void notaMidi(int note, int64_t ns);
    void Fin_Click();

    // Row gestures on "Mudo" (Label4) and "Acento" (Label5). Button is the code of the
    // button pressed (MouseDown) or the sum of the buttons held (MouseMove).
    void Label4_MouseDown(int16_t Button);
    void Label4_MouseMove(int16_t Button);
    void Label4_DblClick();
    void Label5_MouseDown(int16_t Button);
    void Label5_MouseMove(int16_t Button);
    void Label5_DblClick();

    void Command2_Click();   // "R"
    void Command3_Click();   // "<"
    void Command4_Click();   // ">"
    void Command5_Click();   // "CM"
    void Command6_Click();   // "Cm"
    void Command7_Click();   // "Iolian"
    void Command8_Click();   // "Natural m"
    void Command9_Click();   // "Harmonic m"
    void Command10_Click();  // "Melodic m"
    void Command11_Click();  // "Funky1"
    void Command12_Click();  // "Funky2"

    // The name shown for a pitch 0 to 23 (the same in both octaves, no octave digit).
    static std::string Nombre_nota(int v);

    // The musician's edits of the bank, one step per action; undo and redo make the
    // pattern they change current.
    PatternEdits<Patron_bajo1> edits;
    // Puts a pattern over the current one, as one step (nothing while no pattern is shown).
    void Pegar(const Patron_bajo1& patron);
    // The steps' variations in the pattern shown.
    const Variaciones& variaciones() const { return linea_.shown().Var; }
    // Sets one variation of a step, as one step of undo.
    void Variar(int16_t Index, Variacion k, int value);
    // The variations shown changed (an edit, a pattern loaded or pasted, a step undone).
    Signal<> VariationChange;
    // The pattern shown, 0 while none is.
    int actual() const { return patternNumber(Patron.text()); }

  private:
    // The pattern a text of Patron names, 1 to 16; 0 for none.
    static int16_t numeroDePatron(const std::string& texto);
    // Loads a record into the step controls.
    void carga(const Patron_bajo1& rec);
    // The record of the pattern the label Patron names; fails when it names none.
    Patron_bajo1& registro();
    void limpia_mudos();
    void limpia_acentos();
    // The steps the controls show.
    Patron_bajo1 mostrado() const;
    // A generator: the rule changes the pattern shown, and the controls then show it, as
    // one edit.
    void genera(const std::function<void(Patron_bajo1&)>& regla);
    void triada(std::span<const uint8_t> tabla);
    void escala(std::span<const uint8_t> tabla);

    LineHost app_;
    // The line's bank, counter and last note.
    BassModel& linea_;
};

}  // namespace tamborel
