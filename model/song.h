#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The song's rules over plain values: the song lists, one a line (bass, chords, percussion),
// one entry a row, and what the "Desde:" and "Hasta:" boxes say. Nothing here knows a window.
namespace tamborel::song {

// The lines in the order the lists hold them and a row chooses their patterns: the order a
// recording numbers their tracks (model/line_model.h's kLineTracks).
enum Line { kBass = 0, kChords = 1, kDrums = 2, kLines = 3 };
// Each list's name as the desk shows it under the list, line by line.
inline constexpr std::array<const char*, kLines> kListNames = {"Bajo1", "Acorde", "Perc"};

// The lists, one a line, row by row, as their entries read.
using Lists = std::array<std::vector<std::string>, kLines>;

// The lists read where their owner keeps them (the desk's list boxes, a session).
using ListsView = std::array<const std::vector<std::string>*, kLines>;
inline ListsView view(const Lists& lists) {
    ListsView v{};
    for (size_t k = 0; k < v.size(); ++k)
        v[k] = &lists[k];
    return v;
}

// The song's rows: as many as its longest list has.
int rows(const ListsView& lists);
inline int rows(const Lists& lists) {
    return rows(view(lists));
}

// The pattern, 1 to 16, the entry of a list at `row` names by its leading number (rounded to
// the nearest whole number, halves to even). A row past the list's end fails with the
// invalid-call error, a number out of 1 to 16 with the subscript error, one past 16 bits with
// overflow.
int16_t pattern(const std::vector<std::string>& list, int row);

// True when the text's numeric value is a whole number from lo to hi.
bool holdsWholeNumber(const std::string& text, double lo, double hi);
// True when the text has a numeric value.
bool holdsNumber(const std::string& text);

// A row a box names, and whether the box could be read.
struct Row {
    int row = 0;
    bool read = true;
    bool operator==(const Row&) const = default;
};

// The last row to play: Hasta, at most the song's last row (-1 for a song with no rows). A
// Hasta that holds no number counts as the song's last row, unread.
Row lastRow(const std::string& hasta, int rows);

// The row the song goes back to after its last row: Desde, when it names a row of the song
// now; otherwise, unread, the row the song began at.
Row returnRow(const std::string& desde, int rows, int began);

// Whether the song, at `position` after a step, has played its last row.
inline bool pastLastRow(int position, const Row& last) {
    return position > last.row;
}

// The rows a song plays once, from Desde to Hasta (Hasta at most the song's last row), as a
// recording or an export plays them: 0, with `problem` saying why, when there is none.
int rowsToPlayOnce(const Lists& lists, const std::string& desde, const std::string& hasta,
                   std::string& problem);

}  // namespace tamborel::song
