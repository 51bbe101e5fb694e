#pragma once

#include <atomic>
#include <memory>

#include "platform/sync_sources.h"

class QObject;

// The program's member of a Link session: tempo, beats and start/stop shared with the other
// programs of the local network that take part. Link's own threads only pass their news on
// to the window thread, as queued events.
//
// The steps of a start lie on the session's beats: step k at beat b0 + k / 4, a bar of
// sixteen steps being the session's quantum of four beats. Alone in the session, a start
// lies where it would without Link and the timeline's beat 0 is put there; with peers it
// waits for the session's next bar.
namespace tamborel {

class LinkSession : public SharedSession, public StepTimeline {
  public:
    static constexpr double kQuantum = 4;
    static constexpr double kStepsPerBeat = 4;

    explicit LinkSession(double bpm);
    ~LinkSession() override;

    void setEnabled(bool on) override;
    void setStartStopSync(bool on) override;
    void setTempo(double bpm) override;
    double tempo() const override;
    int peers() const override;
    StepTimeline& timeline() override { return *this; }

    bool active() const override;
    int64_t begin(int64_t earliestNs) override;
    int64_t stepAt(int64_t k) const override;
    void end() override;

    // Where a moment of the monotonic clock lies in the session's bar: 0 to 4 beats.
    double barPhaseAt(int64_t ns) const;

  private:
    struct Impl;
    // Declared first so that it goes last: news still queued for it dies with it, after
    // Link's threads have ended.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<Impl> impl_;
    bool playing_ = false;  // this program's last word on start/stop
    double lastTempo_ = 0;  // this program's last proposed tempo
    double b0_ = 0;         // the beat of step 0 of the current start
};

}  // namespace tamborel
