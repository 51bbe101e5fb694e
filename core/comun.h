#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/banks.h"
#include "platform/midi_output.h"

namespace tamborel {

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
    // Play mode: 0 percussion, 1 bass, 2 chords, 4 song.
    int16_t Modo = 0;
    // Current row of the song lists, 0-based.
    int16_t Posicion = 0;
    // Notes last started, so that they can be ended.
    int16_t Ultima_bajo1 = 0;
    int16_t Ultima_acorde1 = 0;
    int16_t Ultima_acorde2 = 0;
    int16_t Ultima_acorde3 = 0;
    int16_t Ultima_acorde4 = 0;
    int16_t Ultima_acorde5 = 0;
    // Recording: the track of the next event (2 bass, 3 chords, 4 percussion) and the
    // delta time still to be written before the next event of tracks 2, 3 and 4.
    int16_t Pista = 0;
    int32_t Delta_bajo1 = 0;
    int32_t Delta_bajo2 = 0;
    int32_t Delta_perc = 0;
    // The device being listed by the device window.
    int16_t Dispositivo = 0;

    BancoPerc Banco_perc{};
    BancoBajo1 Banco_bajo1{};
    BancoBajo2 Banco_bajo2{};

    // Reaches the device window, creating it on first use (set by the application).
    std::function<OutputHost&()> devices;

    // The message layer.
    void Abrir_salida();
    void Detener_salida();
    void Cerrar_salida();
    void Toca_nota(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo);
    void Cambia_programa(uint8_t Programa, uint8_t Canal);
    static std::string Numero_programa(const std::string& Texto);
    static uint8_t Velocidad_perc(int16_t Valor) { return Valor == 1 ? 127 : 0; }
    static uint8_t Velocidad_acento(int16_t Valor) { return Valor == 1 ? 127 : 80; }

    MIDIOutput& output() { return devices().MIDIOutput1(); }
};

}  // namespace tamborel
