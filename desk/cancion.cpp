// Song playback: the desk plays the three lines together, bar by bar from its song lists,
// with its own step procedures for each line and its own tempo.
#include <cmath>
#include <exception>

#include "core/comun.h"
#include "core/errors.h"
#include "core/music.h"
#include "core/numbers.h"
#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"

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

uint8_t programOf(const std::string& text) {
    return num::toByte(num::value(Comun::Numero_programa(text)));
}

}  // namespace

std::string Mesa::startProblem() {
    if (!holdsWholeNumber(Desde.text(), -32768, 32767))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "un numero entero de -32768 a 32767.";
    struct Box {
        const ListControl& combo;
        const std::string& window;
    };
    const Box boxes[] = {{app_.percusion().Combo2, app_.percusion().form.caption()},
                         {app_.bajo1().Combo2, app_.bajo1().form.caption()},
                         {app_.bajo2().Combo2, app_.bajo2().form.caption()}};
    for (const Box& b : boxes)
        if (!beginsWithProgram(b.combo.text()))
            return "El cuadro \"Programa:\" de la ventana \"" + b.window +
                   "\" debe empezar con un numero de programa de 0 a 127.";
    return {};
}

void Mesa::Inicio_Click() {
    // A song that cannot start leaves whatever plays as it is and says which box is wrong.
    std::string problem = startProblem();
    if (!problem.empty()) {
        app_.messages.show(problem, Icon::Exclamation);
        return;
    }
    marcaFila(-1);
    Comun& c = app_.comun;
    const bool grabando = Option1.value() == 1;
    if (grabando) Command2_Click();
    try {
        c.Detener_salida();
        Inicio.setEnabled(true);
        Fin.setEnabled(false);
        c.Paso_bajo1 = 0;
        c.Paso_bajo2 = 0;
        c.Paso_perc = 0;
        c.Delta_bajo1 = 0;
        c.Delta_bajo2 = 0;
        c.Delta_perc = 0;
        c.Posicion = num::toInt16(Desde.text());
        c.Abrir_salida();
        // A device that follows the song's clock learns where the song begins.
        c.output().setStartPosition(c.Posicion * 16);
        c.output().action(action::kStepMark);
        // Program changes go to the output only; the file gets its own when it is created.
        c.Cambia_programa(programOf(app_.percusion().Combo2.text()), 10);
        c.Cambia_programa(programOf(app_.bajo1().Combo2.text()),
                          num::toByte(app_.bajo1().Combo3.text()));
        c.Cambia_programa(programOf(app_.bajo2().Combo2.text()),
                          num::toByte(app_.bajo2().Combo3.text()));
        // The first step plays the patterns the line windows show now; the song's rows are
        // read from the next step on.
        Toca_bajo1();
        Toca_bajo2();
        Toca_perc();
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
    Patron.setText(num::format(c.Posicion));
    marcaFila(c.Posicion);
    // Each step makes the patterns of the current row current again, so every line window
    // shows the pattern that plays. An entry that is missing, or no pattern number 1 to
    // 16, fails here: the song waits on this row in silence until it is stopped.
    auto select = [&](int list, auto& line) {
        const std::string& entry = List1[static_cast<size_t>(list)].item(c.Posicion);
        int16_t index = num::toInt16(num::leading(entry) - 1);
        if (index < 0 || index > 15) throw err::subscript();
        line.Command1_Click(index);
    };
    select(0, app_.bajo1());
    select(1, app_.bajo2());
    select(2, app_.percusion());
    Toca_bajo1();
    Toca_bajo2();
    Toca_perc();
    if (c.Paso_bajo1 > 15) ++c.Posicion;
    if (c.Posicion > num::value(Hasta.text())) {
        c.Posicion = num::toInt16(Desde.text());
        if (Option1.value() == 1) {
            // A recorded song plays its rows once and stops by itself.
            c.Detener_salida();
            Fin_Click();
        }
    }
}

void Mesa::Toca_bajo1() {
    Comun& c = app_.comun;
    Bajo1& b = app_.bajo1();
    c.Pista = kBassTrack;
    const bool wrap = c.Paso_bajo1 > 15;
    const auto s = static_cast<size_t>(music::stepAndLamps(b.Shape1, c.Paso_bajo1));
    const int16_t ch = num::toInt16(b.Combo3.text());
    auto pitch = [&] {
        return num::toInt16(12 * num::value(b.Combo1.text()) + b.VScroll1[s].value());
    };
    // The track's pending delta goes with the step's first event only.
    auto send = [&](int16_t note, int16_t velocity) {
        Toca_Sonido(note, velocity, ch, tiempo());
        c.Delta_bajo1 = 0;
    };
    if (b.Check1[s].value() != 1) {
        send(c.Ultima_bajo1, 0);
        int16_t n = pitch();
        send(n, Comun::Velocidad_acento(b.Check2[s].value()));
        c.Ultima_bajo1 = n;
    } else if (wrap) {
        // A muted step 0 at the wrap ends the last note and sounds nothing.
        send(c.Ultima_bajo1, 0);
        send(pitch(), 0);
    } else {
        // A muted step leaves the last note sounding.
        send(pitch(), 0);
    }
    ++c.Paso_bajo1;
}

void Mesa::Toca_bajo2() {
    Comun& c = app_.comun;
    Bajo2& b = app_.bajo2();
    // The first failure, such as a chord type that is no number 0 to 255, ends the step
    // quietly before the counter moves on: the next tick plays the same step again.
    try {
        c.Pista = kChordTrack;
        const bool wrap = c.Paso_bajo2 > 15;
        const auto s = static_cast<size_t>(music::stepAndLamps(b.Shape1, c.Paso_bajo2));
        auto channel = [&] { return num::toInt16(b.Combo3.text()); };
        auto release = [&](int16_t note) {
            Toca_Sonido(note, 0, channel(), tiempo());
            c.Delta_bajo2 = 0;
        };
        if (b.Check1[s].value() != 1) {
            for (int16_t note : c.Ultimas_acorde())
                release(note);
            auto root = num::toInt16(12 * num::value(b.Combo1.text()) + b.VScroll1[s].value());
            uint8_t type = num::toByte(b.Acord[s].text());
            Toca_acorde(root, type, Comun::Velocidad_acento(b.Check2[s].value()), channel());
            c.Recuerda_acorde(root);
        } else if (!wrap) {
            // The chord goes on sounding through a muted step, less its lowest note.
            release(c.Ultima_acorde5);
        }
        ++c.Paso_bajo2;
    } catch (const std::exception&) {
    }
}

void Mesa::Toca_perc() {
    Comun& c = app_.comun;
    Percusion& p = app_.percusion();
    c.Pista = kPercussionTrack;
    const auto s = static_cast<size_t>(music::stepAndLamps(p.Shape1, c.Paso_perc));
    // Every step sends all eleven notes; a cell that is off goes with velocity 0.
    for (int row = 1; row <= 11; ++row) {
        Toca_Sonido(music::kDrumNotes[static_cast<size_t>(row - 1)],
                    Comun::Velocidad_perc(p.Inst(row)[s].value()), 10, tiempo());
        c.Delta_perc = 0;
    }
    ++c.Paso_perc;
}

void Mesa::Toca_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel) {
    for (int d : music::chordOffsets(Acorde))
        Toca_Sonido(static_cast<int16_t>(Note + d), Velocidad, Channel, tiempo());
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
