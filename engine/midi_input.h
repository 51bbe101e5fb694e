#pragma once

#include <cstdint>
#include <optional>

// What arrives at the program's MIDI input: one complete message, stamped where it arrived.
// The backends stamp and queue messages on their own threads; the program's thread takes
// them in the order they arrived.
namespace tamborel {

struct IncomingMidi {
    // A status byte and its data bytes; `size` is 1 for the one-byte system messages
    // (clock, start, continue, stop), 2 or 3 otherwise.
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
    // Arrival on the monotonic clock (std::chrono::steady_clock, nanoseconds).
    int64_t ns = 0;
    // Arrival on the audio server's frame clock, for an input that counts frames (JACK).
    std::optional<uint32_t> frame;
};

}  // namespace tamborel
