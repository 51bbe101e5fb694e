#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/banks.h"
#include "core/controls.h"
#include "core/music.h"
#include "core/numbers.h"

// What each line keeps of its playing apart from its window's controls: the bank of its
// sixteen patterns, the step that plays next, the notes it left sounding and the delta its
// recorded track still owes. The line's window, the desk's song, the recording and the
// sessions all work on the same one (Comun holds the three).
namespace tamborel {

// The tracks of a recording, numbered as in the MIDI file (track 1 holds the tempo).
enum Track : int16_t { kNoTrack = 0, kBassTrack = 2, kChordTrack = 3, kPercussionTrack = 4 };
// The tracks that take the lines' events, in the order a step writes them.
inline constexpr Track kLineTracks[] = {kBassTrack, kChordTrack, kPercussionTrack};

// What every line has.
struct LineModel {
    explicit LineModel(Track t) : track(t) {}
    // The recording track of the line's events.
    Track track;
    // The step that plays next, 0 to 15; 16 means the bar is complete.
    int16_t step = 0;
    // The delta time still to be written before the line's next recorded event: the step
    // clock sets it at every tick, and the first event of the line's step takes it.
    int32_t delta = 0;
    // The channel, 1 to 16, the line started the notes it remembers on; 0 while it started
    // none. They end there whatever the channel box says by then.
    int16_t channel = 0;
    // A program the line's program box asks for that the port has not heard yet, 0 to 127;
    // -1 for none. The line's next step sends it.
    int16_t program = -1;
    // The program the box's text began with last (-1: none): typing on after the number asks
    // for nothing new.
    int16_t asked = -1;

    // The box's text now begins with program p (-1: none).
    void programShown(int16_t p) {
        if (p == asked) return;
        asked = p;
        program = p;
    }
    // The port has heard what the box asks for.
    void programHeard() { program = -1; }

    // The channel a release of the remembered notes goes out on: theirs, or, before the line
    // started any, the one the box shows (a box that holds no number fails).
    int16_t releaseChannel(const std::string& box) const {
        return channel > 0 ? channel : num::toInt16(box);
    }
    bool barComplete() const { return step > 15; }
    // The lamps for the step that plays (music::stepAndLamps): returns that step; at the wrap
    // the counter goes back to 0.
    int lightLamps(std::array<ShapeControl, 16>& lamps) { return music::stepAndLamps(lamps, step); }
    void advance() { ++step; }
};

// The percussion line.
struct DrumModel : LineModel {
    DrumModel() : LineModel(kPercussionTrack) {}
    BancoPerc bank{};
};

// The bass line, with the note it started last, which its next step ends.
struct BassModel : LineModel {
    BassModel() : LineModel(kBassTrack) {}
    BancoBajo1 bank{};
    int16_t last = 0;
};

// The chord line, with the notes its last sounding step may have started, which the next
// sounding step ends.
struct ChordModel : LineModel {
    ChordModel() : LineModel(kChordTrack) {}
    BancoBajo2 bank{};
    std::array<int16_t, 5> last{};
    // Remembers every note any chord type can start on root (music::kChordReleaseOffsets),
    // so that the next sounding step ends them all.
    void remember(int16_t root) {
        for (size_t k = 0; k < last.size(); ++k)
            last[k] = static_cast<int16_t>(root + music::kChordReleaseOffsets[k]);
    }
    // The lowest of them, two semitones below the root: what a muted step ends.
    int16_t lowest() const { return last[4]; }
};

}  // namespace tamborel
