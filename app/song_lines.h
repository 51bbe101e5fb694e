#pragma once

#include "engine/comun.h"
#include "engine/song_line.h"
#include "model/line_model.h"

// The lines' registration with the song, its recording and the exports: each line named
// once, with its model, its step and what they tell or send of it, in the order the song
// plays them (the recording's tracks 2, 3 and 4). The program registers its own models,
// each export the models it plays.
namespace tamborel {

SongLines songLines(BassModel& bass, ChordModel& chords, DrumModel& drums);
inline SongLines songLines(Comun& comun) {
    return songLines(comun.bass, comun.chords, comun.drums);
}

}  // namespace tamborel
