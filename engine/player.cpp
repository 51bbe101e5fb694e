#include "engine/player.h"

#include <algorithm>
#include <cmath>

#include "model/conditions.h"
#include "model/errors.h"
#include "model/midi.h"
#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

// The file keeps a sixteenth as 120 ticks.
constexpr int kStepTicks = 120;

int16_t accented(uint8_t accent) {
    return accent == 1 ? midi::kAccented : midi::kUnaccented;
}

// The time of the tied steps before it goes to the line's next event.
void takeHeld(LineModel& line) {
    line.delta += line.heldDelta;
    line.heldDelta = 0;
}

// The event about to be sent lies line.at sixteenths after the clock step's onset: the file
// ticks from the line's last event go into its delta. An event placed before the last one
// written (which the steps avoid) is written with it.
void place(LineModel& line) {
    const auto ticks = static_cast<int32_t>(std::lround(line.at * kStepTicks));
    if (ticks <= line.placed) return;
    line.delta += ticks - line.placed;
    line.placed = ticks;
}

void send(LineModel& line, StepSink& out, int16_t key, int16_t velocity, int16_t channel,
          int32_t length) {
    takeHeld(line);
    place(line);
    out.note(line, key, velocity, channel, length);
    line.delta = 0;
}

// A new clock step: the delta the clock gave counts from the place of the clock step before,
// where the line's last event may have lain later.
void newClockStep(LineModel& line) {
    line.at = 0;
    if (line.placed == 0) return;
    line.delta -= line.placed;
    line.placed = 0;
    if (line.delta < 0) {
        line.placed = -line.delta;
        line.delta = 0;
    }
}

// A tied step of a line with notes on: it sends nothing, and its time waits for the line's
// next event. A muted step is muted whatever its tie box says, and a silenced line holds
// nothing: its releases go out as on any step.
bool holds(LineModel& line, uint8_t tie, uint8_t mute) {
    if (tie != 1 || mute == 1 || !line.sounding || line.silenced) return false;
    line.heldDelta += line.delta;
    line.delta = 0;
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

// ---- Where the steps lie ------------------------------------------------------------------

template <class P>
int lengthOf(const P& pattern) {
    return std::clamp<int>(pattern.Pasos, 1, kSteps);
}
// A step's nudge as a share of its span, -0.5 to 0.5.
double nudge(const Variaciones& v, int step) {
    return std::clamp<int>(v.Desplazamiento[static_cast<size_t>(step)], -kMaxNudge, kMaxNudge) /
           100.0;
}
int repeats(const Variaciones& v, int step) {
    return std::clamp<int>(v.Repeticiones[static_cast<size_t>(step)], 1, kMaxRepeats);
}
int following(int step, int length) {
    return step + 1 >= length ? 0 : step + 1;
}
// Whether a pattern waits for the wrap and the line's counter stands there.
bool wrapWaits(const LineModel& line, int length) {
    return line.atWrap > 0 && line.barComplete(length);
}
// While a step is played ahead, the line is silenced as its next clock step will be.
class QuietAhead {
  public:
    explicit QuietAhead(LineModel& line) : line_(line), was_(line.silenced) {
        if (line.quietAhead >= 0) line.silenced = line.quietAhead == 1;
    }
    ~QuietAhead() { line_.silenced = was_; }
    QuietAhead(const QuietAhead&) = delete;
    QuietAhead& operator=(const QuietAhead&) = delete;

  private:
    LineModel& line_;
    bool was_;
};

// The record the line's next clock step plays from.
template <class M>
const auto& aheadRecord(const M& line) {
    return line.ahead > 0 ? line.bank.at(static_cast<size_t>(line.ahead)) : line.shown();
}
// At the wrap, the pattern waiting for it becomes the line's; true when it did.
template <class M>
bool wrapTo(M& line) {
    if (!wrapWaits(line, lengthOf(line.shown()))) return false;
    line.pattern = line.atWrap;
    line.atWrap = 0;
    line.length = static_cast<int16_t>(lengthOf(line.shown()));
    line.patternMadeCurrent();
    return true;
}
// Whether a step sounds in pass `pass`: its condition, then its chance, drawn only when it is
// below certain.
bool sounds(LineModel& line, const Variaciones& v, int step, int64_t pass) {
    const auto i = static_cast<size_t>(step);
    if (!cond::holds(v.Condicion[i], pass)) return false;
    return v.Probabilidad[i] >= kSureChance || line.drawPercent() < v.Probabilidad[i];
}

// The line's steps within the clock step now playing, in sixteenths after its onset: one for a
// straight line, one or two for a triplet line, which keeps its own grid (the clock step's
// swing taken back).
struct Steps {
    int count = 0;
    std::array<double, 2> place{};
    double span = 1;
    // Where the line's step after them lies, and whether it lies at the place of the next
    // clock step (a step moved earlier than that is played with this clock step).
    double next = 1;
    bool nextAhead = false;
};

// A line's step lasts this many thirds of a sixteenth.
int strideOf(bool triplet) {
    return triplet ? 2 : 3;
}

}  // namespace

