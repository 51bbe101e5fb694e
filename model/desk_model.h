#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/mixer.h"

namespace tamborel {

// What the control desk holds apart from its controls: the song, the rows it plays, its
// tempo and swing, the mixer's knobs and the recording's name. The desk keeps these values
// as its controls change; sessions read and write them.
struct DeskModel {
    // The bass, chord and percussion lists, row by row, as their entries read.
    std::array<std::vector<std::string>, 3> song;
    std::string from;  // Desde
    std::string to;    // Hasta
    int tempo = 120;
    int swing = 0;              // percent of half a step, 0 to 75
    bool swingEighths = false;  // the swing falls on the off-beat eighths
    // The knobs' positions, by row and column of the mixer's table.
    std::array<std::array<double, mixer::kColumns>, mixer::kRows> knobs{};
    std::string exportName;  // Text1: the MIDI file's name without ".mid"
    // The Mudo and Solo boxes of the bass, chord and percussion lines (engine/player.h says
    // which lines they let sound).
    std::array<bool, 3> mute{};
    std::array<bool, 3> solo{};
    bool operator==(const DeskModel&) const = default;
};

}  // namespace tamborel
