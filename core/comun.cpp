/*
 * Drives the MIDI output control reached through devices(), which must be set before any call that
 * touches the output. A send loads status, data and time into the control, then an action sends
 * them. Both senders overwrite all four fields, so nothing carries over from the previous message.
 */
#include "core/comun.h"

namespace tamborel {

void Comun::Abrir_salida() {
    OutputHost& host = devices();
    MIDIOutput& out = host.MIDIOutput1();
    // Entry 0 gives device -1, entry 3 gives 2, and no selection (-1) gives -2.
    out.setDeviceId(static_cast<int16_t>(host.selectedEntry() - 1));
    out.action(action::kOpen);
}

void Comun::Detener_salida() {
    output().action(action::kStop);
    Cerrar_salida();
}

LineModel* Comun::line(Track track) {
    for (LineModel* l : lines())
        if (l->track == track) return l;
    return nullptr;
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
    // The space is kept: "12 Piano" makes position 3 and returns "12 ". With no space (0) or a
    // leading one (1), the whole text returns.
    if (position != 0 && position != 1) return Texto.substr(0, position);
    return Texto;
}

}  // namespace tamborel
