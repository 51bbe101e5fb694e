// Song playback: the desk plays the three lines together, bar by bar from its song lists,
// at its own tempo: each step makes the row's patterns current, then plays each line's own
// step (engine/player.h).
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/comun.h"
#include "engine/player.h"
#include "model/errors.h"
#include "model/music.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"
#include "ui/desk/song_output.h"
#include "ui/lamps.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"

namespace tamborel {

namespace {

// True when the text's numeric value is a whole number from lo to hi.
bool holdsWholeNumber(const std::string& text, double lo, double hi) {
    try {
        double v = num::value(text);
        return v == std::floor(v) && v >= lo && v <= hi;
    } catch (const std::exception&) {
        return false;
    }
}

// True when a program box's text begins with a program number 0 to 127.
bool beginsWithProgram(const std::string& text) {
    return holdsWholeNumber(Comun::Numero_programa(text), 0, 127);
}

// True when the text has a numeric value.
bool holdsNumber(const std::string& text) {
    try {
        (void)num::value(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What keeps a line from sounding in the song: its octave or its channel box, named as its
// window names them.
template <class Line>
std::string lineBoxProblem(const Line& window, const PitchedLineModel& line) {
    return music::lineBoxProblem(window.form.caption(), window.Label1.text(), line.octaveBox,
                                 window.Label3.text(), line.channelBox);
}

// The channel a line's remembered notes end on when its boxes keep it silent: theirs, or
// before it started any, the one its channel box shows; 0 when that box holds no channel.
int16_t silencedRelease(const LineModel& line, const std::string& box) {
    if (line.channel > 0) return line.channel;
    return holdsWholeNumber(box, 1, 16) ? num::toInt16(box) : int16_t(0);
}

uint8_t programOf(const std::string& text) {
    return num::toByte(num::value(Comun::Numero_programa(text)));
}

}  // namespace

void Mesa::SongOutput::note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                            int32_t length) {
    // The first failure ends the note with a message; it is then neither sent nor recorded.
    try {
        mesa_.app_.comun.Toca_nota(key, velocity, channel, length);
        if (mesa_.Option1.value() == 1) file_.note(line, key, velocity, channel, length);
    } catch (const std::exception& e) {
        mesa_.app_.messages.show(e.what(), Icon::Critical);
    }
}

bool Mesa::SongOutput::program(const LineModel& line, int16_t program, int16_t channel) {
    // As a note that fails: a message, and it is neither sent nor recorded.
    try {
        mesa_.app_.comun.Cambia_programa(static_cast<uint8_t>(program),
                                         static_cast<uint8_t>(channel));
    } catch (const std::exception& e) {
        mesa_.app_.messages.show(e.what(), Icon::Critical);
        return false;
    }
    if (mesa_.Option1.value() == 1) file_.program(line, program, channel);
    return true;
}

int Mesa::filasDeCancion() const {
    size_t rows = 0;
    for (const auto& list : List1)
        rows = std::max(rows, list.items().size());
    return static_cast<int>(rows);
}

std::string Mesa::startProblem() {
    const int rows = filasDeCancion();
    if (rows == 0 && holdsWholeNumber(Desde.text(), -32768, 32767))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "pero la cancion no tiene filas: anada filas con los botones de patron.";
    if (!holdsWholeNumber(Desde.text(), 0, rows - 1))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "una fila de la cancion de 0 a " +
               num::format(rows - 1) + ".";
    if (!holdsNumber(Hasta.text()))
        return "El cuadro \"Hasta:\" debe contener el numero de la ultima fila a tocar, "
               "de 0 a " +
               num::format(rows - 1) + ".";
    struct Box {
        const LineModel& line;
        const std::string& window;
    };
    const Comun& c = app_.comun;
    const Box boxes[] = {{c.drums, app_.percusion().form.caption()},
                         {c.bass, app_.bajo1().form.caption()},
                         {c.chords, app_.bajo2().form.caption()}};
    for (const Box& b : boxes)
        if (!beginsWithProgram(b.line.programBox))
            return "El cuadro \"Programa:\" de la ventana \"" + b.window +
                   "\" debe empezar con un numero de programa de 0 a 127.";
    for (const std::string& problem : {lineBoxProblem(app_.bajo1(), app_.comun.bass),
                                       lineBoxProblem(app_.bajo2(), app_.comun.chords)})
        if (!problem.empty()) return problem;
    return {};
}

bool Mesa::avisaUnaVez(Aviso cual, const std::string& problema) {
    std::string& dicho = avisos_.at(static_cast<size_t>(cual));
    if (problema.empty()) {
        dicho.clear();
        return false;
    }
    if (problema == dicho) return false;
    dicho = problema;
    // Inside a tick the box is held and shown once the tick is over.
    app_.messages.show(problema, Icon::Exclamation);
    return true;
}

int Mesa::ultimaFila() {
    // Past the song's last row the song ends there; a box that holds no number (changed
    // while the song plays) counts as the last row, and is told once.
    const double last = filasDeCancion() - 1;
    if (!holdsNumber(Hasta.text())) {
        avisaUnaVez(kAvisoHasta,
                    "El cuadro \"Hasta:\" no contiene el numero de una fila: la cancion se "
                    "toca hasta su ultima fila.");
        return static_cast<int>(last);
    }
    avisaUnaVez(kAvisoHasta, {});
    const double hasta = num::value(Hasta.text());
    return hasta < last ? static_cast<int>(std::max(std::floor(hasta), -1.0))
                        : static_cast<int>(last);
}

int16_t Mesa::filaDesde() {
    // A Desde that names no row of the song now (changed while the song plays) leaves the
    // song going back to the row it began at, and is told once.
    if (!holdsWholeNumber(Desde.text(), 0, filasDeCancion() - 1)) {
        avisaUnaVez(kAvisoDesde,
                    "El cuadro \"Desde:\" no contiene el numero de una fila de la cancion: "
                    "la cancion vuelve a la fila " +
                        num::format(desde_) + ".");
        return desde_;
    }
    avisaUnaVez(kAvisoDesde, {});
    return num::toInt16(Desde.text());
}

void Mesa::eligeFila() {
    Comun& c = app_.comun;
    Patron.setText(num::format(c.Posicion));
    marcaFila(c.Posicion);
    // An entry that is missing, or no pattern number 1 to 16, fails here: the lines after it
    // keep their patterns.
    auto select = [&](int list, auto& line) {
        const std::string& entry = List1[static_cast<size_t>(list)].item(c.Posicion);
        int16_t index = num::toInt16(num::leading(entry) - 1);
        if (index < 0 || index > 15) throw err::subscript();
        line.Command1_Click(index);
    };
    select(0, app_.bajo1());
    select(1, app_.bajo2());
    select(2, app_.percusion());
}

void Mesa::Inicio_Click() {
    // A song that cannot start leaves whatever plays as it is and says which box is wrong.
    std::string problem = startProblem();
    if (!problem.empty()) {
        app_.messages.show(problem, Icon::Exclamation);
        return;
    }
    marcaFila(-1);
    avisos_ = {};
    Comun& c = app_.comun;
    const bool grabando = Option1.value() == 1;
    if (grabando) Command2_Click();
    try {
        c.Detener_salida();
        Inicio.setEnabled(true);
        Fin.setEnabled(false);
        for (LineModel* line : c.lines()) {
            line->step = 0;
            line->delta = 0;
            // The start sends every line's program, and the file has them.
            line->programHeard();
        }
        c.Posicion = num::toInt16(Desde.text());
        desde_ = c.Posicion;
        c.Abrir_salida();
        // Program changes go to the output only; the file gets its own when it is created.
        // They go before the first step is placed: the built-in synthesizer reads a new
        // program's samples as it is handed over, and the first step lies only one audio
        // buffer ahead of the moment it is placed.
        c.Cambia_programa(programOf(c.drums.programBox), midi::kDrumChannel);
        c.Cambia_programa(programOf(c.bass.programBox), num::toByte(c.bass.channelBox));
        c.Cambia_programa(programOf(c.chords.programBox), num::toByte(c.chords.channelBox));
        // A device that follows the song's clock learns where the song begins.
        c.output().setStartPosition(c.Posicion * 16);
        app_.clock.firstMark(PlayMode::Song);
        // The song's first step is step 0 of row Desde: the row's patterns become current
        // in the line windows first. A row whose entries are no patterns holds the song
        // there in silence, as any such row does.
        bool fila = true;
        try {
            eligeFila();
        } catch (const std::exception&) {
            fila = false;
        }
        if (fila) {
            Toca_bajo1();
            Toca_bajo2();
            Toca_perc();
        }
        Inicio.setEnabled(false);
        Fin.setEnabled(true);
        c.Modo = PlayMode::Song;
    } catch (const std::exception& e) {
        // A start that fails half way (a device that cannot be opened, an octave box that
        // holds no number) must not leave the device open behind buttons that show the
        // song stopped, nor a recording begun that would replace the file of that name
        // with an empty song. The message says why.
        try {
            c.Detener_salida();
        } catch (const std::exception&) {
        }
        if (grabando) Midifile1.abandon();
        app_.messages.show(e.what(), Icon::Exclamation);
    }
}

void Mesa::Fin_Click() {
    marcaFila(-1);
    // The first failure ends the stop quietly, the buttons included.
    try {
        app_.comun.Detener_salida();
        if (Option1.value() == 1) Cierra_grabacion();
        Inicio.setEnabled(true);
        Fin.setEnabled(false);
    } catch (const std::exception&) {
    }
}

void Mesa::Paso_cancion() {
    Comun& c = app_.comun;
    // However the step ends, a track it sent nothing on keeps that time for its next
    // recorded event.
    struct AlTerminar {
        Mesa& mesa;
        ~AlTerminar() { mesa.Guarda_pendientes(); }
    } alTerminar{*this};
    Graba_paso();
    // Rows removed while the song plays can leave it past its last row: that is its end.
    if (c.Posicion >= filasDeCancion() && finDeFilas()) return;
    // Each step makes the patterns of the current row current again, so every line window
    // shows the pattern that plays. A row whose entries are no patterns fails here: the
    // song waits on it in silence until it is stopped.
    eligeFila();
    Toca_bajo1();
    Toca_bajo2();
    Toca_perc();
    if (c.bass.barComplete()) ++c.Posicion;
    if (c.Posicion > ultimaFila()) finDeFilas();
}

bool Mesa::finDeFilas() {
    Comun& c = app_.comun;
    c.Posicion = filaDesde();
    if (Option1.value() != 1) return false;
    // A recorded song plays its rows once and stops by itself, once its last step, just
    // handed over, has sounded.
    c.Terminar_salida();
    Fin_Click();
    return true;
}

void Mesa::Toca_bajo1() {
    Comun& c = app_.comun;
    BassModel& line = c.bass;
    Bajo1& b = app_.bajo1();
    c.Pista = line.track;
    lightStep(b.Shape1, line.step);
    SongOutput out(*this);
    // A bad octave or channel box silences this line only, with one message; the song and
    // the other lines go on, and the line's counter keeps in step with theirs.
    const std::string problem = lineBoxProblem(b, line);
    if (avisaUnaVez(kAvisoBajo1, problem)) {
        if (const int16_t ch = silencedRelease(line, line.channelBox); ch > 0) {
            out.note(line, line.last, 0, ch, tiempo());
            line.delta = 0;
        }
    }
    if (!problem.empty()) {
        line.takeStep();
        line.advance();
        return;
    }
    playBassStep(line, out, tiempo());
}

void Mesa::Toca_bajo2() {
    Comun& c = app_.comun;
    ChordModel& line = c.chords;
    Bajo2& b = app_.bajo2();
    SongOutput out(*this);
    // The first failure, such as a chord type that is no number 0 to 255, ends the step
    // quietly before the counter moves on: the next tick plays the same step again.
    try {
        c.Pista = line.track;
        lightStep(b.Shape1, line.step);
        // A bad octave or channel box silences this line only, as on the bass line.
        const std::string problem = lineBoxProblem(b, line);
        if (avisaUnaVez(kAvisoBajo2, problem)) {
            if (const int16_t ch = silencedRelease(line, line.channelBox); ch > 0)
                for (int16_t n : line.last) {
                    out.note(line, n, 0, ch, tiempo());
                    line.delta = 0;
                }
        }
        if (!problem.empty()) {
            line.takeStep();
            line.advance();
            return;
        }
        playChordStep(line, out, tiempo());
    } catch (const std::exception&) {
    }
}

void Mesa::Toca_perc() {
    Comun& c = app_.comun;
    DrumModel& line = c.drums;
    c.Pista = line.track;
    lightStep(app_.percusion().Shape1, line.step);
    SongOutput out(*this);
    playDrumStep(line, out, tiempo());
}

void Mesa::Toca_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel) {
    SongOutput out(*this);
    playChord(app_.comun.chords, out, Note, Acorde, Velocidad, Channel, tiempo());
}

void Mesa::Toca_Sonido(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo) {
    // The first failure ends the note with a message; it is then neither sent nor recorded.
    try {
        MIDIOutput& out = app_.comun.output();
        out.setStatus(static_cast<int16_t>(midi::status(midi::kNoteOn, Channel)));
        out.setData1(Note);
        out.setData2(Velocity);
        out.setTime(Tiempo);
        out.action(action::kSendTimed);
        if (Option1.value() == 1) Graba_nota(Note, Velocity, Channel);
    } catch (const std::exception& e) {
        app_.messages.show(e.what(), Icon::Critical);
    }
}

}  // namespace tamborel
