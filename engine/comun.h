#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/midi_output.h"
#include "engine/player.h"
#include "engine/song_line.h"
#include "model/banks.h"
#include "model/line_model.h"
#include "model/midi.h"

namespace tamborel {

// What the step clock plays at each tick.
enum class PlayMode : int16_t { Percussion = 0, Bass = 1, Chords = 2, Song = 4 };

// The state shared by all windows for one run of the program, and the procedures through
// which every window reaches the MIDI output. One instance per application; every window
// reaches the same one.
//
// Threads: every member is for the window thread only (the thread that runs the program's
// logic); the output's own timing and delivery threads never reach it.
class Comun {
  public:
    // `makeOutput` makes the run's one MIDI output and returns it; whoever composes the
    // program keeps it, for longer than this instance. It is called once, when the output
    // is first needed; from then on every note reaches the output directly.
    explicit Comun(std::function<MIDIOutput&()> makeOutput) : makeOutput_(std::move(makeOutput)) {}
    // The device sink refers to its own instance.
    Comun(const Comun&) = delete;
    Comun& operator=(const Comun&) = delete;

    // The three lines: each one's bank, step counter, remembered notes and pending delta.
    DrumModel drums;
    BassModel bass;
    ChordModel chords;
    // The lines in the order a step writes their tracks.
    std::array<LineModel*, 3> lines() { return {&bass, &chords, &drums}; }
    // The line whose events go to a recording track; null for none.
    LineModel* line(Track track);
    // The lines as the song, its recording and its start know them, as the program
    // registered them (app/song_lines.h) before the desk was made.
    SongLines songLines;
    // What plays at each tick.
    PlayMode Modo = PlayMode::Percussion;
    // The number each start's draws for the steps' chances begin from (kept in the session).
    uint32_t semilla = 0;
    // Current row of the song lists, 0-based.
    int16_t Posicion = 0;
    // Recording: the track of the next event.
    Track Pista = kNoTrack;
    // The device being listed by the device window.
    int16_t Dispositivo = 0;
    // The device the output opens: -1 (the built-in synthesizer) to its count - 1, as the
    // device window chose it; -2 while that window has no entry chosen.
    int16_t Dispositivo_elegido = -1;

    // The message layer (window thread).
    void Abrir_salida();
    void Detener_salida();
    void Cerrar_salida();
    // The end of a song that ends by itself: its last step sounds to its end, then the
    // device closes (finish). Nothing open: nothing happens.
    void Terminar_salida();
    // `within`: where in the step the note lies, in sixteenths after the step's onset.
    void Toca_nota(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo,
                   double within = 0);
    void Cambia_programa(uint8_t Programa, uint8_t Canal);
    static std::string Numero_programa(const std::string& Texto);
    // The program a program box's text begins with, 0 to 127; -1 when it begins with none.
    static int16_t Programa_del_cuadro(const std::string& Texto);
    // Sends at once, on Canal (1 to 16), the program a line's box asks for that the port has
    // not heard yet; returns it, or -1 when there was none (or Canal is no channel).
    int16_t Envia_programa(LineModel& line, int16_t Canal);
    static uint8_t Velocidad_perc(int16_t Valor) {
        return Valor == 1 ? midi::kAccented : midi::kSilent;
    }
    static uint8_t Velocidad_acento(int16_t Valor) {
        return Valor == 1 ? midi::kAccented : midi::kUnaccented;
    }

    // The run's output, made on first use. Window thread.
    MIDIOutput& output() { return output_ ? *output_ : madeOutput(); }
    // The device output as a line's steps write to it while the line plays alone: a note or
    // program the port refuses fails the step. Window thread.
    StepSink& device() { return device_; }

  private:
    MIDIOutput& madeOutput();
    std::function<MIDIOutput&()> makeOutput_;
    MIDIOutput* output_ = nullptr;
    class Device final : public StepSink {
      public:
        explicit Device(Comun& c) : comun_(c) {}
        void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                  int32_t length) override;
        bool program(const LineModel& line, int16_t program, int16_t channel) override;

      private:
        Comun& comun_;
    };
    Device device_{*this};
};

}  // namespace tamborel
