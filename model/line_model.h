#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "model/banks.h"
#include "model/errors.h"
#include "model/music.h"
#include "model/numbers.h"

// What each line keeps of its playing apart from its window's controls: the bank of its
// sixteen patterns, the pattern shown, what its boxes say, the step that plays next, the
// notes it left sounding and the delta its recorded track still owes. The window keeps these
// values as its controls change; the line's step (engine/player.h) reads nothing else. The
// line's window, the desk's song, the recording and the sessions all work on the same one
// (Comun holds the three).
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
    // The deltas of the tied steps that sent nothing since the line's last event: its next
    // event takes them as well, so that the track keeps in step.
    int32_t heldDelta = 0;
    // Whether notes the line started are still on (a stop ends them all): a tied step holds
    // them, and one with nothing on rests.
    bool sounding = false;
    // The channel, 1 to 16, the line started the notes it remembers on; 0 while it started
    // none. They end there whatever the channel box says by then.
    int16_t channel = 0;
    // A program the line's program box asks for that the port has not heard yet, 0 to 127;
    // -1 for none. The line's next step sends it.
    int16_t program = -1;
    // The program the box's text began with last (-1: none): typing on after the number asks
    // for nothing new.
    int16_t asked = -1;
    // The pattern the window shows, 1 to 16, whose record in the bank the steps play; 0 while
    // it shows none: the bank's spare record 0 then plays (silent, but for the drum grid,
    // which keeps there what it shows while it names no pattern).
    int16_t pattern = 0;
    // What the program box says.
    std::string programBox;
    // Where the window's tempo and swing bars stand (the step clock reads the bars).
    int16_t tempo = 0;
    int16_t swing = 0;
    // The swing falls on the off-beat eighths rather than the sixteenths ("Corcheas").
    bool swingEighths = false;
    // Set while the desk's Mudo and Solo boxes keep the line quiet: its steps start no note
    // and still end the ones it left sounding.
    bool silenced = false;

    // What places the line's events off its steps' grid places (engine/player.cpp): where the
    // event being sent lies after the place of the step the clock marked, in sixteenths (the
    // outputs put it there; 0 is on the grid), and how many file ticks after that place the
    // line's last recorded event lies (the next step's delta gives them back).
    double at = 0;
    int32_t placed = 0;
    // The share of half a step by which the clock's step now playing lies after its place
    // (its swing, 0 to 0.75), and the share the step after it will: the clock sets both at
    // each tick.
    double swung = 0;
    double swungNext = 0;
    // The length of the pattern the line's last step played (the clock reads which step
    // comes after the counter's).
    int16_t length = kSteps;
    // Passes of the line's pattern since the line began; -1 until its first step 0.
    int32_t pass = -1;
    // Where the line's next step lies after the place of the clock's next step, in thirds of
    // a sixteenth: a triplet line's steps lie two thirds apart, a straight line's three.
    int16_t thirds = 0;
    // The line's next step, moved ahead of its place, was decided with the step before: bit 0
    // for a bass or chord step (it has sounded), bit r for drum row r, with the same bit of
    // `earlyOn` set when the cell sounded.
    uint16_t early = 0;
    uint16_t earlyOn = 0;
    // The line's random draws (each step's chance), begun anew from the session's starting number
    // at each start.
    uint64_t draws = 0;
    // A pattern waiting for the line's wrap, 1 to 16 (0: none): it becomes the line's pattern
    // where the pass ends, even when that falls within a clock step (a triplet line's).
    int16_t atWrap = 0;
    // The pattern the line plays from the next clock step on when the song's next row gives
    // it another, 1 to 16; -1 when the line rests then; 0 while it stays. A step moved
    // earlier than its clock step's place is that pattern's.
    int16_t ahead = 0;
    // Whether that pattern's step played ahead is silenced: -1 as the step now playing, 0 or
    // 1 as the next row has it (a row the line rests in silences the step now playing only).
    int8_t quietAhead = -1;

    // The line starts playing: its passes are counted anew (a line that starts in the middle
    // of its pattern is in its first pass until its step 0), its draws begin from `seed`.
    void begin(uint32_t seed) {
        pass = step == 0 || step >= kSteps ? -1 : 0;
        thirds = 0;
        early = earlyOn = 0;
        at = 0;
        placed = 0;
        draws = (uint64_t{seed} << 8) ^ static_cast<uint64_t>(track);
    }
    // A whole number 0 to 99 from the line's draws (splitmix64).
    int drawPercent() {
        uint64_t z = (draws += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<int>(z % 100);
    }

    // The box's text now begins with program p (-1: none).
    void programShown(int16_t p) {
        if (p == asked) return;
        asked = p;
        program = p;
    }
    // The port has heard what the box asks for.
    void programHeard() { program = -1; }
    // A pattern became the line's (a row of the song, a pattern waiting for the wrap): a line
    // that reads something of it afresh hides this with its own.
    void patternMadeCurrent() {}

    // The channel a release of the remembered notes goes out on: theirs, or, before the line
    // started any, the one the box shows (a box that holds no number fails).
    int16_t releaseChannel(const std::string& box) const {
        return channel > 0 ? channel : num::toInt16(box);
    }
    bool barComplete(int length = kSteps) const { return step >= length; }
    // The step that plays now, 0 to length - 1: at the wrap (after the pattern's last step)
    // the counter goes back to 0 first, and a step 0 begins a pass. A negative counter fails
    // before anything changes.
    int takeStep(int length = kSteps) {
        if (step < 0) throw err::subscript();
        if (step >= length) step = 0;
        if (step == 0) ++pass;
        return step;
    }
    // Given the pattern's length, a counter past its last step stands at 16, the bar
    // complete, so that any pattern made current before the next step begins at its step 0.
    void advance(int length = 0) {
        ++step;
        if (length > 0 && step >= length) step = kSteps;
    }
};

