#pragma once

#include <memory>

#include "platform/device_input.h"

// The ALSA sequencer's input ports, read through a sequencer client of the program's: its
// reading thread stamps each message with the monotonic time it arrived at.
namespace tamborel {

std::unique_ptr<InputSystem> alsaInputs();

}  // namespace tamborel
