// Recording the song into a MIDI file. The desk calls these at the right moments: the
// creation from Inicio, every note from Toca_Sonido, every control change from Control and
// the closing from Fin_Click, each only while "Grabar Sesion" (Option1) is set. They do
// nothing yet.
#include "desk/mesa.h"

namespace tamborel {

void Mesa::Command2_Click() {}

void Mesa::Graba_nota(int16_t Note, int16_t Velocity, int16_t Channel) {
    (void)Note;
    (void)Velocity;
    (void)Channel;
}

void Mesa::Graba_control(int16_t Status, int16_t Dato, int16_t Channel) {
    (void)Status;
    (void)Dato;
    (void)Channel;
}

void Mesa::Cierra_grabacion() {}

}  // namespace tamborel
