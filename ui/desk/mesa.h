#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/comun.h"
#include "engine/song_output.h"
#include "engine/song_player.h"
#include "io/midi_file.h"
#include "io/recorder.h"
#include "model/desk_model.h"
#include "model/mixer.h"
#include "model/song.h"
#include "model/tap_tempo.h"
#include "model/undo_history.h"
#include "ui/controls.h"
#include "ui/desk/desk_host.h"
#include "ui/knob_control.h"
#include "ui/swing.h"
#include "ui/tempo.h"

namespace tamborel {

// The window "Mesa de Control": the song (a list of pattern numbers for each line, one row
// per bar), its playback over the line windows, and the mixer of knobs, a column per line.
// The lines come from the program's table of line windows, left to right in the order the
// song lists hold them (model/song.h).
class Mesa {
  public:
    explicit Mesa(DeskHost host);

    WindowState form{"Mesa"};

    // --- The song ---------------------------------------------------------------------
    // A list per line, as the song lists hold them: List1(0) bass, List1(1) chords, List1(2)
    // percussion; row r of the song is entry r of each list.
    static constexpr int kLines = song::kLines;
    std::array<ListControl, kLines> List1;
    // The row count of each list, written after every edit.
    std::array<TextControl, kLines> TL;
    // The pattern buttons "1" to "16".
    std::array<ButtonControl, 16> Command1;
    // "Fila completa": while set, a pattern button writes its number into every list at
    // once, a new row at the end of each or the selected row of each, so that the lists
    // stay in step.
    CheckControl FilaCompleta{"FilaCompleta"};
    // The song row being played.
    TextControl Patron{"Patron"};
    // Where the song is while it plays, "Compas 3 · Tiempo 2": the bar counted from
    // Inicio (the first bar played is 1, and the count goes on past every return to Desde),
    // the beat 1 to 4 of that bar. Empty while the song does not play.
    TextControl Posicion{"Posicion"};
    // The first and last rows to play.
    TextControl Desde{"Desde"};
    TextControl Hasta{"Hasta"};
    // "Cambiar al final del compas" of every line window at once: set or cleared here, it
    // sets or clears theirs, and it shows set while all of them are. The song's own rows
    // change on the bar already: an entry written into the row in play is heard from that
    // row's next start.
    CheckControl CambiarFinal{"CambiarFinal"};
    // "Hasta el final": writes the song's last row into Hasta.
    ButtonControl HastaFinal{"HastaFinal"};
    void HastaFinal_Click();
    // The selected row after a key was released in a list.
    TextControl Text4{"Text4"};
    // The list that most recently received the focus; the pattern buttons write into it.
    int16_t Lista_actual = 0;
    // Raised when a list is to get the input focus back (the widget gives it).
    Signal<int16_t> FocusRequested;
    // The row in play while the song plays, -1 when the song does not play; every list
    // marks it. FilaEnCursoChange is raised when it changes.
    int filaEnCurso() const { return filaEnCurso_; }
    Signal<> FilaEnCursoChange;

    // --- Playback ---------------------------------------------------------------------
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;
    SwingControls swing;
    // "Tap" beside the tempo bar: tapped in quarter notes, it sets the tempo from the fourth
    // tap on.
    ButtonControl Tap{"Tap"};
    void Tap_Click();

    // --- Recording ----------------------------------------------------------------------
    // "Grabar Sesion" (an option button: a click sets it, a double click clears it): while
    // set, every note and control change sent is also written into the MIDI file.
    CheckControl Option1{"Option1"};
    // The file's name without its extension; the file is written in the recording folder
    // (the program's folder when the musician may write there, else the music folder).
    TextControl Text1{"Text1"};
    // "Crear" and "Cerrar", never shown: create the file, and finish it in full.
    ButtonControl Command2{"Command2"};
    ButtonControl Command3{"Command3"};
    // What writes the recording's file, over the lines' models; Midifile1 is its file.
    SongRecorder recorder;
    Midifile& Midifile1 = recorder.file;
    // Where the recordings go instead, when set (the MIDI export's own file): no name is
    // taken from Text1, nothing is asked before the file is replaced, and a file that cannot
    // be written is told and let go of.
    std::string archivoGrabacion;
    // Raised with a recording's path once it is on disk.
    Signal<std::string> Grabada;
    // "Exportar &audio...": the song as an audio file (the application runs it).
    ButtonControl ExportarAudio{"ExportarAudio"};

