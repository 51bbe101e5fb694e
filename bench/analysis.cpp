#include "bench/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>

namespace bench {

std::vector<int64_t> idealOffsets(const std::vector<int64_t>& lengthUs, int64_t rate) {
    std::vector<int64_t> out;
    out.reserve(lengthUs.size() + 1);
    // Microseconds times frames per second, summed exactly (an hour at 48 kHz is 1.7e14,
    // far inside 64 bits); each step rounded on its own, nothing carried over.
    int64_t sum = 0;
    for (size_t k = 0;; ++k) {
        // Steps of 125000 us at 44100 frames per second end at 5512.5 and 11025 frames, stored as
        // 5513 and 11025: the half frame does not add up.
        out.push_back((sum * 2 + 1'000'000) / 2'000'000);  // nearest frame, halves up
        if (k == lengthUs.size()) break;
        sum += lengthUs[k] * rate;
    }
    return out;
}

ImmediateFigures judgeImmediate(const std::vector<Captured>& sent, std::vector<Captured>& got,
                                int64_t ahead) {
    ImmediateFigures f;
    std::vector<bool> taken(got.size(), false);
    std::vector<int64_t> latency;
    for (const Captured& m : sent) {
        ++f.sent;
        bool found = false;
        for (size_t i = 0; i < got.size() && !found; ++i) {
            if (taken[i] || got[i].bytes != m.bytes) continue;
            // The unsigned difference wraps and is then read as signed, so a message sent at
            // 4294967290 and received at 5 is 11 frames late, not billions early.
            const auto late = static_cast<int32_t>(static_cast<uint32_t>(got[i].frame) -
                                                   static_cast<uint32_t>(m.frame));
            if (late < -ahead) continue;
            taken[i] = found = true;
            latency.push_back(std::max<int64_t>(0, late));
        }
        if (found)
            ++f.arrived;
        else
            ++f.lost;
    }
    // What no message claimed keeps its arrival order, which judge depends on when it gets this
    // list next.
    std::vector<Captured> rest;
    for (size_t i = 0; i < got.size(); ++i)
        if (!taken[i]) rest.push_back(got[i]);
    got = std::move(rest);
    f.p50 = percentile(latency, 50);
    f.p99 = percentile(latency, 99);
    f.max = percentile(latency, 100);
    return f;
}

int64_t stillSounding(const std::vector<Captured>& got) {
    std::map<std::pair<int, int>, int64_t> sounding;
    for (const Captured& c : got) {
        const int kind = c.bytes[0] & 0xF0, channel = c.bytes[0] & 0x0F;
        // One release silences a key however many note-ons it had, and a note-on with velocity 0
        // is a release too.
        if (kind == 0x90 && c.bytes[2] > 0)
            ++sounding[{channel, c.bytes[1]}];
        else if (kind == 0x80 || kind == 0x90)
            sounding[{channel, c.bytes[1]}] = 0;
    }
    int64_t n = 0;
    for (auto [key, count] : sounding)
        n += count > 0;
    return n;
}

OnsetFigures judgeOnsets(const std::vector<std::pair<int, int64_t>>& found, int64_t stepFrames,
                         const std::vector<Span>& gaps, int64_t lead, int64_t offLimit) {
    OnsetFigures f;
    std::vector<int64_t> offsets;
    for (auto [k, at] : found)
        offsets.push_back(at - k * stepFrames);
    std::vector<int64_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the upper middle value: offsets 10, 11, 12 and 500 give 12, and the late
    // note shows as 488 off.
    const int64_t anchor = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    std::vector<int64_t> errors;
    for (size_t i = 0; i < found.size(); ++i) {
        const int64_t due = anchor + found[i].first * stepFrames;
        if (std::any_of(gaps.begin(), gaps.end(),
                        [&](const Span& g) { return due >= g.from - lead && due < g.to; })) {
            ++f.inGaps;
            continue;
        }
        const int64_t error = offsets[i] - anchor;
        errors.push_back(std::llabs(error));
        if (std::llabs(error) > offLimit) f.off.push_back({found[i].first, error});
    }
    f.events = static_cast<int64_t>(errors.size());
    f.p50 = percentile(errors, 50);
    f.p99 = percentile(errors, 99);
    f.max = percentile(errors, 100);
    return f;
}

int64_t noteOnset(const std::vector<float>& audio, int64_t from, int64_t to, float loudest) {
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>(static_cast<int64_t>(audio.size()), to);
    float top = 0;
    for (int64_t i = from; i < to; ++i)
        top = std::max(top, std::fabs(audio[static_cast<size_t>(i)]));
    if (top <= 0 || top < loudest / 2) return -1;
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(audio[static_cast<size_t>(i)]) > top / 4) return i;
    return -1;
}

