#pragma once

#include "engine/comun.h"
#include "engine/services.h"
#include "engine/step_clock.h"

// What a line window needs of the run it belongs to: the shared state, the step clock, the
// message boxes and the random numbers; nothing of the other windows.
namespace tamborel {

struct LineHost {
    Comun& comun;
    StepClock& clock;
    Messages& messages;
    Random& randomSource;
    Random& random() const { return randomSource; }
};

}  // namespace tamborel
