// Song playback: the desk plays the lines together, bar by bar from its song lists, at its
// own tempo: each step makes the row's patterns current, then plays each line's own step
// (engine/player.h). What the line windows show of it goes through their table.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/comun.h"
#include "engine/player.h"
#include "engine/song_output.h"
#include "model/errors.h"
#include "model/music.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"

namespace tamborel {

namespace {

// The desk's player tells the desk while one of its calls plays.
class Reporting {
  public:
    Reporting(SongPlayer& player, SongReport& report) : player_(player) {
        player_.setReport(&report);
    }
    ~Reporting() { player_.setReport(nullptr); }
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;

  private:
    SongPlayer& player_;
};

}  // namespace

class Mesa::ShownSong final : public SongReport {
  public:
    explicit ShownSong(Mesa& mesa) : mesa_(mesa) {}
    void rowChosen(int row) override {
        mesa_.Patron.setText(num::format(row));
        mesa_.marcaFila(row);
        // The song's bar names the step about to play.
        const int16_t step = mesa_.player.bar().step;
        mesa_.muestraPosicion(step > 15 ? 0 : step);
    }
    // The line window shows the pattern that plays.
    void patternChosen(song::Line line, int16_t pattern) override {
        mesa_.column(static_cast<size_t>(line)).choose(static_cast<int16_t>(pattern - 1));
    }
    void stepStarts(const LineModel& line) override {
        mesa_.app_.comun.Pista = line.track;
        for (const LineWindow* window : mesa_.columns_)
            if (&window->model == &line) window->lightLamps();
    }
    // Inside a tick the box is held and shown once the tick is over.
    void told(const std::string& problem) override {
        mesa_.app_.messages.show(problem, Icon::Exclamation);
    }

  private:
    Mesa& mesa_;
};

SongOutput Mesa::songOutput() {
    return SongOutput(app_.comun, app_.messages, Option1.value() == 1 ? &recorder : nullptr);
}

int Mesa::filasDeCancion() const {
    return song::rows(model_.song);
}

std::string Mesa::startProblem() {
    // The song tells its problems by the names its windows show.
    SongLines& lines = player.lines();
    for (size_t k = 0; k < lines.size(); ++k)
        lines[k].info.names = column(k).names();
    return player.startProblem();
}

void Mesa::Inicio_Click() {
    iniciar(std::nullopt, 0);
}

void Mesa::Inicio_en(int row, int step) {
    iniciar(row < filasDeCancion() ? std::optional<int>(row) : std::nullopt, step);
}

void Mesa::iniciar(std::optional<int> row, int step) {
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
        // The song's first step is step `step` of its row; its patterns become current in
        // the line windows first. Program changes go to the output only; the file got its own
        // when it was created.
        ShownSong shown(*this);
        Reporting reporting(player, shown);
        SongOutput out = songOutput();
        startSong(c, app_.clock, player, out,
                  row ? static_cast<int16_t>(*row) : num::toInt16(Desde.text()), step, tiempo());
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
    ShownSong shown(*this);
    Reporting reporting(player, shown);
    SongOutput out = songOutput();
    // A recorded song plays its rows once and stops by itself, once its last step, just
    // handed over, has sounded. A row whose entries are no patterns fails here: the song
    // waits on it in silence until it is stopped.
    player.once = Option1.value() == 1;
    if (player.step(out, tiempo()) == SongPlayer::Step::Ended) {
        c.Terminar_salida();
        Fin_Click();
    }
}

void Mesa::Toca_linea(int16_t Index) {
    ShownSong shown(*this);
    Reporting reporting(player, shown);
    SongOutput out = songOutput();
    player.playLine(static_cast<size_t>(Index), out, tiempo());
}

void Mesa::Toca_bajo1() {
    Toca_linea(song::kBass);
}

void Mesa::Toca_bajo2() {
    Toca_linea(song::kChords);
}

void Mesa::Toca_perc() {
    Toca_linea(song::kDrums);
}

void Mesa::Toca_acorde(int16_t Note, uint8_t Acorde, int16_t Velocidad, int16_t Channel) {
    SongOutput out = songOutput();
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
        if (Option1.value() == 1) recorder.note(app_.comun.Pista, Note, Velocity, Channel);
    } catch (const std::exception& e) {
        app_.messages.show(e.what(), Icon::Critical);
    }
}

}  // namespace tamborel