    // --- The mixer ----------------------------------------------------------------------
    // The rows and columns of the mixer as its table (model/mixer.h) lists them.
    static constexpr int kRows = mixer::kRows;
    enum Row {
        kReson = mixer::kReson,
        kFiltro = mixer::kFiltro,
        kChorus = mixer::kChorus,
        kReverb = mixer::kReverb,
        kPan = mixer::kPan,
        kVolumen = mixer::kVolumen
    };
    enum Column {
        kBajo1 = mixer::kBajo1,
        kAcord = mixer::kAcord,
        kPerc = mixer::kPerc,
        kColumns = mixer::kColumns
    };

    // The Mudo and Solo boxes of the lines, one per mixer column: they act from each line's
    // next step, alone or in the song.
    std::array<CheckControl, kColumns> Mudo;
    std::array<CheckControl, kColumns> Solo;

  private:
    // The knobs, by row and column; each takes its name, range and position from the table.
    std::array<std::array<KnobControl, kColumns>, kRows> knobs_;
    KnobControl& named(std::string_view objectName) {
        const auto [row, column] = mixer::place(objectName);
        return knob(row, column);
    }

  public:
    // The knob of a row and a column of the mixer.
    KnobControl& knob(int row, int column) {
        return knobs_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
    }
    // The knobs by the names procedures and tests know them by.
    KnobControl &Knob1 = named("Knob1"), &Knob2 = named("Knob2"), &Knob3 = named("Knob3");
    KnobControl &Knob4 = named("Knob4"), &Knob5 = named("Knob5"), &Knob6 = named("Knob6");
    KnobControl &Knob7 = named("Knob7"), &Knob8 = named("Knob8"), &Knob9 = named("Knob9");
    KnobControl &Knob10 = named("Knob10"), &Knob11 = named("Knob11"), &Knob12 = named("Knob12");
    KnobControl &Knob14 = named("Knob14"), &Knob15 = named("Knob15"), &Knob16 = named("Knob16");
    KnobControl &Knob18 = named("Knob18"), &Knob19 = named("Knob19"), &Knob20 = named("Knob20");

    // What the desk holds, as its controls show it: every change of a control is written
    // here at once.
    const DeskModel& model() const { return model_; }
    // The model to put new values into (a session's desk), which the controls then show.
    DeskModel& model() { return model_; }
    // The tempo and swing bars show the model. The tempo bar moves the lines' bars as a
    // hand's move does, but the lines' models keep their own tempo, which their windows
    // show next.
    void muestraBarras();
    // The other controls show the model: the song lists, Desde, Hasta, the recording's
    // name, the knobs and the Mudo and Solo boxes. Each control set raises its event as a
    // hand's would, so a knob moved sends its control changes on the channel its line's
    // window shows.
    void muestraModelo();

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    // Activation of the window: the song takes over the step clock from the next tick on.
    void Form_Activate();

    // --- Song arrangement -----------------------------------------------------------------
    void Command1_Click(int16_t Index);
    void List1_GotFocus(int16_t Index);
    // The events of one key, in the order key down, key press (for keys that give a
    // character), the list's own handling of the key, key up. Key codes are the classic
    // virtual key codes (Insert 45, Delete 46, Down 40); Shift holds 1 shift, 2 control,
    // 4 alt. With control, Insert and Delete act on the selected row of every list.
    void List1_KeyDown(int16_t Index, int16_t KeyCode, int16_t Shift);
    void List1_KeyPress(int16_t Index, int16_t KeyAscii);
    void List1_KeyUp(int16_t Index, int16_t KeyCode, int16_t Shift);

    // The entries of the song lists.
    using Cancion = song::Lists;
    // The musician's edits of the song lists, one step per action; a step keeps the rows
    // it changed, not the song.
    EditRecorder<Cancion, RowsStep<std::string, kLines>> edits;

    // --- Song playback --------------------------------------------------------------------
    void Inicio_Click();
    // Starts the song at step `step` of row `row`, as Inicio does at Desde (a master's clock
    // that resumes in the middle of the song); a row past the song's last one is Desde.
    void Inicio_en(int row, int step);
    void Fin_Click();
    void Paso_cancion();
    // The song step of the line of list Index alone, as Paso_cancion plays it after the
    // row's patterns; Toca_bajo1, Toca_bajo2 and Toca_perc are those of the bass, the chords
    // and the percussion.
    void Toca_linea(int16_t Index);
    void Toca_bajo1();
    void Toca_bajo2();
    void Toca_perc();
    void Toca_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel);
    void Toca_Sonido(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo);
    // What the lines' steps write to in the song: the device, and the recording while
    // "Grabar Sesion" is set.
    SongOutput songOutput();

