#pragma once

#include <functional>
#include <string>

#include "engine/comun.h"
#include "engine/services.h"
#include "engine/step_clock.h"
#include "ui/controls.h"
#include "ui/line_window.h"

// What the control desk needs of the run it belongs to: the shared state, the message
// boxes, the line windows it plays (their table), where recordings go and the signal that
// the program is ending; nothing of the frame or the device window.
namespace tamborel {

struct DeskHost {
    Comun& comun;
    Messages& messages;
    Dialogs& dialogsRef;
    // The line windows the desk plays and shows in its song lists and mixer columns, its
    // tempo, bar switch and marks reach, in the windows' order.
    const LineWindows& lines;
    // Raised when the musician has confirmed leaving, before the output is closed.
    Signal<>& leaving;
    // The folder recordings are written to.
    std::function<std::string()> recordingFolder;
    // The step clock: the desk's start marks its first step through it.
    StepClock& clock;
    // Milliseconds on a monotonic clock (tap tempo).
    std::function<double()> nowMs;

    Dialogs& dialogs() const { return dialogsRef; }
};

}  // namespace tamborel
