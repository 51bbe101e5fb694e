#pragma once

#include <array>
#include <cstdint>

#include "model/line_model.h"

// One step of each line, over its model only: the line window's own playing, the desk's song
// and its recording all play a line through the same procedure, and so sound the same.
namespace tamborel {

// Where the lines' steps send what they play: the device output while a line plays alone, the
// song's output and its recording in the song.
class StepSink {
  public:
    virtual ~StepSink() = default;
    // A note that lasts `length` ms on channel 1 to 16; velocity 0 ends it. `line` is the line
    // that plays it: its track, and the delta the track still owes, which the step clears
    // after each of its events.
    virtual void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
                      int32_t length) = 0;
    // A program change, sent at once. False when the port did not take it: the line asks
    // again at its next step.
    virtual bool program(const LineModel& line, int16_t program, int16_t channel) = 0;
};

// Each step plays the step its line's counter names from the record of the pattern shown,
// advances the counter and returns the step it played (0 to 15), whose lamp the window lights
// (for a triplet line, the first of the clock step's).
// A negative counter fails before anything is sent.
//
// A tied step (its tie box set, not muted) of a line with notes on holds them: it sends
// nothing at all, and the next step that is not tied ends them. The notes held are whatever
// the line sounded last: at step 0 those of the bar before, in the song maybe another
// pattern's. A tied step with nothing on (after a muted bass step, after a stop) rests as a
// muted step does. A line the desk silences holds nothing.

// The bass line: the note started last always ends, on the channel it started on; then a
// step that is not muted sounds its pitch in the octave the box says, on the channel the box
// says. A program the box asks for goes out first, on that channel. A channel or octave box
// that holds no number fails the step where it is read (the last note has ended by then),
// leaving the counter where it was.
int playBassStep(BassModel& line, StepSink& out, int32_t length);

// The chord line: a step that is not muted ends every note the last chord may have started and
// sounds its chord; a muted step ends only the lowest of them, and a muted step 0 at the wrap
// sends nothing. A program the box asks for goes out first. A box that cannot be read fails
// the step where it is read, leaving the counter where it was.
int playChordStep(ChordModel& line, StepSink& out, int32_t length);

// The percussion line: the program the box asks for, then all eleven drum notes on channel
// 10, a cell that is off, or in a muted row, with velocity 0 (which ends the row's note).
int playDrumStep(DrumModel& line, StepSink& out, int32_t length);

// Which lines sound under the desk's Mudo and Solo boxes, one of each a line: a muted line
// never; while any line's Solo is set, only the lines with Solo set.
template <size_t N>
std::array<bool, N> linesSounding(const std::array<bool, N>& mute,
                                  const std::array<bool, N>& solo) {
    bool anySolo = false;
    for (bool s : solo)
        anySolo = anySolo || s;
    std::array<bool, N> sounding{};
    for (size_t k = 0; k < N; ++k)
        sounding[k] = !mute[k] && (!anySolo || solo[k]);
    return sounding;
}

// Each of the three is one clock step (a sixteenth) of its line. A pattern plays its first
// Pasos steps, then its counter goes back to 0 (a new pass), whatever the clock counts; a
// triplet pattern's steps last two thirds of a sixteenth, so that a clock step plays one or
// two of them, each at its place. Each event goes out at LineModel::at, the sixteenths after
// the clock step's onset where it lies (its triplet place, its nudge, its repeats), and the
// line's recorded delta follows. A step that its condition (counted in the line's passes)
// or its chance (drawn from the line's draws) leaves out plays as a muted step, a drum cell
// as one that is off. A step moved earlier than the next clock step's place sounds with the
// clock step before; its own then only moves the counter on (its lamp still lights on time).
// The repeats of a step end where the step after it begins.

// Where a line's steps lie once its clock step has played, in sixteenths: how long one lasts
// (one, or two thirds for a triplet line) and where the one that plays next lies after the
// point one sixteenth past the onset of the clock step that played (a triplet line's grid runs
// across the clock's; swing moves both). The player places the line's steps by it.
struct LineGrid {
    double span = 1;
    double next = 0;
};
LineGrid lineGrid(const LineModel& line, bool triplet);

// The clock step of a line that plays nothing (a line the song keeps silent): its counter
// moves on as its steps would have.
void skipSteps(LineModel& line, int length, bool triplet);

// A silenced line (LineModel::silenced) starts no note: the bass step still ends its last
// note, the chord step the notes its last chord may have started.

// The chord of type `type` on `root` (types past 5 sound nothing), each note on `channel`.
void playChord(LineModel& line, StepSink& out, int16_t root, uint8_t type, int16_t velocity,
               int16_t channel, int32_t length);

}  // namespace tamborel
