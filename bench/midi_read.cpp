#include "bench/midi_read.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bench {

MidiFileRead readMidiFile(const std::vector<uint8_t>& b) {
    MidiFileRead r;
    size_t at = 0;
    auto byte = [&]() -> int { return at < b.size() ? b[at++] : -1; };
    auto be = [&](int n) {
        int64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | std::max(byte(), 0);
        return v;
    };
    auto varlen = [&] {
        int64_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = byte();
            if (c < 0) break;
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) break;
        }
        return v;
    };
    auto tag = [&](const char* name) {
        const bool ok = at + 4 <= b.size() && std::equal(name, name + 4, b.begin() + long(at));
        at += 4;
        return ok;
    };
    if (!tag("MThd") || be(4) != 6) {
        r.error = "no header chunk";
        return r;
    }
    be(2);
    const int64_t tracks = be(2);
    r.ticksPerQuarter = static_cast<int>(be(2));
    if (r.ticksPerQuarter <= 0 || r.ticksPerQuarter & 0x8000) {
        r.error = "no ticks to the quarter note";
        return r;
    }
    for (int64_t t = 0; t < tracks; ++t) {
        if (!tag("MTrk")) {
            r.error = "track " + std::to_string(t + 1) + " is missing";
            return r;
        }
        const auto length = static_cast<size_t>(be(4));
        const size_t end = at + length;
        if (end > b.size()) {
            r.error = "track " + std::to_string(t + 1) + " runs past the end";
            return r;
        }
        int64_t tick = 0;
        int status = 0;
        while (at < end) {
            tick += varlen();
            int c = byte();
            if (c >= 0x80) {
                // A meta event or sysex between two channel messages leaves the running status to
                // the second, as common readers take it.
                if (c < 0xF0) status = c;
                if (c == 0xFF) {
                    const int type = byte();
                    const auto size = static_cast<size_t>(varlen());
                    if (type == 0x51 && size == 3)
                        r.tempos[tick] = be(3);
                    else
                        at += size;
                    if (type == 0x2F) break;
                    continue;
                }
                if (c == 0xF0 || c == 0xF7) {
                    at += static_cast<size_t>(varlen());
                    continue;
                }
                c = byte();
            }
            const int kind = status & 0xF0;
            const int data2 = kind == 0xC0 || kind == 0xD0 ? 0 : byte();
            if (kind == 0x90 && data2 > 0) r.notes[{status & 0x0F, c}].push_back(tick);
        }
        at = end;
    }
    return r;
}

double MidiFileRead::frameOf(int64_t tick, double rate, bool asPlayed) const {
    std::map<int64_t, int64_t> map = tempos;
    map.emplace(0, 500'000);
    double frames = 0;
    for (auto it = map.begin(); it != map.end() && it->first < tick; ++it) {
        const auto next = std::next(it);
        const int64_t until = next == map.end() ? tick : std::min(tick, next->first);
        const auto us = static_cast<double>(it->second);
        const double quarter = asPlayed ? 60e6 / std::round(60e6 / us) : us;
        frames += static_cast<double>(until - it->first) * quarter / ticksPerQuarter * rate / 1e6;
    }
    return frames;
}

}  // namespace bench