LineGrid lineGrid(const LineModel& line, bool triplet) {
    // A triplet line keeps its own grid, the clock step's swing taken back; a straight line's
    // next step is the clock's next, swung as the clock swings it.
    const double late = line.swung / 2;
    return {strideOf(triplet) / 3.0, (triplet ? line.thirds / 3.0 : line.swungNext / 2) - late};
}

namespace {

Steps stepsNow(LineModel& line, bool triplet) {
    Steps g;
    const double late = line.swung / 2;
    const int stride = strideOf(triplet);
    int t = triplet ? line.thirds : 0;
    g.span = lineGrid(line, triplet).span;
    while (t < 3) {
        g.place[static_cast<size_t>(g.count++)] = std::max(0.0, t / 3.0 - (triplet ? late : 0));
        t += stride;
    }
    t -= 3;
    line.thirds = static_cast<int16_t>(t);
    g.nextAhead = t == 0;
    g.next = 1 + lineGrid(line, triplet).next;
    return g;
}

// The times a step strikes at, from `t` evenly within its span, none at or past `limit` (where
// the step after it begins).
template <class F>
void strikes(double t, double span, int count, double limit, F&& strike) {
    for (int k = 0; k < count; ++k) {
        const double at = t + k * span / count;
        if (k > 0 && at >= limit) break;
        strike(k, at);
    }
}

// ---- The bass line --------------------------------------------------------------------------

// Step i of the record, its first strike at `t`.
void soundBass(BassModel& line, StepSink& out, int32_t length, const Patron_bajo1& rec, int s,
               double t, double span, double limit) {
    const auto i = static_cast<size_t>(s);
    line.at = t;
    if (holds(line, rec.Ligado[i], rec.Mudo[i])) return;
    // A tied step with nothing on to hold rests, as a muted one does.
    bool rests = rec.Mudo[i] == 1 || rec.Ligado[i] == 1;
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
    if (!rests && !line.silenced) rests = !sounds(line, rec.Var, s, line.pass);
    if (rests || line.silenced) return;
    const int16_t n = pitch(line, rec.Nota[i]);
    const int16_t velocity = accented(rec.Acento[i]);
    strikes(t, span, repeats(rec.Var, s), limit, [&](int k, double at) {
        line.at = at;
        if (k > 0) send(line, out, n, 0, channel, length);
        send(line, out, n, velocity, channel, length);
    });
    line.last = n;
    line.channel = channel;
    line.sounding = true;
}

// ---- The chord line -------------------------------------------------------------------------

void soundChord(ChordModel& line, StepSink& out, int32_t length, const Patron_bajo2& rec, int s,
                bool wrap, double t, double span, double limit) {
    const auto i = static_cast<size_t>(s);
    line.at = t;
    if (holds(line, rec.Ligado[i], rec.Mudo[i])) return;
    if (line.program >= 0) sendProgram(line, out, num::toInt16(line.channelBox));
    // On the channel the chord started on, whatever the box says by now.
    auto release = [&](int16_t note) {
        send(line, out, note, 0, line.releaseChannel(line.channelBox), length);
    };
    bool plays = rec.Mudo[i] != 1 && (rec.Ligado[i] != 1 || line.silenced);
    // A step its condition or chance leaves out plays as a muted one.
    if (plays && !line.silenced && !sounds(line, rec.Var, s, line.pass)) plays = false;
    if (plays) {
        for (int16_t note : line.last)
            release(note);
        line.sounding = false;
        if (line.silenced) return;
        const int16_t root = pitch(line, rec.Nota[i]);
        if (line.typeUnreadable[i]) throw err::typeMismatch();
        const int16_t channel = channelOf(line.channelBox);
        const int16_t velocity = accented(rec.Acento[i]);
        strikes(t, span, repeats(rec.Var, s), limit, [&](int k, double at) {
            line.at = at;
            if (k > 0) playChord(line, out, root, rec.Acorde[i], 0, channel, length);
            playChord(line, out, root, rec.Acorde[i], velocity, channel, length);
        });
        line.remember(root);
        line.channel = channel;
        line.sounding = true;
    } else if (!wrap) {
        // The chord goes on sounding through a muted step, less its lowest note.
        release(line.lowest());
    }
}

// ---- What the pitched lines share ----------------------------------------------------------
//
// `sound(rec, s, wrap, t, span, limit)` sounds step s of the record `rec`, its first strike at
// t and its repeats before `limit`; `wrap` when the counter stood past the pattern's last step.

// The line's next step, moved earlier than the next clock step's place, sounds now.
template <class M, class Sound>
void pitchedAhead(M& line, const Steps& g, Sound& sound) {
    const QuietAhead quiet(line);
    // At the wrap the step after is the waiting pattern's: it comes in now only when that
    // step moves earlier.
    if (wrapWaits(line, lengthOf(line.shown()))) {
        if (nudge(line.bank.at(static_cast<size_t>(line.atWrap)).Var, 0) >= 0) return;
        wrapTo(line);
    }
    if (line.ahead < 0) return;
    const auto& rec = aheadRecord(line);
    const int len = lengthOf(rec);
    const int next = line.step >= len ? 0 : line.step;
    const double n = nudge(rec.Var, next);
    if (n >= 0) return;
    const int16_t step = line.step;
    const int32_t pass = line.pass;
    try {
        const bool wrap = line.barComplete(len);
        const int s = line.takeStep(len);
        const double limit =
            g.next + g.span + std::min(0.0, nudge(rec.Var, following(s, len))) * g.span;
        sound(rec, s, wrap, g.next + n * g.span, g.span, limit);
    } catch (...) {
        line.step = step;
        line.pass = pass;
        throw;
    }
    line.early = 1;
}

// One clock step of a pitched line: each of its steps that lie within it, then its next one
// when that moves earlier than the next clock step's place.
template <class M, class Sound>
int pitchedStep(M& line, Sound sound) {
    newClockStep(line);
    const Steps g = stepsNow(line, line.shown().Tresillo);
    line.length = static_cast<int16_t>(lengthOf(line.shown()));
    int first = -1;
    for (int j = 0; j < g.count; ++j) {
        if ((line.early & 1) == 0) wrapTo(line);
        const auto& rec = line.shown();
        const double at = g.place[static_cast<size_t>(j)];
        const double next = j + 1 < g.count ? g.place[static_cast<size_t>(j) + 1] : g.next;
        int s = 0;
        if ((line.early & 1) != 0) {
            // It sounded with the clock step before; its time waits for the line's next
            // event, as a tied step's does.
            line.early = 0;
            line.heldDelta += line.delta;
            line.delta = 0;
            s = line.step;
        } else {
            const int len = lengthOf(rec);
            const bool wrap = line.barComplete(len);
            s = line.takeStep(len);
            const double limit = next + std::min(0.0, nudge(rec.Var, following(s, len))) * g.span;
            sound(rec, s, wrap, std::max(0.0, at + nudge(rec.Var, s) * g.span), g.span, limit);
        }
        line.advance(lengthOf(rec));
        if (first < 0) first = s;
    }
    if (g.nextAhead) pitchedAhead(line, g, sound);
    line.at = 0;
    return first;
}

// ---- The percussion line --------------------------------------------------------------------

// The drum notes of one clock step, put in time order before they are sent (the rows' nudges
// differ); notes at one time keep the order of the rows.
class DrumEvents {
  public:
    void add(double at, int16_t key, int16_t velocity) {
        if (count_ == events_.size()) return;
        size_t k = count_++;
        while (k > 0 && events_[k - 1].at > at) {
            events_[k] = events_[k - 1];
            --k;
        }
        events_[k] = Event{at, key, velocity};
    }
    bool empty() const { return count_ == 0; }
    void send(DrumModel& line, StepSink& out, int32_t length) const {
        for (size_t k = 0; k < count_; ++k) {
            line.at = events_[k].at;
            tamborel::send(line, out, events_[k].key, events_[k].velocity, midi::kDrumChannel,
                           length);
        }
    }

