/*
 * Pairs each port system's name with its factory, which is stored here, not called.
 */
#include "platform/output_registry.h"

#include "platform/alsa_output.h"
#include "platform/jack_output.h"

namespace tamborel {

OutputRegistry defaultOutputs() {
    OutputRegistry outputs;
    outputs.add("ALSA", alsaPorts);
    outputs.add("JACK", jackPorts);
    return outputs;
}

}  // namespace tamborel
