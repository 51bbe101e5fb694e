#pragma once

#include <array>
#include <cstdint>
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

// The window "Linea de Percusiones": a grid of eleven drum sounds by sixteen steps, the
// sixteen patterns of the line's bank, and the loop that plays the grid on channel 10.
//
// The check boxes on screen are the working copy of the current pattern (the one Patron
// names): every change of a cell is written into the bank at once, and Command1_Click
// copies a pattern of the bank back into the check boxes. The step plays the pattern's record
// in the bank (engine/player.h).
class Percusion {
  public:
    explicit Percusion(LineHost host);

    // The instrument rows, top to bottom: name label, caption and the note sent on
    // channel 10.
    struct Instrumento {
        const char* label;
        const char* caption;
        int16_t note;
    };
    static constexpr int kRows = 11;
    static constexpr std::array<Instrumento, kRows> kInstrumentos{{
        {"Label1", music::kDrumNames[0], music::kDrumNotes[0]},
        {"Label4", music::kDrumNames[1], music::kDrumNotes[1]},
        {"Label5", music::kDrumNames[2], music::kDrumNotes[2]},
        {"Label8", music::kDrumNames[3], music::kDrumNotes[3]},
        {"Label9", music::kDrumNames[4], music::kDrumNotes[4]},
        {"Label10", music::kDrumNames[5], music::kDrumNotes[5]},
        {"Label11", music::kDrumNames[6], music::kDrumNotes[6]},
        {"Label12", music::kDrumNames[7], music::kDrumNotes[7]},
        {"Label13", music::kDrumNames[8], music::kDrumNotes[8]},
        {"Label14", music::kDrumNames[9], music::kDrumNotes[9]},
        {"Label15", music::kDrumNames[10], music::kDrumNotes[10]},
    }};
    // The row (1 to 11) of the instrument with that caption, 0 when there is none.
    static int rowOf(const std::string& caption);

    WindowState form{"Percusion"};
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Command2{"Command2"};  // "&Limpiar"
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;
    SwingControls swing;
    // "Pasos:" and "Tresillo" of the pattern shown.
    LengthControls largo;
    // The grid: Inst(row) is the check box array of instrument row 1 to 11, index = step.
    std::array<CheckControl, 16>& Inst(int row) { return inst_.at(static_cast<size_t>(row - 1)); }
    // The name label of instrument row 1 to 11 (Label1, Label4, Label5, Label8 ... Label15).
    TextControl& Label(int row) { return labels_.at(static_cast<size_t>(row - 1)); }
    // The mute box beside each row's name, Mudo(row - 1): a muted row plays no note in any
    // pattern, from the line's next step.
    std::array<CheckControl, kRows> Mudo;
    std::array<ShapeControl, 16> Shape1;  // step lamps
    ListControl Combo2{"Combo2", true};   // program of channel 10
    TextControl Label2{"Label2"};         // "Programa:"
    TextControl Label6{"Label6"};         // "Tempo:"
    TextControl Label7{"Label7"};         // "PATRON ACTUAL"

    // Shows the window, loading it first when it is not loaded.
    void Show();
    // Combo2 reads "0", the step counter goes to 0, and the program list gets "0".."127".
    void Load();

    // Makes pattern Index + 1 current: Patron first, then the cells step by step. An index
    // outside 0..15 throws before anything changes.
    void Command1_Click(int16_t Index);
    // The controls show what the line's model holds (a session put into it): the program box,
    // the bars, the pattern shown with its cells and the rows' mute boxes. Each
    // control set raises its event as a hand's would and writes the same value back; the
    // bank is kept aside while the settings are shown, since a pick in a list may note
    // itself in the pattern shown before.
    void muestraModelo();
    // "Cambiar al final del compas": a pattern button pressed while the line plays, with
    // the box set, waits for the line's next step 0.
    BarSwitch cambio;
    // A pattern button pressed by the musician.
    void Command1_Press(int16_t Index);
    // A cell of row 1..11 changed: stores it into the pattern Patron names, if any.
    void Inst_Click(int row, int16_t Index);
    // The velocity of a cell of row 1..11: 1 to 127 while it is set, 0 while it is not.
    int velocity(int row, int16_t Index) const;
    // Sets the velocity of a set cell, held to 1..127; a cell that is off stays as it is.
    void setVelocity(int row, int16_t Index, int velocity);
    // A velocity shown changed (an edit, a pattern loaded, a step undone): the grid redraws.
    Signal<> VelocityChange;
    // The variations of row 1..11's cells in the pattern shown.
    const Variaciones& variaciones(int row) const {
        return linea_.shown().Var.at(static_cast<size_t>(row));
    }
    // Sets one variation of a set cell of row 1..11, as one step of undo (the grid redraws);
    // a cell that is off takes none.
    void Variar(int row, int16_t Index, Variacion k, int value);
    // "&Limpiar": every cell off (and so the current pattern in the bank).
    void Command2_Click();
    // A mouse button pressed on a row's name (1 left, 2 right, 4 middle): the right button
    // clears the row, the others do nothing.
    void Label_MouseDown(int row, int16_t Button);
    // A double click on a row's name: the row is filled at random, each cell on or off with
    // equal chance, from a generator re-seeded for this click; every cell of the row at full
    // velocity.
    void Label_DblClick(int row);
    // A program picked in Combo2: a program change on channel 10 while the window is shown.
    void Combo2_Click();
    void Inicio_Click();
    void Fin_Click();

    // "Grabar desde MIDI" and the step it writes to while the line is stopped.
    MidiRecord midi;
    // A note-on of the MIDI input on the line's channel, arrived at `ns`: with the box set,
    // a drum note sets its row's cell at its velocity, as one edit, at the step playing
    // nearest to its arrival, or at the selected step while the line is stopped. Any other
    // note does nothing.
    void notaMidi(int note, int velocity, int64_t ns);

    // Plays one step of the grid and advances the line's counter (0..16; 16 wraps to step 0).
    void Toca_local_perc();

    // The musician's edits of the bank, one step per action; undo and redo make the
    // pattern they change current.
    PatternEdits<PatronPerc> edits;
    // Puts a pattern over the current one, as one step (nothing while no pattern is shown).
    void Pegar(const PatronPerc& patron);
    // The pattern shown, 0 while none is.
    int actual() const { return patternNumber(Patron.text()); }

  private:
    LineHost app_;
    // The line's bank and counter.
    DrumModel& linea_;
    std::array<std::array<CheckControl, 16>, kRows> inst_;
    PatronPerc& record() { return linea_.bank[static_cast<size_t>(actual())]; }
    std::array<TextControl, kRows> labels_;
};

}  // namespace tamborel
