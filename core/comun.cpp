#include "core/comun.h"

#include "core/music.h"

namespace tamborel {

void Comun::Abrir_salida() {
    OutputHost& host = devices();
    MIDIOutput& out = host.MIDIOutput1();
    out.setDeviceId(static_cast<int16_t>(host.selectedEntry() - 1));
    out.action(action::kOpen);
}

void Comun::Detener_salida() {
    output().action(action::kStop);
    Cerrar_salida();
}

void Comun::Recuerda_acorde(int16_t root) {
    int16_t* const notes[5] = {&Ultima_acorde1, &Ultima_acorde2, &Ultima_acorde3, &Ultima_acorde4,
                               &Ultima_acorde5};
    for (size_t k = 0; k < 5; ++k)
        *notes[k] = static_cast<int16_t>(root + music::kChordReleaseOffsets[k]);
}

void Comun::Cerrar_salida() {
    MIDIOutput& out = output();
    if (out.openState() > 0) out.action(action::kClose);
}

void Comun::Terminar_salida() {
    MIDIOutput& out = output();
    if (out.openState() > 0) out.action(action::kFinish);
}

void Comun::Toca_nota(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo) {
    MIDIOutput& out = output();
    out.setStatus(static_cast<int16_t>(midi::status(midi::kNoteOn, Channel)));
    out.setData1(Note);
    out.setData2(Velocity);
    out.setTime(Tiempo);
    out.action(action::kSendTimed);
}

void Comun::Cambia_programa(uint8_t Programa, uint8_t Canal) {
    MIDIOutput& out = output();
    out.setStatus(static_cast<int16_t>(midi::status(midi::kProgramChange, Canal)));
    out.setData1(Programa);
    out.setData2(0);
    out.setTime(0);
    out.action(action::kSendNow);
}

std::string Comun::Numero_programa(const std::string& Texto) {
    size_t space = Texto.find(' ');
    size_t position = space == std::string::npos ? 0 : space + 1;  // counted from 1
    if (position != 0 && position != 1) return Texto.substr(0, position);
    return Texto;
}

}  // namespace tamborel
