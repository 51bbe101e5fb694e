#include "engine/comun.h"

#include <cmath>
#include <exception>

#include "model/numbers.h"

namespace tamborel {

MIDIOutput& Comun::madeOutput() {
    output_ = &makeOutput_();
    return *output_;
}

void Comun::Abrir_salida() {
    // The output first: making it makes the device window, whose list then holds a choice.
    MIDIOutput& out = output();
    out.setDeviceId(Dispositivo_elegido);
    out.action(action::kOpen);
}

void Comun::Detener_salida() {
    output().action(action::kStop);
    for (LineModel* line : lines())
        line->sounding = false;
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

void Comun::Toca_nota(int16_t Note, int16_t Velocity, int16_t Channel, int32_t Tiempo,
                      double within) {
    MIDIOutput& out = output();
    out.setWithin(within);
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

int16_t Comun::Programa_del_cuadro(const std::string& Texto) {
    try {
        const double v = num::value(Numero_programa(Texto));
        if (v == std::floor(v) && v >= 0 && v <= 127) return static_cast<int16_t>(v);
    } catch (const std::exception&) {
    }
    return -1;
}

int16_t Comun::Envia_programa(LineModel& line, int16_t Canal) {
    const int16_t p = line.program;
    if (p < 0 || Canal < 1 || Canal > 16) return -1;
    Cambia_programa(static_cast<uint8_t>(p), static_cast<uint8_t>(Canal));
    line.programHeard();
    return p;
}

void Comun::Device::note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                         int32_t length) {
    comun_.Toca_nota(key, velocity, channel, length, line.at);
}

bool Comun::Device::program(const LineModel&, int16_t program, int16_t channel) {
    comun_.Cambia_programa(static_cast<uint8_t>(program), static_cast<uint8_t>(channel));
    return true;
}

std::string Comun::Numero_programa(const std::string& Texto) {
    size_t space = Texto.find(' ');
    size_t position = space == std::string::npos ? 0 : space + 1;  // counted from 1
    if (position != 0 && position != 1) return Texto.substr(0, position);
    return Texto;
}

}  // namespace tamborel
