#pragma once

#include <jack/jack.h>
#include <jack/transport.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "model/musical_time.h"
#include "platform/sync_sources.h"

class QObject;

// A JACK client of the program's own for the server's transport. Following, a thread of its
// own looks at the transport every few milliseconds and reports a start, a stop and the
// timebase master's tempo to the window thread. As timebase master its callback (on the
// server's process thread) fills in bar, beat and tick from the tempo the program plays at,
// and the transport rolls from the program's first step: its frame 0 is that step's frame,
// so that its beats fall on the program's notes.
namespace tamborel {

// Bar, beat and tick of the transport's frames at a tempo that may change while it rolls:
// the beats are counted on from the frame where the tempo last changed, so that a change
// moves no position already passed. A transport moved elsewhere (not rolled there) counts
// from its start at the tempo of the moment. Four beats a bar, 1920 ticks a beat; a frame
// within half a frame of a tick is at that tick, so that a step's frame (the nearest frame
// to its exact time) reads the step's own tick, not the one before.
class TransportBeats {
  public:
    static constexpr double kTicksPerBeat = 1920;
    static constexpr int kBeatsPerBar = 4;
    // Fills in the position of `pos->frame` (at `pos->frame_rate`) at `tempo`; `moved`: the
    // transport was just moved there.
    void fill(jack_position_t* pos, Tempo tempo, bool moved);
    // From `frame` of the transport on (not before the frame where the tempo last changed),
    // the beats go on at `tempo`. For a tempo that changes at a step of the program, between
    // two cycles.
    void changeAt(uint32_t frame, Tempo tempo);
    Tempo tempo() const { return tempo_; }

  private:
    bool started_ = false;
    uint32_t lastFrame_ = 0;
    uint32_t fromFrame_ = 0;  // where the tempo last changed
    double fromBeats_ = 0;    // the beats counted there
    Tempo tempo_;
    double rate_ = 0;
};

class JackTransport : public Transport {
  public:
    static constexpr const char* kClientName = "Tamborel transporte";
    // Joins the running server (never starts one); null when there is none.
    static std::unique_ptr<JackTransport> connect();
    ~JackTransport() override;

    bool setFollowing(bool on) override;
    bool setMaster(bool on) override;
    void setTempo(double bpm) override;
    void playing(bool on, std::optional<StartTime> first) override;
    void tempoFrom(double bpm, const StartTime& at) override;

  private:
    explicit JackTransport(jack_client_t* client);
    static void timebaseCallback(jack_transport_state_t state, jack_nframes_t frames,
                                 jack_position_t* pos, int newPosition, void* data);
    static int processCallback(jack_nframes_t frames, void* data);
    static void shutdownCallback(void* data);
    // Closes the client once its server has ended.
    void closeDead();
    void watch();
    void post(std::function<void()> f);

    jack_client_t* client_;  // null once its server has ended
    std::unique_ptr<QObject> context_;
    std::atomic<int> tempo_{Tempo::kDefault};
    TransportBeats beats_;  // the server's process thread only
    // A start that waits for the cycle before its first step, at this server frame.
    std::atomic<bool> startPending_{false};
    std::atomic<uint32_t> startFrame_{0};
    // Rolling from the program's first step: the beats change tempo at the program's steps,
    // told through a ring of one writer (the window thread) and one reader (the callback).
    std::atomic<bool> followSteps_{false};
    struct Change {
        uint32_t frame = 0;  // of the transport
        int bpm = Tempo::kDefault;
    };
    static constexpr size_t kChanges = 64;
    std::array<Change, kChanges> changes_{};
    std::atomic<size_t> changesWritten_{0};
    std::atomic<size_t> changesRead_{0};
    std::atomic<bool> dead_{false};
    bool master_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool following_ = false;
    bool quit_ = false;
    std::thread watcher_;
};

}  // namespace tamborel
