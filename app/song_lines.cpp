#include "app/song_lines.h"

#include "engine/player.h"
#include "model/midi.h"

namespace tamborel {

SongLines songLines(BassModel& bass, ChordModel& chords, DrumModel& drums) {
    SongLines lines;
    lines.push_back(songLine<playBassStep>(bass, {.mode = PlayMode::Bass,
                                                  .names = {"Linea de Bajos uno"},
                                                  .list = "Bajo1",
                                                  .track = "Bajo1",
                                                  .loop = "bajo"}));
    lines.push_back(songLine<playChordStep>(chords, {.mode = PlayMode::Chords,
                                                     .names = {"Linea de Acordes"},
                                                     .list = "Bajo2",
                                                     .track = "Acordes",
                                                     .loop = "acordes",
                                                     .replays = true}));
    lines.push_back(songLine<playDrumStep>(drums, {.mode = PlayMode::Percussion,
                                                   .names = {"Linea de Percusiones"},
                                                   .list = "Percusion",
                                                   .track = "Percusiones",
                                                   .loop = "percusion",
                                                   .channel = midi::kDrumChannel}));
    return lines;
}

}  // namespace tamborel
