#include "platform/render_output.h"

#include <cmath>

#include "model/errors.h"
#include "platform/device_output.h"

namespace tamborel {

std::string RenderOutput::nameOf(int16_t id) {
    if (id == -1) return DeviceOutput::kBuiltInName;
    throw err::invalidValue();
}

// Only the grid starts anew: now_ and the events already kept survive a reopening.
void RenderOutput::open(int16_t) {
    open_ = true;
    grid_.reset();
}

int64_t RenderOutput::frameOf(double ms) const {
    // At 48000 Hz there are 48 frames per millisecond, so 10.5 ms gives frame 504.
    return std::llround(ms * framesPerMs_);
}

int64_t RenderOutput::nextStepFrame() const {
    return grid_.started() ? frameOf(grid_.nextDue()) : now_;
}

void RenderOutput::stepMark() {
    if (!open_) return;
    now_ = frameOf(grid_.mark(0, tempo()));
    grid_.setSwing(swing());
}

void RenderOutput::stop() {
    endNotes(now_);
}

void RenderOutput::endNotes(int64_t frame) {
    for (const auto& [channel, note] : sounding_)
        events_.push_back({frame, MidiMessage{static_cast<int16_t>(0x80 | channel),
                                              static_cast<int16_t>(note), 0}});
    sounding_.clear();
}

void RenderOutput::keep(int64_t frame, const MidiMessage& m) {
    // A data byte above 127 is dropped, as the devices drop it.
    if (!keeping_ || !m.valid()) return;
    int kind = m.status & 0xF0;
    std::pair<int, int> key{m.status & 0x0F, m.data1};
    if (kind == 0x90 && m.data2 > 0)
        sounding_.insert(key);
    else if (kind == 0x80 || kind == 0x90)
        sounding_.erase(key);
    events_.push_back({frame, m});
}

void RenderOutput::sendTimed(const MidiMessage& m, double timeMs) {
    if (!open_) return;
    grid_.setLength(timeMs);
    keep(grid_.started() ? frameOf(grid_.onset(within())) : now_, m);
}

void RenderOutput::sendNow(const MidiMessage& m, double) {
    keep(now_, m);
}

}  // namespace tamborel