// The percussion line.
struct DrumModel : LineModel {
    DrumModel() : LineModel(kPercussionTrack) {}
    BancoPerc bank{};
    // The rows, top to bottom, whose mute box is set: they play as if their cells were off,
    // in every pattern.
    std::array<bool, kDrumRows> mutedRows{};
    const PatronPerc& shown() const { return bank.at(static_cast<size_t>(pattern)); }
    // The notes its steps may have left sounding, which a stop ends: every drum's.
    std::span<const int16_t> keysLeft() const { return music::kDrumNotes; }
};

// A line that plays pitches on a channel of its choice: what its octave and channel boxes
// say. The steps read them as numbers; a box that holds none keeps the line from sounding.
struct PitchedLineModel : LineModel {
    using LineModel::LineModel;
    std::string octaveBox;
    std::string channelBox;
};

// The bass line, with the note it started last, which its next step ends.
struct BassModel : PitchedLineModel {
    BassModel() : PitchedLineModel(kBassTrack) {}
    BancoBajo1 bank{};
    int16_t last = 0;
    const Patron_bajo1& shown() const { return bank.at(static_cast<size_t>(pattern)); }
    // The notes its steps may have left sounding, which a stop ends: the last one.
    std::span<const int16_t> keysLeft() const { return {&last, 1}; }
};

// The chord line, with the notes its last sounding step may have started, which the next
// sounding step ends.
struct ChordModel : PitchedLineModel {
    ChordModel() : PitchedLineModel(kChordTrack) {}
    BancoBajo2 bank{};
    std::array<int16_t, 5> last{};
    // The steps whose chord-type box holds no type 0 to 255 (the musician may be half-way
    // through typing): such a step stops where it reads the type, and plays again at the next
    // tick. The record keeps the last type the box held.
    std::array<bool, 16> typeUnreadable{};
    // What the chord-type boxes say, step by step.
    std::array<std::string, 16> typeBoxes;
    const Patron_bajo2& shown() const { return bank.at(static_cast<size_t>(pattern)); }
    // The notes its steps may have left sounding, which a stop ends: every one the last
    // chord may have started.
    std::span<const int16_t> keysLeft() const { return last; }
    // A pattern made current loads its chord types afresh: each box holds its record's type.
    void patternMadeCurrent() { typeUnreadable = {}; }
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
