#include "platform/input_systems.h"

#include "platform/alsa_input.h"
#include "platform/alsa_output.h"

namespace tamborel {

OutputRegistry defaultOutputs(JackLoan& loan) {
    OutputRegistry outputs;
    outputs.add("ALSA", alsaPorts);
    outputs.add("JACK", [&loan](PortSystemHost& host) { return lendingJackPorts(host, loan); });
    return outputs;
}

InputRegistry defaultInputs(JackLoan& loan) {
    InputRegistry inputs;
    inputs.add("JACK", [&loan] { return jackInputs(loan); });
    inputs.add("ALSA", alsaInputs);
    return inputs;
}

}  // namespace tamborel
