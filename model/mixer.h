#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/midi.h"

// The mixer of the desk as a table: a column per line, a row per sound setting. Everything
// about a row lives in its entry of kMixerRows: the knobs' names, what they send, where they
// start, how far they turn, the session key they are saved under and what they are called
// on screen and aloud. The knobs, their widgets, the session and the audio export all read
// it, so a new row is one entry more: added at the end (the rows other code names keep their
// places), with knob names no other control has, and left to be saved only when moved.
namespace tamborel::mixer {

// The columns, left to right, one a line in the order the song lists hold them (model/song.h):
// the bass line, the chord line, the percussion. A line's column sends on its line's channel.
enum Column { kBajo1, kAcord, kPerc, kColumns };
// The heading of each column; a knob's accessible name ends with it ("volumen de Perc").
inline constexpr std::array<const char*, kColumns> kColumnLabels = {"Bajo1", "Acord", "Perc"};

// What a turn of a knob sends on its column's channel: one controller that takes the knob's
// position, or a non-registered parameter (its two numbers), a coarse data entry and then the
// position as the fine data entry.
struct Send {
    int16_t controller = -1;  // the controller, or -1 for a non-registered parameter
    int16_t parameterCoarse = 0;
    int16_t parameterFine = 0;
    int16_t dataEntry = 0;
};
constexpr Send controller(int16_t number) {
    return {number, 0, 0, 0};
}
constexpr Send parameter(int16_t coarse, int16_t fine, int16_t dataEntry) {
    return {-1, coarse, fine, dataEntry};
}

// When a session writes a row. The rows the program was first made with are always written;
// a row added later is written only while one of its knobs stands away from its starting
// position, so a session that leaves it alone is the same file as before the row existed.
enum class Saved { kAlways, kWhenMoved };

struct Row {
    const char* label;       // under each knob of the row
    const char* spoken;      // the row's part of a knob's accessible name
    const char* sessionKey;  // the row's key in the session's "perillas"
    Send send;
    double initial;  // where the knobs stand when the program starts, and in a session
                     // that has no entry for the row
    double lowest;
    double highest;
    std::array<const char*, kColumns> objectNames;  // the knobs, column by column
    Saved saved = Saved::kWhenMoved;
};

// Top to bottom as the window shows them. Each entry: label, spoken, session key, what it
// sends, starting position, lowest, highest, the knobs of Bajo1, Acord and Perc, saving.
using midi::kDataEntryCentre, midi::kSoundParameter;
// clang-format off
inline constexpr std::array kMixerRows = std::to_array<Row>({
    {"reson", "reson", "reson",
     parameter(kSoundParameter, midi::kResonanceParameter, kDataEntryCentre),
     0, 0, 127, {"Knob20", "Knob19", "Knob18"}, Saved::kAlways},
    {"filtro", "filtro", "filtro",
     parameter(kSoundParameter, midi::kFilterParameter, kDataEntryCentre),
     0, 0, 127, {"Knob16", "Knob15", "Knob14"}, Saved::kAlways},
    {"chorus", "chorus", "chorus", controller(midi::kChorus),
     0, 0, 127, {"Knob1", "Knob2", "Knob3"}, Saved::kAlways},
    {"reverb", "reverb", "reverb", controller(midi::kReverb),
     0, 0, 127, {"Knob5", "Knob6", "Knob7"}, Saved::kAlways},
    {"pan", "pan", "pan", controller(midi::kPan),
     63, 0, 127, {"Knob9", "Knob10", "Knob11"}, Saved::kAlways},
    {"volumen", "volumen", "volumen", controller(midi::kVolume),
     127, 0, 127, {"Knob12", "Knob8", "Knob4"}, Saved::kAlways},
});
// clang-format on
inline constexpr int kRows = static_cast<int>(kMixerRows.size());

// The rows other code names, by their place in the table.
enum Named { kReson, kFiltro, kChorus, kReverb, kPan, kVolumen };

// The control changes (controller, data) a knob of `row` turned to `value` sends, in order.
std::vector<std::pair<int16_t, int16_t>> messages(const Row& row, int16_t value);

// The row and column of the knob of that name; {-1, -1} when no knob has it.
constexpr std::pair<int, int> place(std::string_view objectName) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (objectName ==
                kMixerRows[static_cast<size_t>(r)].objectNames[static_cast<size_t>(c)])
                return {r, c};
    return {-1, -1};
}

}  // namespace tamborel::mixer
