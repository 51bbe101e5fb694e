#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/mixer.h"
#include "model/song.h"

namespace tamborel {

// What the control desk holds apart from its controls: the song, the rows it plays, its
// tempo and swing, the mixer's knobs and the recording's name. The desk keeps these values
// as its controls change; sessions read and write them.
struct DeskModel {
    // The song lists, one a line (model/song.h), row by row, as their entries read.
    song::Lists song;
    std::string from;  // Desde
    std::string to;    // Hasta
    int tempo = 120;
    int swing = 0;              // percent of half a step, 0 to 75
    bool swingEighths = false;  // the swing falls on the off-beat eighths
    // The knobs' positions, by row and column of the mixer's table.
    std::array<std::array<double, mixer::kColumns>, mixer::kRows> knobs{};
    std::string exportName;  // Text1: the MIDI file's name without ".mid"
    // The Mudo and Solo boxes, one a line as the song lists have them (engine/player.h says
    // which lines they let sound).
    std::array<bool, song::kLines> mute{};
    std::array<bool, song::kLines> solo{};
    bool operator==(const DeskModel&) const = default;
};

// The mixer has a column for each line the song lists have, in the same order.
static_assert(static_cast<int>(mixer::kColumns) == static_cast<int>(song::kLines));

}  // namespace tamborel
