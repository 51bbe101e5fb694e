#include "testing/recording_output.h"

#include <cmath>

#include "model/errors.h"

namespace tamborel {

std::string RecordingOutput::nameOf(int16_t id) {
    if (id == -1) return "Sintetizador interno (General MIDI)";
    if (id < 0 || id >= deviceCount()) throw err::invalidValue();
    return devices_[static_cast<size_t>(id)];
}

void RecordingOutput::open(int16_t id) {
    Entry e;
    e.action = action::kOpen;
    e.device = id;
    e.at = now_;
    log.push_back(e);
    if (!failOpenWith.empty()) throw ProgramError(1, failOpenWith);
    if (id < -1 || id >= deviceCount()) throw ProgramError(2, "Dispositivo MIDI no valido");
    open_ = true;
    sounding_.clear();
    grid_.reset();
    tickDue_ = kNever;
}

void RecordingOutput::close() {
    log.push_back({action::kClose, {}, 0, now_, 0});
    open_ = false;
    sounding_.clear();
    tickDue_ = kNever;
}

void RecordingOutput::lose(const std::string& text) {
    if (!open_) return;
    open_ = false;
    tickDue_ = kNever;
    playingLost();
    Lost();
    Error(2, text);
}

void RecordingOutput::stepMark() {
    log.push_back({action::kStepMark, {}, 0, now_, 0});
    if (!open_) return;
    grid_.mark(now_, tempo());
    grid_.setSwing(swing());
    tickDue_ = grid_.nextDue();
}

std::optional<int64_t> RecordingOutput::stepNs() const {
    if (!open_ || !grid_.started() || tickDue_ == kNever) return std::nullopt;
    return std::llround(grid_.current() * 1e6);
}

void RecordingOutput::stop() {
    log.push_back({action::kStop, {}, 0, now_, 0});
    tickDue_ = kNever;
    sounding_.clear();
}

void RecordingOutput::sendTimed(const MidiMessage& m, double timeMs) {
    if (!failSendWith.empty()) throw ProgramError(3, failSendWith);
    // The step's length first, as a device takes it: a swung step's time depends on it.
    if (open_) grid_.setLength(timeMs);
    log.push_back({action::kSendTimed, m, timeMs, open_ ? grid_.onset(within()) : now_, 0});
    // A message a device cannot take is dropped by it.
    if (open_ && m.valid() && (m.status & 0xF0) == 0x90) {
        const std::pair<int, int> key{(m.status & 0x0F) + 1, m.data1};
        if (m.data2 > 0)
            sounding_.insert(key);
        else
            sounding_.erase(key);
    }
    if (!open_) return;
    tickDue_ = grid_.nextDue();
}

void RecordingOutput::sendNow(const MidiMessage& m, double time) {
    log.push_back({action::kSendNow, m, time, now_, 0});
}

bool RecordingOutput::nextTick() {
    if (!open_ || tickDue_ == kNever) return false;
    now_ = tickDue_;
    // Cleared before Tick, since a handler may set the next due time through stepMark and a later
    // reset would erase it.
    tickDue_ = kNever;
    Tick();
    return true;
}

int RecordingOutput::runTicks(int limit) {
    int n = 0;
    while (n < limit && nextTick())
        ++n;
    return n;
}

void RecordingOutput::advance(double ms) {
    double target = now_ + ms;
    // From 0 with ticks every 100 ms, advance(250) raises those at 100 and 200, then leaves the
    // clock at 250. kNever is infinite, so the loop ends when nothing is due.
    while (open_ && tickDue_ <= target)
        nextTick();
    now_ = target;
}

std::vector<RecordingOutput::Entry> RecordingOutput::messages() const {
    std::vector<Entry> out;
    for (const auto& e : log)
        if (e.action == action::kSendTimed || e.action == action::kSendNow) out.push_back(e);
    return out;
}

std::vector<RecordingOutput::Entry> RecordingOutput::notes() const {
    std::vector<Entry> out;
    for (const auto& e : log)
        if ((e.action == action::kSendTimed || e.action == action::kSendNow) &&
            (e.message.status & 0xF0) == 0x90)
            out.push_back(e);
    return out;
}

int RecordingOutput::count(int16_t a) const {
    int n = 0;
    for (const auto& e : log)
        n += e.action == a;
    return n;
}

}  // namespace tamborel
