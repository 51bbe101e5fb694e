#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/musical_time.h"
#include "model/signal.h"

// The MIDI output control: the one way sound leaves the program, and the program's only
// clock. The program sets values and issues actions in a fixed order: the device id, the
// status, the first and the second data byte and the time, then an action (the action
// constants): open, close, step mark, stop, send a timed message, send a message at once,
// finish.
// After each step mark the control raises Tick once, one step length later; the step
// length is a sixteenth note at the tempo set for the step (without one, the time handed
// over with the step's timed messages). Failures the control
// finds on its own (a device lost, no audio) come through the Error event.
namespace tamborel {

struct MidiMessage {
    int16_t status = 0;
    int16_t data1 = 0;
    int16_t data2 = 0;
    bool operator==(const MidiMessage&) const = default;
    // A message a device can take: a status byte and data bytes 0 to 127.
    bool valid() const;
    // How many bytes the message has on the wire (2 for program changes, 3 otherwise).
    int size() const;
};

// The system messages of MIDI beat clock.
namespace clockmsg {
constexpr int16_t kSongPosition = 0xF2;
constexpr int16_t kClock = 0xF8;
constexpr int16_t kStart = 0xFA;
constexpr int16_t kContinue = 0xFB;
constexpr int16_t kStop = 0xFC;
// Clocks a step (a sixteenth) carries: 24 a quarter note.
constexpr int kPerStep = 6;
}  // namespace clockmsg

namespace action {
constexpr int16_t kOpen = 1;
constexpr int16_t kClose = 2;
constexpr int16_t kStepMark = 4;
constexpr int16_t kStop = 5;
constexpr int16_t kSendTimed = 6;
constexpr int16_t kSendNow = 7;
// Ends play after what was handed over: the last step sounds to its end, then its notes
// end and the device closes (a song that ends by itself).
constexpr int16_t kFinish = 8;
}  // namespace action

// Step times set by a timeline shared with other programs, in place of the output's own
// even grid. Times are nanoseconds of the monotonic clock (std::chrono::steady_clock).
class StepTimeline {
  public:
    virtual ~StepTimeline() = default;
    // Whether it sets the step times of the next start.
    virtual bool active() const = 0;
    // A start whose first step could lie at `earliestNs`: returns where it lies (later when
    // the start waits for the next bar of the timeline).
    virtual int64_t begin(int64_t earliestNs) = 0;
    // Where step k of the start lies; step 0 where begin() put it.
    virtual int64_t stepAt(int64_t k) const = 0;
    // The start has ended.
    virtual void end() = 0;
    // Where step k lies on the frame clock of the audio server the timeline's times come
    // from, when they come from one (counted on past the server's 32 bits, whose low 32 bits
    // are the server's frame); none otherwise. A device on that server places the steps on
    // these frames exactly instead of going through the monotonic clock.
    // A start whose first step lies on a clock still to come: until then its steps are not
    // placed, and the output holds the first step's messages for it.
    virtual bool awaitingFirst() const { return false; }
    virtual std::optional<int64_t> frameAt(int64_t k) const {
        (void)k;
        return std::nullopt;
    }
};

// Where the first step of a start lies: on the monotonic clock (std::chrono::steady_clock,
// nanoseconds) and, for a device that counts the frames of an audio server, on that
// server's own frame clock (32 bits, as the server keeps it).
struct StartTime {
    int64_t ns = 0;
    std::optional<uint32_t> serverFrame;
};

class MIDIOutput {
  public:
    virtual ~MIDIOutput() = default;

    // The device id, -1 (the built-in synthesizer) to count - 1.
    int16_t deviceId() const { return deviceId_; }
    void setDeviceId(int16_t id) { deviceId_ = id; }
    // The name of the device whose id is set.
    std::string deviceName() { return nameOf(deviceId_); }
    // The number of output devices of the system.
    virtual int16_t deviceCount() = 0;
    // Above 0 while a device is open.
    int16_t openState() const { return isOpen() ? 1 : 0; }

