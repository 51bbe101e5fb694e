#include "app/song_lines.h"

#include "engine/player.h"
#include "model/midi.h"
#include "model/music.h"

namespace tamborel {

SongLines songLines(BassModel& bass, ChordModel& chords, DrumModel& drums) {
    SongLines lines;
    lines.push_back(songLine<playBassStep>(
        bass, {.mode = PlayMode::Bass,
               .names = {"Linea de Bajos uno"},
               .list = "Bajo1",
               .track = "Bajo1",
               .loop = "bajo",
               .keysLeft = [&bass] { return std::span<const int16_t>(&bass.last, 1); }}));
    lines.push_back(songLine<playChordStep>(
        chords, {.mode = PlayMode::Chords,
                 .names = {"Linea de Acordes"},
                 .list = "Bajo2",
                 .track = "Acordes",
                 .loop = "acordes",
                 .replays = true,
                 .keysLeft = [&chords] { return std::span<const int16_t>(chords.last); },
                 // The row loads the pattern's chord types afresh: each box holds its
                 // record's type.
                 .patternChosen = [&chords] { chords.typeUnreadable = {}; }}));
    lines.push_back(songLine<playDrumStep>(
        drums, {.mode = PlayMode::Percussion,
                .names = {"Linea de Percusiones"},
                .list = "Percusion",
                .track = "Percusiones",
                .loop = "percusion",
                .channel = midi::kDrumChannel,
                .keysLeft = [] { return std::span<const int16_t>(music::kDrumNotes); }}));
    return lines;
}

}  // namespace tamborel
