#pragma once

#include "platform/device_input.h"
#include "platform/jack_output.h"
#include "platform/output_registry.h"

// The program's port systems for its output and its input together: the input's JACK
// ports are those of the output's JACK client, lent to it.
namespace tamborel {

// The output's systems as defaultOutputs(), with its JACK client lent through `loan`.
OutputRegistry defaultOutputs(JackLoan& loan);
// The input's systems: JACK, then ALSA.
InputRegistry defaultInputs(JackLoan& loan);

}  // namespace tamborel
