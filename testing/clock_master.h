#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/midi_input.h"

// A master's MIDI beat clock, as the tests send it: where each of its clocks lies on a frame
// clock, for a tempo that may change at chosen clocks. Clock n lies on the exact place the
// tempos give it, rounded to the nearest frame, as a master that counts frames sends it.
namespace tamborel {

struct ClockMaster {
    double rate = 48000;
    // Clock 0's frame, and its time on the monotonic clock.
    int64_t first = 0;
    int64_t firstNs = 0;
    // From clock n on (the first entry from clock 0), this tempo.
    std::vector<std::pair<int64_t, double>> tempos{{0, 120}};

    long double exactFrame(int64_t n) const {
        long double at = first;
        for (size_t i = 0; i < tempos.size(); ++i) {
            const int64_t from = tempos[i].first;
            if (n <= from) break;
            const int64_t to = i + 1 < tempos.size() ? std::min(n, tempos[i + 1].first) : n;
            at += static_cast<long double>(to - from) * rate * 60.0L /
                  (static_cast<long double>(tempos[i].second) * 24.0L);
        }
        return at;
    }
    int64_t frameOf(int64_t n) const { return std::llround(exactFrame(n)); }
    int64_t nsOf(int64_t n) const {
        return firstNs + std::llround((exactFrame(n) - first) * 1e9L / rate);
    }
    // Clock n as the input hands it over, with its frame or, for an input that counts none,
    // its time alone.
    IncomingMidi clock(int64_t n, bool framed = true) const { return message(0xF8, n, framed); }
    // A one-byte message at clock n's place.
    IncomingMidi message(uint8_t status, int64_t n, bool framed = true) const {
        IncomingMidi m;
        m.bytes[0] = status;
        m.size = 1;
        m.ns = nsOf(n);
        if (framed) m.frame = static_cast<uint32_t>(frameOf(n));
        return m;
    }
};

}  // namespace tamborel
