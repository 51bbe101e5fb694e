#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/banks.h"
#include "core/midi.h"
#include "core/midi_output.h"

namespace tamborel {

// What the step clock plays at each tick.
enum class PlayMode : int16_t { Percussion = 0, Bass = 1, Chords = 2, Song = 4 };

// The tracks of a recording, numbered as in the MIDI file (track 1 holds the tempo).
enum Track : int16_t { kNoTrack = 0, kBassTrack = 2, kChordTrack = 3, kPercussionTrack = 4 };
// The tracks that take the lines' events, in the order a step writes them.
inline constexpr Track kLineTracks[] = {kBassTrack, kChordTrack, kPercussionTrack};

// What the message layer needs of the device window: its output control and which entry
// of its device list is selected (-1 for none).
class OutputHost {
  public:
    virtual ~OutputHost() = default;
    virtual MIDIOutput& MIDIOutput1() = 0;
    virtual int selectedEntry() const = 0;
};

// The state shared by all windows for one run of the program, and the procedures through
// which every window reaches the MIDI output. One instance per application; every window
// reaches the same one.
class Comun {
  public:
    // Step counters: the step that plays next, 0..15; 16 means the bar is complete.
    int16_t Paso_perc = 0;
    int16_t Paso_bajo1 = 0;
    int16_t Paso_bajo2 = 0;
    // What plays at each tick.
    PlayMode Modo = PlayMode::Percussion;
    // Current row of the song lists, 0-based.
    int16_t Posicion = 0;
    // Notes last started, so that they can be ended.
    int16_t Ultima_bajo1 = 0;
    int16_t Ultima_acorde1 = 0;
    int16_t Ultima_acorde2 = 0;
    int16_t Ultima_acorde3 = 0;
    int16_t Ultima_acorde4 = 0;
    int16_t Ultima_acorde5 = 0;
    // Recording: the track of the next event and the delta time still to be written before
    // the next event of the bass, chord and percussion tracks.
    Track Pista = kNoTrack;
    int32_t Delta_bajo1 = 0;
    int32_t Delta_bajo2 = 0;
    int32_t Delta_perc = 0;
    // The device being listed by the device window.
    int16_t Dispositivo = 0;

    // Remembers every note any chord type can start on root (music::kChordReleaseOffsets),
    // so that the next sounding chord step ends them all.
    void Recuerda_acorde(int16_t root);
    // The notes remembered by Recuerda_acorde, Ultima_acorde1 to Ultima_acorde5.
    std::array<int16_t, 5> Ultimas_acorde() const {
        return {Ultima_acorde1, Ultima_acorde2, Ultima_acorde3, Ultima_acorde4, Ultima_acorde5};
    }

    BancoPerc Banco_perc{};
    BancoBajo1 Banco_bajo1{};
    BancoBajo2 Banco_bajo2{};

    // Reaches the device window, creating it on first use (set by the application).
    std::function<OutputHost&()> devices;

    // The message layer.
    void Abrir_salida();
    void Detener_salida();
    void Cerrar_salida();
    // The end of a song that ends by itself: its last step sounds to its end, then the
    // device closes (finish). Nothing open: nothing happens.
    void Terminar_salida();
    void Toca_nota(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo);
    void Cambia_programa(uint8_t Programa, uint8_t Canal);
    static std::string Numero_programa(const std::string& Texto);
    static uint8_t Velocidad_perc(int16_t Valor) {
        return Valor == 1 ? midi::kAccented : midi::kSilent;
    }
    static uint8_t Velocidad_acento(int16_t Valor) {
        return Valor == 1 ? midi::kAccented : midi::kUnaccented;
    }

    MIDIOutput& output() { return devices().MIDIOutput1(); }
};

}  // namespace tamborel
