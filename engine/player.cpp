#include "engine/player.h"

#include "model/errors.h"
#include "model/midi.h"
#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

int16_t accented(uint8_t accent) {
    return accent == 1 ? midi::kAccented : midi::kUnaccented;
}

// The time of the tied steps before it goes to the line's next event.
void takeHeld(LineModel& line) {
    line.delta += line.heldDelta;
    line.heldDelta = 0;
}

void send(LineModel& line, StepSink& out, int16_t key, int16_t velocity, int16_t channel,
          int32_t length) {
    takeHeld(line);
    out.note(line, key, velocity, channel, length);
    line.delta = 0;
}

// A tied step of a line with notes on: it sends nothing, and its time waits for the line's
// next event. A muted step is muted whatever its tie box says, and a silenced line holds
// nothing: its releases go out as on any step.
bool holds(LineModel& line, uint8_t tie, uint8_t mute) {
    if (tie != 1 || mute == 1 || !line.sounding || line.silenced) return false;
    line.heldDelta += line.delta;
    line.delta = 0;
    line.advance();
    return true;
}

// The program the line's box asks for that the port has not heard yet, on channel 1 to 16.
void sendProgram(LineModel& line, StepSink& out, int16_t channel) {
    if (line.program < 0 || channel < 1 || channel > 16) return;
    takeHeld(line);
    if (!out.program(line, line.program, channel)) return;
    line.programHeard();
    line.delta = 0;
}

// The channel a line's box names, 1 to 16; a box that names none fails, as one that holds no
// number does (a number past 16 would turn the note into another kind of message).
int16_t channelOf(const std::string& box) {
    const int16_t channel = num::toInt16(box);
    if (channel < 1 || channel > 16) throw err::invalidValue();
    return channel;
}

int16_t pitch(const PitchedLineModel& line, uint8_t semitones) {
    return num::toInt16(12.0 * num::value(line.octaveBox) + semitones);
}

}  // namespace

int playBassStep(BassModel& line, StepSink& out, int32_t length) {
    const int s = line.takeStep();
    const Patron_bajo1& rec = line.shown();
    const auto i = static_cast<size_t>(s);
    if (holds(line, rec.Ligado[i], rec.Mudo[i])) return s;
    // A tied step with nothing on to hold rests, as a muted one does.
    const bool rests = rec.Mudo[i] == 1 || rec.Ligado[i] == 1;
    // Every step ends the last note, muted or not, on the channel it started on: a channel
    // box changed or left unreadable meanwhile leaves no note on.
    auto release = [&] {
        send(line, out, line.last, 0, line.releaseChannel(line.channelBox), length);
    };
    int16_t channel = 0;
    try {
        channel = channelOf(line.channelBox);
    } catch (...) {
        release();
        line.sounding = false;
        throw;
    }
    sendProgram(line, out, channel);
    release();
    line.sounding = false;
    if (!rests && !line.silenced) {
        const int16_t n = pitch(line, rec.Nota[i]);
        send(line, out, n, accented(rec.Acento[i]), channel, length);
        line.last = n;
        line.channel = channel;
        line.sounding = true;
    }
    line.advance();
    return s;
}

void playChord(LineModel& line, StepSink& out, int16_t root, uint8_t type, int16_t velocity,
               int16_t channel, int32_t length) {
    for (int d : music::chordOffsets(type))
        send(line, out, num::toInt16(static_cast<double>(root) + d), velocity, channel, length);
}

int playChordStep(ChordModel& line, StepSink& out, int32_t length) {
    const bool wrap = line.barComplete();
    const int s = line.takeStep();
    const Patron_bajo2& rec = line.shown();
    const auto i = static_cast<size_t>(s);
    if (holds(line, rec.Ligado[i], rec.Mudo[i])) return s;
    if (line.program >= 0) sendProgram(line, out, num::toInt16(line.channelBox));
    // On the channel the chord started on, whatever the box says by now.
    auto release = [&](int16_t note) {
        send(line, out, note, 0, line.releaseChannel(line.channelBox), length);
    };
    if (rec.Mudo[i] != 1 && (rec.Ligado[i] != 1 || line.silenced)) {
        for (int16_t note : line.last)
            release(note);
        line.sounding = false;
        if (line.silenced) {
            line.advance();
            return s;
        }
        const int16_t root = pitch(line, rec.Nota[i]);
        if (line.typeUnreadable[i]) throw err::typeMismatch();
        const int16_t channel = channelOf(line.channelBox);
        playChord(line, out, root, rec.Acorde[i], accented(rec.Acento[i]), channel, length);
        line.remember(root);
        line.channel = channel;
        line.sounding = true;
    } else if (!wrap) {
        // The chord goes on sounding through a muted step, less its lowest note.
        release(line.lowest());
    }
    line.advance();
    return s;
}

std::array<bool, 3> linesSounding(const std::array<bool, 3>& mute,
                                  const std::array<bool, 3>& solo) {
    const bool anySolo = solo[0] || solo[1] || solo[2];
    std::array<bool, 3> sounding{};
    for (size_t k = 0; k < 3; ++k)
        sounding[k] = !mute[k] && (!anySolo || solo[k]);
    return sounding;
}

int playDrumStep(DrumModel& line, StepSink& out, int32_t length) {
    const int s = line.takeStep();
    const PatronPerc& rec = line.shown();
    sendProgram(line, out, midi::kDrumChannel);
    const auto i = static_cast<size_t>(s);
    for (size_t row = 1; row <= kDrumRows; ++row)
        send(line, out, music::kDrumNotes[row - 1],
             rec.celda[row][i] == 1 && !line.silenced && !line.mutedRows[row - 1]
                 ? rec.velocidad[row][i]
                 : midi::kSilent,
             midi::kDrumChannel, length);
    line.advance();
    return s;
}

}  // namespace tamborel