    // The message (status and data bytes) and its time in milliseconds.
    void setStatus(int16_t v) { message_.status = v; }
    void setData1(int16_t v) { message_.data1 = v; }
    void setData2(int16_t v) { message_.data2 = v; }
    void setTime(double ms) { time_ = ms; }
    const MidiMessage& message() const { return message_; }
    double time() const { return time_; }

    // Tries the built-in synthesizer's audio outputs again when it has none (no audio
    // server ran when it started); the output is closed first. Nothing for outputs without
    // such a synthesizer.
    virtual void retryAudio() {}
    // The SoundFont the built-in synthesizer plays from its next opening (empty: the best
    // one installed); the output is closed first when the synthesizer is open. Nothing for
    // outputs without such a synthesizer.
    virtual void setSoundFont(const std::string& path) { (void)path; }

    // Issues one of the action constants; any other number is the invalid-value error; a device
    // that cannot be opened throws a ProgramError with the reason.
    void action(int16_t a);

    // MIDI beat clock on the device, where the device carries MIDI (never the built-in
    // synthesizer): 24 clocks a quarter note, Start at the first step of a start, Stop when
    // the output stops. Off unless asked for.
    virtual void setMidiClock(bool on) { (void)on; }
    // Where in the song, in sixteenths, the first step of the next start lies: a start
    // elsewhere than at the beginning tells the device so first. Holds for that start only.
    virtual void setStartPosition(int sixteenths) { (void)sixteenths; }
    // The swing of the step marked next: its timed messages come this share of half a step
    // (0 to 0.75) after the step's place on the grid, which itself stays where it is. Holds
    // for the next step mark only; a mark with none set is straight.
    void setSwing(double share) { swing_ = share > 0 ? share : 0; }
    double swing() const { return swing_; }
    // Where the next timed message lies within its step: this many steps after the step's
    // onset (its place, later by its swing). Holds for that message only; 0 is the onset.
    void setWithin(double steps) { within_ = steps > 0 ? steps : 0; }
    double within() const { return within_; }
    // The tempo of the steps marked from the next one on: each lasts a sixteenth note of it,
    // exactly, whatever the time of its notes. Until one is set, a step lasts the time of
    // its timed messages.
    void setTempo(Tempo t) { tempo_ = t; }
    std::optional<Tempo> tempo() const { return tempo_; }

    // Takes the step times of every start from `timeline` while it is active (null: never).
    virtual void setTimeline(StepTimeline* timeline) { (void)timeline; }
    // The timeline's tempo changed: the next step's time is worked out anew.
    virtual void timelineMoved() {}
    // Raised with true at the first step mark of a start and with false when it ends (a
    // stop, a close, a device lost).
    Signal<bool> Playing;
    // Where the first step of the current start lies; none while nothing plays, or for an
    // output with no clock of its own.
    virtual std::optional<StartTime> startTime() const { return std::nullopt; }
    // Where the step marked last lies on the monotonic clock (nanoseconds): what a note
    // played on the MIDI input is placed against. None while nothing plays.
    virtual std::optional<int64_t> stepNs() const { return std::nullopt; }
    // Raised at a step mark whose tempo is another than the step before's: the new tempo and
    // where that step lies, as startTime() tells the first step.
    Signal<Tempo, StartTime> TempoFrom;

    // Raised when the device went away while it played (unplugged, its server ended, its
    // stream stopped): the output has closed itself and no more ticks come. Its Error
    // follows.
    Signal<> Lost;

    // Raised by the control; on the window thread, never inside another handler.
    Signal<int16_t, std::string> Error;
    Signal<> Tick;

  protected:
    virtual std::string nameOf(int16_t id) = 0;
    virtual bool isOpen() const = 0;
    virtual void open(int16_t id) = 0;
    virtual void close() = 0;
    virtual void stepMark() = 0;
    virtual void stop() = 0;
    // Without a device that sounds (a recorder of what is handed over), finishing is
    // stopping and closing.
    virtual void finish() {
        stop();
        close();
    }
    virtual void sendTimed(const MidiMessage& m, double timeMs) = 0;
    virtual void sendNow(const MidiMessage& m, double time) = 0;