  private:
    struct Event {
        double at;
        int16_t key;
        int16_t velocity;
    };
    // Two steps of eleven rows of four strikes, and the rows of the step after them.
    std::array<Event, 3 * kDrumRows * kMaxRepeats> events_{};
    size_t count_ = 0;
};

bool cellSet(const DrumModel& line, const PatronPerc& rec, size_t row, int s) {
    return rec.celda[row][static_cast<size_t>(s)] == 1 && !line.silenced &&
           !line.mutedRows[row - 1];
}

void strikeCell(DrumEvents& ev, const PatronPerc& rec, size_t row, int s, int len, double t,
                double span, double next) {
    const Variaciones& v = rec.Var[row];
    const double limit = next + std::min(0.0, nudge(v, following(s, len))) * span;
    const int16_t key = music::kDrumNotes[row - 1];
    const int16_t velocity = rec.velocidad[row][static_cast<size_t>(s)];
    strikes(t, span, repeats(v, s), limit, [&](int, double at) { ev.add(at, key, velocity); });
}

int drumStep(DrumModel& line, const PatronPerc& rec, DrumEvents& ev, double at, double span,
             double next) {
    const int len = lengthOf(rec);
    const uint16_t early = line.early;
    const uint16_t on = line.earlyOn;
    line.early = line.earlyOn = 0;
    // A step whose early cells were decided with the clock step before was taken then.
    const int s = early != 0 ? line.step : line.takeStep(len);
    for (size_t row = 1; row <= kDrumRows; ++row) {
        const int16_t key = music::kDrumNotes[row - 1];
        const auto bit = static_cast<uint16_t>(1u << row);
        if ((early & bit) != 0) {
            if ((on & bit) == 0) ev.add(at, key, midi::kSilent);
            continue;
        }
        // A cell that is off, or that its condition or chance leaves out, ends the row's note.
        if (!cellSet(line, rec, row, s) || !sounds(line, rec.Var[row], s, line.pass)) {
            ev.add(at, key, midi::kSilent);
            continue;
        }
        strikeCell(ev, rec, row, s, len, std::max(0.0, at + nudge(rec.Var[row], s) * span), span,
                   next);
    }
    line.advance(len);
    return s;
}

void drumAhead(DrumModel& line, DrumEvents& ev, const Steps& g) {
    const QuietAhead quiet(line);
    // At the wrap the step after is the waiting pattern's: it comes in now only when any of
    // its cells moves earlier.
    if (wrapWaits(line, lengthOf(line.shown()))) {
        const PatronPerc& waiting = line.bank.at(static_cast<size_t>(line.atWrap));
        bool moves = false;
        for (size_t row = 1; row <= kDrumRows; ++row)
            moves = moves || (nudge(waiting.Var[row], 0) < 0 && cellSet(line, waiting, row, 0));
        if (!moves) return;
        wrapTo(line);
    }
    if (line.ahead < 0) return;
    const PatronPerc& rec = aheadRecord(line);
    const int len = lengthOf(rec);
    const int s = line.step >= len ? 0 : line.step;
    const int64_t pass = s == 0 ? int64_t{line.pass} + 1 : line.pass;
    uint16_t early = 0;
    uint16_t on = 0;
    for (size_t row = 1; row <= kDrumRows; ++row) {
        const double n = nudge(rec.Var[row], s);
        if (n >= 0 || !cellSet(line, rec, row, s)) continue;
        const auto bit = static_cast<uint16_t>(1u << row);
        early |= bit;
        if (!sounds(line, rec.Var[row], s, pass)) continue;
        on |= bit;
        strikeCell(ev, rec, row, s, len, g.next + n * g.span, g.span, g.next + g.span);
    }
    if (early == 0) return;
    line.takeStep(len);
    line.early = early;
    line.earlyOn = on;
}

}  // namespace

