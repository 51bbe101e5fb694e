#pragma once

#include "engine/step_clock.h"
#include "ui/controls.h"

namespace tamborel {

// A window's "&Inicio" and "&Fin" as the step clock shows it playing: while it plays only Fin
// can be pressed, while it is stopped only Inicio. The buttons must outlive what is returned.
inline StepClock::ShowPlaying playButtons(ButtonControl& Inicio, ButtonControl& Fin) {
    return [&Inicio, &Fin](bool playing) {
        Inicio.setEnabled(!playing);
        Fin.setEnabled(playing);
    };
}

}  // namespace tamborel
