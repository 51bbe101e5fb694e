#include "engine/clock_follower.h"

#include <algorithm>
#include <cmath>

namespace tamborel {

namespace {
// The sample rates an audio server usually runs at: the rate told from a run's frames and
// times is taken as the nearest of them when it lies this close.
constexpr double kRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
constexpr double kRateNear = 0.005;
}  // namespace

void ClockFollower::reset() {
    kept_ = {};
    lastN_ = -1;
    windowFrom_ = pauseFrom_ = 0;
    guessNs_ = 0;
    nsLine_ = frameLine_ = {};
    rateFrom_.reset();
    running_ = awaitingClock_ = startOwed_ = early_ = false;
    runFirst_ = 0;
    runPosition_ = runPhase_ = 0;
    position_ = 0;
    startClock_ = 0;
    shown_ = 0;
}

void ClockFollower::take(const IncomingMidi& m) {
    if (m.size < 1) return;
    watch(m.ns);
    switch (m.bytes[0]) {
        case clockmsg::kClock:
            clock(m);
            break;
        case clockmsg::kStart:
            startRun(0, 0, m);
            break;
        case clockmsg::kContinue:
            if (!running_) startRun(position_, 0, m);
            break;
        case clockmsg::kStop:
            if (running_) {
                stopRun();
                Stopped();
            }
            break;
        case clockmsg::kSongPosition:
            // A master moves its place while stopped; one that plays is followed where it plays.
            if (m.size == 3 && !running_)
                position_ = (m.bytes[1] & 0x7F) | ((m.bytes[2] & 0x7F) << 7);
            break;
        default:
            break;
    }
}

double ClockFollower::interval() const {
    if (nsLine_.known) return nsLine_.b;
    if (guessNs_ > 0) return guessNs_;
    return 60e9 / (fallbackBpm_ * kPerQuarter);
}

void ClockFollower::watch(int64_t nowNs) {
    // With no clock yet, no tempo of the master's is known to wait by.
    if (!running_ || guessNs_ <= 0) return;
    const int64_t since = lastN_ >= 0 ? std::max(last().ns, runSince_) : runSince_;
    if (static_cast<double>(nowNs - since) <= interval() * kPerQuarter) return;
    stopRun();
    Lost();
}

void ClockFollower::startRun(int position, int phase, const IncomingMidi& m) {
    const int64_t ns = m.ns;
    running_ = true;
    runFirst_ = lastN_ + 1;
    runPosition_ = position;
    runPhase_ = phase;
    runSince_ = ns;
    position_ = position;
    // A master whose clock keeps running while it is stopped says where its next clock
    // lies, so the run's first step is placed on it ahead of time; otherwise the run waits
    // for its first clock.
    const bool live =
        lastN_ >= 0 && nsLine_.known && static_cast<double>(ns - last().ns) < 2 * nsLine_.b;
    awaitingClock_ = !live;
    // Heard on an audio server's frames, the run starts at once: the output then holds its
    // first step until the first clock says where it lies.
    early_ = !live && m.frame.has_value();
    startOwed_ = live || early_;
    if (startOwed_) Started(position);
}

void ClockFollower::stopRun() {
    const int64_t clocks = lastN_ - runFirst_ + 1 - runPhase_;
    // A Continue resumes at the sixteenth after the last one begun.
    if (clocks > 0) position_ = runPosition_ + static_cast<int>((clocks + 5) / clockmsg::kPerStep);
    running_ = awaitingClock_ = startOwed_ = early_ = false;
}

void ClockFollower::clock(const IncomingMidi& m) {
    Clock c;
    c.n = lastN_ + 1;
    c.ns = m.ns;
    if (m.frame) {
        c.framed = true;
        c.frame = static_cast<int64_t>(*m.frame);
        if (lastN_ >= 0 && last().framed)
            c.frame =
                last().frame + static_cast<int32_t>(*m.frame - static_cast<uint32_t>(last().frame));
    }
    if (lastN_ >= 0) {
        // A clock off the line beyond what rounding and jitter explain: the master changed
        // its tempo (or stopped its clock a while); the line starts again from the clock
        // before.
        const bool frames = c.framed && frameLine_.known && windowFramed();
        const Line& line = frames ? frameLine_ : nsLine_;
        if (line.known) {
            const double off =
                static_cast<double>(frames ? c.frame - last().frame : c.ns - last().ns) -
                (line.a + line.b);
            const double allowed =
                frames ? std::max(2.0, 0.01 * line.b) : std::max(3e5, 0.02 * line.b);
            // A clock a whole interval late or more follows a pause of the clock: the line
            // starts again from it alone, guessed at the master's last tempo meanwhile.
            if (off > line.b) {
                windowFrom_ = c.n;
                pauseFrom_ = c.n;
            } else if (std::abs(off) > allowed) {
                windowFrom_ = lastN_;
            }
        }
        if (!c.framed || !last().framed) rateFrom_.reset();
    }
    if (c.framed && !rateFrom_) rateFrom_ = c;
    kept_[static_cast<size_t>(c.n) % kKept] = c;
    lastN_ = c.n;
    refit();
    // The first clock of a run started early: its steps are placed from here on.
    if (running_ && awaitingClock_ && early_) awaitingClock_ = false;
    Moved();
    showTempo();
    if (running_ && awaitingClock_) {
        awaitingClock_ = false;
        startOwed_ = true;
        Started(runPosition_);
    }
}

const ClockFollower::Clock* ClockFollower::find(int64_t n) const {
    if (n < 0 || n > lastN_ || lastN_ - n >= static_cast<int64_t>(kKept)) return nullptr;
    const Clock& c = kept_[static_cast<size_t>(n) % kKept];
    return c.n == n ? &c : nullptr;
}

bool ClockFollower::windowFramed() const {
    const int64_t from = std::max(windowFrom_, lastN_ - (kPerQuarter - 1));
    for (int64_t n = from; n <= lastN_; ++n) {
        const Clock* c = find(n);
        if (!c || !c->framed) return false;
    }
    return lastN_ >= 0;
}

ClockFollower::Line ClockFollower::fit(bool frames) const {
    Line line;
    if (lastN_ < 0) return line;
    const int64_t from = std::max(windowFrom_, lastN_ - (kPerQuarter - 1));
    const Clock& end = last();
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int64_t i = from; i <= lastN_; ++i) {
        const Clock* c = find(i);
        if (!c) continue;
        const double x = static_cast<double>(i - lastN_);
        const double y = static_cast<double>(frames ? c->frame - end.frame : c->ns - end.ns);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    if (n < 2 || d <= 0) return line;
    line.b = (n * sxy - sx * sy) / d;
    line.a = (sy - line.b * sx) / n;
    line.known = line.b > 0;
    return line;
}

void ClockFollower::refit() {
    nsLine_ = fit(false);
    if (nsLine_.known) guessNs_ = nsLine_.b;
    frameLine_ = windowFramed() ? fit(true) : Line{};
}

int64_t ClockFollower::nsAt(int64_t n) const {
    if (const Clock* c = find(n)) return c->ns;
    if (lastN_ < 0) return 0;
    const double x = static_cast<double>(n - lastN_);
    if (nsLine_.known) return last().ns + std::llround(nsLine_.a + nsLine_.b * x);
    return last().ns + std::llround(x * interval());
}

std::optional<int64_t> ClockFollower::frameOfClock(int64_t n) const {
    if (const Clock* c = find(n)) {
        if (c->framed) return c->frame;
        return std::nullopt;
    }
    if (!frameLine_.known) return std::nullopt;
    return last().frame +
           std::llround(frameLine_.a + frameLine_.b * static_cast<double>(n - lastN_));
}

double ClockFollower::frameRate() const {
    if (!rateFrom_ || lastN_ < 0 || !last().framed) return 0;
    const double span = static_cast<double>(last().ns - rateFrom_->ns);
    if (span < 2e8) return 0;
    const double rate = static_cast<double>(last().frame - rateFrom_->frame) * 1e9 / span;
    for (double r : kRates)
        if (std::abs(rate - r) <= kRateNear * r) return r;
    return rate;
}

std::optional<double> ClockFollower::tempo() const {
    if (lastN_ < 1) return std::nullopt;
    // The last quarter note of clocks, whatever tempo changes lie in it.
    int64_t from = std::max<int64_t>(pauseFrom_, lastN_ - kPerQuarter);
    while (from < lastN_ && !find(from))
        ++from;
    const Clock* first = find(from);
    if (!first || from == lastN_) return std::nullopt;
    const double clocks = static_cast<double>(lastN_ - from);
    const double rate = frameRate();
    double seconds = static_cast<double>(last().ns - first->ns) / 1e9;
    if (rate > 0 && first->framed)
        seconds = static_cast<double>(last().frame - first->frame) / rate;
    if (seconds <= 0) return std::nullopt;
    return 60.0 * clocks / (seconds * kPerQuarter);
}

void ClockFollower::showTempo() {
    const std::optional<double> t = tempo();
    if (!t) return;
    if (shown_ != 0 && std::abs(*t - shown_) <= 0.6) return;
    const int now = static_cast<int>(std::lround(*t));
    if (now == shown_) return;
    shown_ = now;
    TempoShown(shown_);
}

bool ClockFollower::active() const {
    return running_ && (startOwed_ || (!awaitingClock_ && lastN_ >= runFirst_));
}

int64_t ClockFollower::begin(int64_t earliestNs) {
    const int64_t first = runFirst_ + runPhase_;
    if (startOwed_) {
        // The start the master asked for: on the run's first sixteenth, even when that clock
        // has come already (its step is then late by as much, the next one on time).
        startOwed_ = false;
        startClock_ = first;
        return nsAt(startClock_);
    }
    // A start of the program's own: on the master's next sixteenth it can still make.
    int64_t n = first;
    if (lastN_ + 1 > n)
        n += (lastN_ + 1 - n + clockmsg::kPerStep - 1) / clockmsg::kPerStep * clockmsg::kPerStep;
    for (int i = 0; i < 1000 && nsAt(n) < earliestNs; ++i)
        n += clockmsg::kPerStep;
    startClock_ = n;
    return nsAt(n);
}

int64_t ClockFollower::stepAt(int64_t k) const {
    return nsAt(clockOfStep(k));
}

void ClockFollower::end() {}

std::optional<int64_t> ClockFollower::frameAt(int64_t k) const {
    if (awaitingFirst()) return std::nullopt;
    return frameOfClock(clockOfStep(k));
}

}  // namespace tamborel