    // --- The mixer ----------------------------------------------------------------------
    // A knob was turned: sends its row's control changes on its column's channel.
    void Knob_Change(int row, int column);
    // The control changes (controller, data) a knob of `row` at `value` sends.
    static std::vector<std::pair<int16_t, int16_t>> knobMessages(int row, int16_t value);
    // Sends every knob's position as it stands, row by row and column by column.
    void Envia_mezcla();
    // The channel of a mixer column: what its line's channel box says, or 10 for the
    // percussion.
    int16_t knobChannel(int column);
    // Sends one control change at once; each operation that fails is skipped.
    void Control(int16_t Status, int16_t Dato, int16_t Channel);

    // --- Recording (the MIDI file) ---------------------------------------------------------
    void Option1_DblClick();
    // Creates the file; run by Inicio while Option1 is set. Each operation that fails shows
    // the error and the creation goes on; a file that could not be started records nothing.
    void Command2_Click();
    // Finishes the file with the notes still sounding ended and End of Track events of its
    // own; stops quietly at the first failure.
    void Command3_Click();
    // Ends the notes still sounding in the file and closes it; run by Fin_Click while
    // Option1 is set.
    void Cierra_grabacion();
    // Ends in the file (and on the output) the notes still sounding on the lines;
    // the closing button writes the bass line's ending with no delta.
    void Termina_notas(bool bajoSinDelta);
    // Completes the open file on disk, telling the musician when that fails.
    void Escribe_grabacion();
    // Leaving the program: a file still open is finished, so that the recording is kept.
    void Termina_grabacion();
    // The folder recordings go into, and the file the name in Text1 gives there.
    std::string carpetaGrabacion() const;
    std::string rutaGrabacion() const;

  private:
    // Puts the song lists back as they were, keeping the selected row where it can.
    void restaura(const Cancion& cancion);
    // The step length in milliseconds from the desk's Text2, read afresh.
    int32_t tiempo() const { return tempo.stepLength(); }
    // True when list Index can take one row more; otherwise says so.
    bool cabeOtraFila(int16_t Index);
    // A pattern button while Fila completa is set: `text` into every list.
    void escribeFilaCompleta(const std::string& text);
    // Control with Insert or Delete: the row copied above itself, or removed, in every list
    // that has it.
    void editaFilaCompleta(int16_t Index, int16_t KeyCode);
    // What Inicio needs before it starts; an empty text when all is well.
    std::string startProblem();
    // The song's rows: as many as its longest list has.
    int filasDeCancion() const;
    void iniciar(std::optional<int> row, int step);
    // What the desk shows of the song its player plays: the row in play, the row's patterns
    // in the line windows, the lamps, the problems told (desk/cancion.cpp).
    class ShownSong;

    // Recording: connects the recording controls (part of the constructor).
    void Inicia_grabacion();
    // The end of a song step while recording: a track the step sent nothing on keeps that
    // time for its next event.
    void Guarda_pendientes() noexcept;
    // A song step while recording: the file's grid moves on to it, at the tempo it plays at.
    void Graba_paso() noexcept;
    // The length of a quarter note at the desk's tempo, in microseconds.
    double negra() const;
    // True when `path` names something that is not a folder.
    static bool esArchivo(const std::string& path);
    // The first of NAME-2.mid, NAME-3.mid, ... in the recording folder that does not exist.
    std::string nombreLibre() const;
    // A take that could not be written: offers to save it elsewhere until it is saved or
    // the musician lets it go.
    void Ofrece_guardar(const std::string& problema);
    TapTempo taps_;

    // The row in play; -1 when the song does not play, which also empties Posicion.
    void marcaFila(int fila);
    // Shows the bar and beat of the song's step that plays now, 0 to 15.
    void muestraPosicion(int step);
    // Takes the controls' values into the model and keeps it in step with them.
    void sigueModelo();
    // Tells each line whether the Mudo and Solo boxes let it sound.
    void aplicaMudos();
    DeskModel model_;

    DeskHost app_;
    // The line windows, one a list and a mixer column, left to right.
    std::array<const LineWindow*, kLines> columns_;
    const LineWindow& column(size_t k) const { return *columns_.at(k); }
    int filaEnCurso_ = -1;
    // The bars begun since Inicio, and the step last shown (-1 before the first).
    int compases_ = 0;
    int pasoMostrado_ = -1;
    // The desk's and the lines' boxes "Cambiar al final del compas" being set from one
    // another.
    bool igualaCambio_ = false;

  public:
    // The song's player over the lines' models and the desk's model: its song lists, Desde
    // and Hasta.
    SongPlayer player;
};

}  // namespace tamborel
