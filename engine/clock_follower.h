#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/midi_input.h"
#include "engine/midi_output.h"
#include "model/signal.h"

// Following the MIDI beat clock of another machine, the master: its Start, Stop, Continue
// and Song Position Pointer start, stop and place the program, and its clocks say where the
// program's steps lie. A step lies on the clock that begins its sixteenth, every sixth clock
// (24 a quarter note).
//
// Steps are handed over ahead of their time, so where a clock not yet received will lie is
// predicted: by the straight line through the master's last quarter note of clocks, cut
// short at the clock where the master last changed its tempo, and worked out again at every
// clock. A steady master gives the exact place; after a change of tempo the line is back on
// the master's clocks within a few of them.
//
// Times are the input's stamps: the monotonic clock always, and the audio server's frames
// for an input that counts them; the steps are then told on those frames too, so that a
// device on the same server places them exactly.
//
// Threads: the window thread only.
namespace tamborel {

class ClockFollower : public StepTimeline {
  public:
    static constexpr int kPerQuarter = 24;

    // One message from the input; every other kind than the clock's is left alone.
    void take(const IncomingMidi& m);
    // While the master plays, a clock missing for more than a quarter note at its last tempo
    // ends the run: Lost is raised, once.
    void watch(int64_t nowNs);
    // Forgets the master (following turned off and on again).
    void reset();
    // The tempo the first step of a run is guessed at, until the run's second clock says
    // better: the master's last tempo when there was one, else this.
    void setFallbackTempo(double bpm) {
        if (bpm > 0) fallbackBpm_ = bpm;
    }

    // Between a Start or Continue and a Stop (or the clock lost).
    bool running() const { return running_; }
    // The master's tempo, quarter notes a minute, over its last quarter note of clocks;
    // none before two clocks have come.
    std::optional<double> tempo() const;
    // The tempo shown: whole numbers, moved only when the tempo is half a unit and a little
    // more away, so that a tempo between two numbers does not flicker; 0 while none.
    int shownTempo() const { return shown_; }
    // Where in the song, in sixteenths, the next Continue resumes.
    int position() const { return position_; }

    // The master started (Start) or resumed (Continue): the program starts from this
    // sixteenth of the song, raised once the run's first step can be placed.
    Signal<int> Started;
    Signal<> Stopped;
    // The clock stopped coming while the master played.
    Signal<> Lost;
    // A clock came: the places of the steps not yet reached are worked out again.
    Signal<> Moved;
    // The shown tempo changed.
    Signal<int> TempoShown;

    // As the output's timeline. A start the program makes itself while the master plays
    // lies on the master's next sixteenth at or after the soonest time it can.
    bool active() const override;
    int64_t begin(int64_t earliestNs) override;
    int64_t stepAt(int64_t k) const override;
    void end() override;
    std::optional<int64_t> frameAt(int64_t k) const override;
    bool awaitingFirst() const override { return running_ && awaitingClock_ && early_; }

  private:
    struct Clock {
        int64_t n = -1;  // counted from the first clock since the follower was reset
        int64_t ns = 0;
        int64_t frame = 0;  // unwrapped from the input's 32 bits
        bool framed = false;
    };
    // The straight line y = a + b (n - last) through the clocks of the window.
    struct Line {
        double a = 0, b = 0;
        bool known = false;
    };
    static constexpr size_t kKept = 64;

    void clock(const IncomingMidi& m);
    void startRun(int position, int phase, const IncomingMidi& m);
    void stopRun();
    const Clock* find(int64_t n) const;
    const Clock& last() const { return kept_[static_cast<size_t>(lastN_) % kKept]; }
    Line fit(bool frames) const;
    void refit();
    int64_t nsAt(int64_t n) const;
    // The clock interval, ns, the master is taken to keep.
    double interval() const;
    std::optional<int64_t> frameOfClock(int64_t n) const;
    // The clock of step k of the program's current start.
    int64_t clockOfStep(int64_t k) const { return startClock_ + k * clockmsg::kPerStep; }
    bool windowFramed() const;
    double frameRate() const;
    void showTempo();

    std::array<Clock, kKept> kept_{};
    int64_t lastN_ = -1;
    int64_t windowFrom_ = 0;  // the first clock of the window: none before a change of tempo
    int64_t pauseFrom_ = 0;   // the first clock after the clock last paused
    double guessNs_ = 0;      // the master's last clock interval, ns; 0 before one is known
    Line nsLine_, frameLine_;
    // Where the first framed clock was: the frame rate is told from the time and frames since.
    std::optional<Clock> rateFrom_;

    bool running_ = false;
    bool awaitingClock_ = false;  // a run whose first clock has not come yet
    bool startOwed_ = false;      // Started raised, the program's start not yet placed
    // Started raised at the Start itself, before the run's first clock: the master is heard
    // on the frames of the output's server, which places the first step on that clock.
    bool early_ = false;
    int64_t runFirst_ = 0;  // the run's first clock
    int runPosition_ = 0;   // the song's sixteenth at its first step
    int runPhase_ = 0;      // clocks from the run's first clock to its first sixteenth
    int64_t runSince_ = 0;  // when the run began, monotonic clock
    int position_ = 0;
    int64_t startClock_ = 0;
    double fallbackBpm_ = 120;
    int shown_ = 0;
};

}  // namespace tamborel