int64_t percentile(std::vector<int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Of 10 values, p 50 takes the 5th smallest and p 99 the 10th (9.9 rounded up). p 0 gives rank
    // 0, which the clamp lifts so that rank - 1 cannot wrap.
    auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

Figures judge(const SentRun& sent, int measuredSteps, const std::vector<Captured>& got,
              int64_t rate, const std::vector<int64_t>* given) {
    const size_t n = sent.messages.size();
    std::vector<int64_t> frameOf(n, -1);
    std::vector<int64_t> ideal = given ? *given : idealOffsets(sent.lengthUs, rate);
    auto stepFrames = [&](int step) -> int64_t {
        if (ideal.size() < 2) return 0;
        size_t k = std::min<size_t>(static_cast<size_t>(step), ideal.size() - 2);
        return ideal[k + 1] - ideal[k];
    };
    // Where message i is due, from step 0.
    auto due = [&](const Expected& m) {
        return ideal[static_cast<size_t>(m.step)] +
               (m.within > 0 ? std::llround(m.within * double(stepFrames(m.step))) : 0);
    };
    std::vector<Expected> e = sent.messages;
    std::stable_sort(e.begin(), e.end(),
                     [&](const Expected& a, const Expected& b) { return due(a) < due(b); });

    Figures f;
    std::map<Bytes, std::deque<size_t>> skipped;  // passed over, not arrived yet
    std::deque<size_t> recent;                    // the last messages matched
    int64_t frame0 = -1;                          // where step 0 lies, once known
    size_t p = 0;
    auto match = [&](size_t i, const Captured& c) {
        frameOf[i] = c.frame;
        if (frame0 < 0) frame0 = c.frame - due(e[i]);
        recent.push_back(i);
        if (recent.size() > 64) recent.pop_front();
    };
    // No message arrives a whole step before its time: such an arrival is another one.
    auto plausible = [&](size_t i, const Captured& c) {
        return frame0 < 0 || c.frame > frame0 + due(e[i]) - stepFrames(e[i].step);
    };
    for (const Captured& c : got) {
        if (p < n && e[p].bytes == c.bytes && plausible(p, c)) {
            match(p++, c);
            continue;
        }
        // The same message again, close behind its first arrival.
        bool twice = std::any_of(recent.begin(), recent.end(), [&](size_t i) {
            return e[i].bytes == c.bytes && c.frame >= frameOf[i] &&
                   c.frame - frameOf[i] < stepFrames(e[i].step) / 2;
        });
        if (twice) {
            ++f.doubled;
            continue;
        }
        // A message passed over earlier comes after all.
        auto s = skipped.find(c.bytes);
        if (s != skipped.end() && !s->second.empty()) {
            size_t i = s->second.front();
            s->second.pop_front();
            match(i, c);
            if (e[i].step < measuredSteps) ++f.reordered;
            continue;
        }
        // Further on: the messages in between are missing, so far.
        size_t q = p;
        while (q < n && !(e[q].bytes == c.bytes && plausible(q, c)))
            ++q;
        if (q < n) {
            for (size_t i = p; i < q; ++i)
                skipped[e[i].bytes].push_back(i);
            match(q, c);
            p = q + 1;
            continue;
        }
        ++f.doubled;
    }

    std::vector<int64_t> errors;
    for (size_t i = 0; i < n; ++i) {
        if (e[i].step >= measuredSteps) continue;
        if (frameOf[i] < 0) {
            ++f.lost;
            continue;
        }
        const int64_t error = frameOf[i] - frame0 - due(e[i]);
        errors.push_back(std::llabs(error));
        f.last = error;
        if (std::llabs(error) <= kOnFrame) continue;
        if (f.late.empty() || f.late.back().step != e[i].step) f.late.push_back({e[i].step, 0});
        f.late.back().error = std::max<int64_t>(f.late.back().error, std::llabs(error));
    }
    f.events = static_cast<int64_t>(errors.size());
    f.p50 = percentile(errors, 50);
    f.p99 = percentile(errors, 99);
    f.max = errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end());
    return f;
}

}  // namespace bench
