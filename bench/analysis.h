#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How the benchmark judges a played run: every message the program handed over for a step
// is looked for among the events a capture port received, in order, and its frame is
// compared with the ideal frame of its step (the frame of the first step plus the lengths
// of the steps before it, in exact integer arithmetic).
namespace bench {

using Bytes = std::array<uint8_t, 3>;

// A message handed over for a step, and where within the step it is due (a share of the
// step's length after the step's frame: a repeat, a nudge, a triplet's place).
struct Expected {
    int step = 0;
    Bytes bytes{};
    double within = 0;
};

// An event as a capture port received it.
struct Captured {
    int64_t frame = 0;
    Bytes bytes{};
};

// What the window logic handed over in one run: the messages of each step, in order, and
// each step's length (the time given with its timed messages) in microseconds.
struct SentRun {
    std::vector<Expected> messages;
    std::vector<int64_t> lengthUs;  // lengthUs[k]: from step k to step k + 1
    int steps() const { return static_cast<int>(lengthUs.size()); }
};

// The ideal frame of each step from step 0, at `rate` frames per second: the sum of the
// lengths before it, rounded to the nearest frame only at the end.
std::vector<int64_t> idealOffsets(const std::vector<int64_t>& lengthUs, int64_t rate);

struct Figures {
    int64_t events = 0;                 // messages of the measured steps that arrived
    int64_t p50 = 0, p99 = 0, max = 0;  // |error| in frames
    int64_t lost = 0, reordered = 0, doubled = 0;
    int64_t last = 0;  // signed error of the last measured step's last message to arrive
    // The measured steps with a message more than kOnFrame frames off, with their largest
    // |error|, in step order.
    struct LateStep {
        int step = 0;
        int64_t error = 0;
    };
    std::vector<LateStep> late;
};
// The most an event may be off its frame and still count as on it.
constexpr int64_t kOnFrame = 2;

// Judges the messages of steps 0 to measuredSteps - 1. Messages of later steps (handed over
// while the run was being stopped) may be missing without counting as lost; their
// arrivals are matched so that they do not count as doubled. The frame of step 0 is that of
// its first message to arrive.
//  - lost: a message that never arrived;
//  - reordered: a message that arrived after one handed over later than itself;
//  - doubled: an arrival that matches no message still owed.
// `ideal`, when given, is the frame of each step from step 0 in place of the one the
// lengths give. A message due within its step is due its share of the step's frames later;
// the messages are expected in the order of their frames (they are handed over in the order
// of their steps).
Figures judge(const SentRun& sent, int measuredSteps, const std::vector<Captured>& got,
              int64_t rate, const std::vector<int64_t>* ideal = nullptr);

// The ideal length of each step from the tempo alone, in microseconds: a sixteenth is a
// quarter of a beat, 15 000 000 / tempo us (125 000 at 120, 60 000 at 250). `tempoOf(k)`
// gives the tempo of step k.
template <typename F>
std::vector<int64_t> lengthsFromTempo(int steps, F&& tempoOf) {
    std::vector<int64_t> out;
    for (int k = 0; k < steps; ++k)
        out.push_back((15'000'000 * 2 + tempoOf(k)) / (2 * int64_t(tempoOf(k))));
    return out;
}

// The ideal frame of each step from step 0 from the tempo alone, exactly: step k of a run at
// a constant tempo lies k x 15 x rate / tempo frames after step 0 (5625 a step at 128 and
// 48 kHz), rounded to the nearest frame once. `tempoOf(k)` gives the tempo of step k.
template <typename F>
std::vector<int64_t> framesFromTempo(int steps, int64_t rate, F&& tempoOf) {
    std::vector<int64_t> out;
    long double base = 0;  // the frame where the tempo last changed, unrounded
    int since = 0;
    int tempo = steps > 0 ? tempoOf(0) : 120;
    auto span = [&](int k) {
        return static_cast<long double>(int64_t(k - since) * 15 * rate) / tempo;
    };
    for (int k = 0; k <= steps; ++k) {
        if (k > 0 && k < steps && tempoOf(k) != tempo) {
            base += span(k);
            since = k;
            tempo = tempoOf(k);
        }
        out.push_back(std::llround(base + span(k)));
    }
    return out;
}

// Messages sent to go out at once, looked for among the arrivals: each matches the first
// arrival of the same bytes, no earlier than `ahead` frames before its hand-over, that no
// message before it took. The hand-over is stamped with the server's clock as estimated at
// that moment, which runs ahead of the cycle that will deliver it when that cycle starts
// late: `ahead` allows for that (a period). Frames are the server's 32-bit frame clock,
// compared modulo 2^32; a latency below 0 counts as 0. The arrivals that matched are
// removed from `got`.
struct ImmediateFigures {
    int64_t sent = 0, arrived = 0, lost = 0;
    int64_t p50 = 0, p99 = 0, max = 0;  // hand-over to arrival, in frames
};
ImmediateFigures judgeImmediate(const std::vector<Captured>& sent, std::vector<Captured>& got,
                                int64_t ahead = 0);

// The notes still sounding at the end of a stream: note-ons not followed by a release of
// the same channel and key.
int64_t stillSounding(const std::vector<Captured>& got);

// Note onsets heard on a server's clock, one note expected every `stepFrames` frames:
// `found` holds each note's step and the frame where its sound began. The grid is laid
// where most onsets are (the median of onset - step x stepFrames), so that one late note does
// not move it. A note due inside a stretch the server never computed, or less than `lead`
// frames before one (its sound could not reach the threshold in time), could be heard
// nowhere near its frame: it is counted apart, not judged. `off` lists the judged notes
// more than `offLimit` frames off, with their signed error.
struct Span {
    int64_t from = 0, to = 0;  // [from, to)
};
struct OnsetFigures {
    int64_t events = 0, inGaps = 0;
    int64_t p50 = 0, p99 = 0, max = 0;  // |error| in frames
    struct Off {
        int step = 0;
        int64_t error = 0;
    };
    std::vector<Off> off;
};
OnsetFigures judgeOnsets(const std::vector<std::pair<int, int64_t>>& found, int64_t stepFrames,
                         const std::vector<Span>& gaps, int64_t lead, int64_t offLimit);

// Where a note's sound begins in audio[from, to): the first sample above a quarter of the
// loudest one of that stretch, or -1 when that stretch holds nothing as loud as half of
// `loudest` (no note there, only what is left of an earlier one). A threshold of the
// stretch's own level, not a fixed one: after cycles the server skipped, what sounded on
// before them dies away that much later, and a fixed threshold low enough for the attack
// could be crossed by that tail well before the note.
int64_t noteOnset(const std::vector<float>& audio, int64_t from, int64_t to, float loudest);

// The p-th percentile (0 to 100) of the values, by the nearest-rank rule; 0 when empty.
int64_t percentile(std::vector<int64_t> values, double p);

}  // namespace bench
