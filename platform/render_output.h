#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi_output.h"
#include "platform/audio_render.h"

// The output control of an offline render: no device, and a clock that moves only when the
// caller raises the next tick. Each step's timed messages are kept at the step's frame on
// the same grid the devices play on, messages sent at once at the frame of the step last
// marked (frame 0 before the first).
namespace tamborel {

class RenderOutput : public MIDIOutput {
  public:
    explicit RenderOutput(double sampleRate = 48000) : framesPerMs_(sampleRate / 1000.0) {}

    int16_t deviceCount() override { return 0; }

    // Raises the tick of the next step, as a device would when its time comes.
    void tick() { Tick(); }
    // The frame where the step after the last one marked would lie.
    int64_t nextStepFrame() const;
    // Ends every note still sounding at `frame`.
    void endNotes(int64_t frame);

    const std::vector<RenderEvent>& events() const { return events_; }
    // The messages kept since the last take, in the order they were handed over.
    std::vector<RenderEvent> take() { return std::exchange(events_, {}); }
    // The frame of the step marked last (0 before the first): no message handed over from
    // now on lies before it.
    int64_t markedFrame() const { return now_; }
    // Off: what is handed over goes nowhere and nothing is kept, for a job that needs only
    // the clock (on until set).
    void setKeeping(bool on) { keeping_ = on; }

  protected:
    std::string nameOf(int16_t id) override;
    bool isOpen() const override { return open_; }
    void open(int16_t id) override;
    void close() override { open_ = false; }
    void stepMark() override;
    void stop() override;
    void sendTimed(const MidiMessage& m, double timeMs) override;
    void sendNow(const MidiMessage& m, double time) override;

  private:
    int64_t frameOf(double ms) const;
    void keep(int64_t frame, const MidiMessage& m);

    double framesPerMs_;
    bool open_ = false;
    bool keeping_ = true;
    StepGrid grid_;
    int64_t now_ = 0;
    std::vector<RenderEvent> events_;
    std::set<std::pair<int, int>> sounding_;
};

}  // namespace tamborel