int playBassStep(BassModel& line, StepSink& out, int32_t length) {
    return pitchedStep(
        line, [&](const Patron_bajo1& rec, int s, bool, double t, double span, double limit) {
            soundBass(line, out, length, rec, s, t, span, limit);
        });
}

void playChord(LineModel& line, StepSink& out, int16_t root, uint8_t type, int16_t velocity,
               int16_t channel, int32_t length) {
    for (int d : music::chordOffsets(type))
        send(line, out, num::toInt16(static_cast<double>(root) + d), velocity, channel, length);
}

int playChordStep(ChordModel& line, StepSink& out, int32_t length) {
    return pitchedStep(
        line, [&](const Patron_bajo2& rec, int s, bool wrap, double t, double span, double limit) {
            soundChord(line, out, length, rec, s, wrap, t, span, limit);
        });
}

int playDrumStep(DrumModel& line, StepSink& out, int32_t length) {
    newClockStep(line);
    // A note the port refuses fails the step before its counter moves on.
    const auto step = line.step;
    const auto pass = line.pass;
    const auto thirds = line.thirds;
    const auto draws = line.draws;
    const auto pattern = line.pattern;
    const auto atWrap = line.atWrap;
    const Steps g = stepsNow(line, line.shown().Tresillo);
    line.length = static_cast<int16_t>(lengthOf(line.shown()));
    sendProgram(line, out, midi::kDrumChannel);
    DrumEvents ev;
    int first = -1;
    for (int j = 0; j < g.count; ++j) {
        if (line.early == 0) wrapTo(line);
        const double next = j + 1 < g.count ? g.place[static_cast<size_t>(j) + 1] : g.next;
        const int s =
            drumStep(line, line.shown(), ev, g.place[static_cast<size_t>(j)], g.span, next);
        if (first < 0) first = s;
    }
    if (g.nextAhead) drumAhead(line, ev, g);
    if (ev.empty()) {
        line.heldDelta += line.delta;
        line.delta = 0;
    }
    try {
        ev.send(line, out, length);
    } catch (...) {
        line.step = step;
        line.pass = pass;
        line.thirds = thirds;
        line.draws = draws;
        line.pattern = pattern;
        line.atWrap = atWrap;
        line.early = line.earlyOn = 0;
        throw;
    }
    line.at = 0;
    return first;
}

void skipSteps(LineModel& line, int length, bool triplet) {
    newClockStep(line);
    const Steps g = stepsNow(line, triplet);
    line.early = line.earlyOn = 0;
    for (int j = 0; j < g.count; ++j) {
        line.takeStep(std::clamp(length, 1, kSteps));
        line.advance(std::clamp(length, 1, kSteps));
    }
}

}  // namespace tamborel
