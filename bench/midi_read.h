#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A reader of Standard MIDI Files of the benchmark's own, apart from the program's writer, for
// judging a recording by what a player reads in it: its ticks to the quarter note, its
// set-tempo events and the tick of every note that starts.
namespace bench {

struct MidiFileRead {
    std::string error;  // empty when the file could be read
    int ticksPerQuarter = 0;
    std::map<int64_t, int64_t> tempos;  // tick -> microseconds a quarter note, from every track
    // The ticks of the note ons with a velocity, by channel (0 to 15) and key.
    std::map<std::pair<int, int>, std::vector<int64_t>> notes;

    // The frame at `rate` frames a second at which a player sounds `tick`, through the tempo
    // map (a quarter note of 500 000 us before the first set-tempo event). `asPlayed`: each
    // set-tempo event read as the whole tempo it rounds (451 128 us as 60 000 000 / 133
    // us), the whole microseconds of the format left out.
    double frameOf(int64_t tick, double rate, bool asPlayed = false) const;
};

// Running status, sysex and every meta event are walked over as the format has them.
MidiFileRead readMidiFile(const std::vector<uint8_t>& bytes);

}  // namespace bench