    // The device went away while playing.
    void playingLost();

  private:
    bool playing_ = false;
    int16_t deviceId_ = 0;
    MidiMessage message_;
    double time_ = 0;
    double swing_ = 0;
    double within_ = 0;
    std::optional<Tempo> tempo_;
};

// Keeps the grid of step times: the first step mark after opening lies at the moment it is
// issued; every later one lies exactly one step length after the one before, so the tempo
// never drifts however late the tick handler ran. A step marked with a tempo lasts a
// sixteenth note of it: the steps since the tempo last changed lie at the exact fractions
// k * 15000 / tempo ms from the step where it changed, so that no rounding adds up. Without
// a tempo the step length is the time of the step's timed messages; a step that hands over
// none keeps the length of the one before. Before any timed message has given a length, a
// step lasts a sixteenth at tempo 120.
//
// A source may set the step times instead (a timeline shared with other programs): it gives
// the time of step k after step 0, and the lengths then set only how long the notes last.
class StepGrid {
  public:
    static constexpr double kDefaultLength = 125;
    using Source = std::function<double(int64_t k)>;
    void reset() {
        started_ = false;
        length_ = kDefaultLength;
        index_ = 0;
        source_ = nullptr;
        tempo_.reset();
    }
    // Until the next reset.
    void setSource(Source s) { source_ = std::move(s); }
    // Returns the time of the new step, which lasts a sixteenth of `tempo` when one is given
    // (and the tempo marked last when none is).
    double mark(double now, std::optional<Tempo> tempo = std::nullopt) {
        if (!started_) {
            index_ = 0;
            origin_ = source_ ? now - source_(0) : now;
            current_ = now;
        } else {
            current_ = nextDue();
            ++index_;
        }
        started_ = true;
        swing_ = 0;
        if (tempo && tempo != tempo_) {
            tempo_ = tempo;
            since_ = current_;
            steps_ = 0;
        } else {
            ++steps_;
        }
        return current_;
    }
    // The swing of the step just marked, a share of half a step (see MIDIOutput::setSwing).
    void setSwing(double share) { swing_ = share > 0 ? share : 0; }
    // When the step's timed messages are due: its place on the grid, later by its swing's
    // share of half the step's span. Without swing this is exactly current().
    double onset() const {
        return swing_ > 0 ? current_ + swing_ * (nextDue() - current_) / 2 : current_;
    }
    // When a timed message `within` steps after the onset is due (MIDIOutput::setWithin).
    double onset(double within) const {
        return within > 0 ? onset() + within * (nextDue() - current_) : onset();
    }
    // A length of zero or less would make every tick due at once; such a time keeps the
    // length of the step before.
    void setLength(double ms) {
        if (ms > 0) length_ = ms;
    }
    double length() const { return tempo_ ? tempo_->stepMs() : length_; }
    bool hasTempo() const { return tempo_.has_value(); }
    std::optional<Tempo> tempo() const { return tempo_; }
    // The step just marked is not the first and began a tempo other than the step before's.
    bool tempoChanged() const { return tempo_ && steps_ == 0 && index_ > 0; }
    double current() const { return current_; }
    bool started() const { return started_; }
    // When the next step mark is due.
    double nextDue() const {
        if (source_) return origin_ + source_(index_ + 1);
        if (tempo_) return since_ + tempo_->msOfSteps(steps_ + 1);
        return current_ + length_;
    }

  private:
    bool started_ = false;
    int64_t index_ = 0;
    double origin_ = 0;
    Source source_;
    double current_ = 0;
    double length_ = kDefaultLength;
    double swing_ = 0;
    // The tempo of the steps, where one was given; the step where it last changed and the
    // steps marked since.
    std::optional<Tempo> tempo_;
    double since_ = 0;
    int64_t steps_ = 0;
};

}  // namespace tamborel
