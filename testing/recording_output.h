#pragma once

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/midi_output.h"

// An output control for tests and tools: it records every action handed over, in order,
// and keeps a virtual clock that only moves when told to, so ticks come exactly one step
// length after each step mark, with no sleeping.
namespace tamborel {

class RecordingOutput : public MIDIOutput {
  public:
    struct Entry {
        int16_t action = 0;
        MidiMessage message;  // for kSendTimed and kSendNow
        double time = 0;      // the time handed over with kSendTimed and kSendNow
        double at = 0;        // virtual time: when the message is due (its place in its step)
        int16_t device = 0;   // for kOpen
    };

    explicit RecordingOutput(std::vector<std::string> systemDevices = {"Grabadora de prueba"})
        : devices_(std::move(systemDevices)) {}

    int16_t deviceCount() override { return static_cast<int16_t>(devices_.size()); }
    // The system's devices from the next deviceCount on (a port that appeared or went).
    void setSystemDevices(std::vector<std::string> devices) { devices_ = std::move(devices); }
    // Counts the tries of the audio outputs it was asked for.
    void retryAudio() override { ++audioRetries; }
    // The SoundFont the built-in synthesizer was last told to play.
    void setSoundFont(const std::string& path) override { soundFont = path; }
    std::string soundFont;
    int audioRetries = 0;

    // Moves the virtual clock on by ms, raising each tick that falls due on the way.
    void advance(double ms);
    // Moves the clock on to the next tick and raises it; false when none is due.
    bool nextTick();
    // Raises ticks one after another until none is due or limit have come; returns how many
    // came. A test that plays to the end uses this, so a fault that never stops stays a
    // failed comparison instead of a run without end.
    int runTicks(int limit);
    double now() const { return now_; }
    double tickDue() const { return tickDue_; }
    // The step marked last, on the virtual clock taken as nanoseconds.
    std::optional<int64_t> stepNs() const override;

    // Raises the Error event as a device would.
    void raiseError(int16_t code, const std::string& text) { Error(code, text); }
    // The device goes away while open, as an unplugged one does: the output closes itself,
    // no more ticks come, and it says so (error code 2). Nothing happens while closed.
    void lose(const std::string& text);

    std::vector<Entry> log;
    // The messages handed over (kSendTimed and kSendNow), in order.
    std::vector<Entry> messages() const;
    // Note messages only (status 0x90..0x9F), in order.
    std::vector<Entry> notes() const;
    int count(int16_t action) const;
    void clearLog() { log.clear(); }
    // The notes handed over and not yet ended, as (channel 1 to 16, key): what a device
    // would still sound. A stop, a close and an opening end them all, as a device's do.
    const std::set<std::pair<int, int>>& sounding() const { return sounding_; }

    // Makes kOpen fail with this text (empty: opening succeeds).
    std::string failOpenWith;
    // Makes every timed message fail with this text (empty: sending succeeds).
    std::string failSendWith;

  protected:
    std::string nameOf(int16_t id) override;
    bool isOpen() const override { return open_; }
    void open(int16_t id) override;
    void close() override;
    void stepMark() override;
    void stop() override;
    void sendTimed(const MidiMessage& m, double timeMs) override;
    void sendNow(const MidiMessage& m, double time) override;

  private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    std::vector<std::string> devices_;
    bool open_ = false;
    double now_ = 0;
    double tickDue_ = kNever;
    StepGrid grid_;
    std::set<std::pair<int, int>> sounding_;
};

}  // namespace tamborel
