#include "platform/jack_transport.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <cmath>

namespace tamborel {

namespace {
// How often a followed transport is looked at.
constexpr std::chrono::milliseconds kLook{5};
}  // namespace

void TransportBeats::fill(jack_position_t* pos, Tempo tempo, bool moved) {
    const double rate = pos->frame_rate;
    auto beatsOver = [rate](uint32_t frames, Tempo t) {
        return t.beatsOverFrames(static_cast<double>(frames), rate);
    };
    // A transport asked to stand where it stands (a tempo changed while stopped) rolled on.
    const bool rolledOn =
        started_ && !(moved && pos->frame != lastFrame_) && pos->frame >= fromFrame_;
    if (!rolledOn) {
        fromFrame_ = 0;
        fromBeats_ = 0;
    } else if (tempo != tempo_) {
        fromBeats_ += beatsOver(pos->frame - fromFrame_, tempo_);
        fromFrame_ = pos->frame;
    }
    started_ = true;
    tempo_ = tempo;
    rate_ = rate;
    lastFrame_ = pos->frame;
    const double beats = fromBeats_ + beatsOver(pos->frame - fromFrame_, tempo);
    const double halfFrame = beatsOver(1, tempo) * kTicksPerBeat / 2;
    const auto ticks = static_cast<int64_t>(std::floor(beats * kTicksPerBeat + halfFrame));
    const auto perBeat = static_cast<int64_t>(kTicksPerBeat);
    const int64_t beat = ticks / perBeat;
    pos->valid = JackPositionBBT;
    pos->bar = static_cast<int32_t>(beat / kBeatsPerBar + 1);
    pos->beat = static_cast<int32_t>(beat % kBeatsPerBar + 1);
    pos->tick = static_cast<int32_t>(ticks % perBeat);
    pos->bar_start_tick = static_cast<double>(beat / kBeatsPerBar) * kBeatsPerBar * kTicksPerBeat;
    pos->beats_per_bar = kBeatsPerBar;
    pos->beat_type = 4;
    pos->ticks_per_beat = kTicksPerBeat;
    pos->beats_per_minute = tempo.bpm();
}

void TransportBeats::changeAt(uint32_t frame, Tempo tempo) {
    if (!started_ || tempo == tempo_) return;
    if (frame > fromFrame_) {
        fromBeats_ += tempo_.beatsOverFrames(static_cast<double>(frame - fromFrame_), rate_);
        fromFrame_ = frame;
    }
    tempo_ = tempo;
}

std::unique_ptr<JackTransport> JackTransport::connect() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!client) return nullptr;
    std::unique_ptr<JackTransport> t(new JackTransport(client));
    // On failure t is destroyed, which ends the watcher and closes the client.
    if (jack_activate(client) != 0) return nullptr;
    return t;
}

JackTransport::JackTransport(jack_client_t* client)
    : client_(client), context_(std::make_unique<QObject>()) {
    jack_on_shutdown(client_, &JackTransport::shutdownCallback, this);
    jack_set_process_callback(client_, &JackTransport::processCallback, this);
    watcher_ = std::thread([this] { watch(); });
}

JackTransport::~JackTransport() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    if (client_ && !dead_.load()) {
        if (master_) jack_release_timebase(client_);
        jack_deactivate(client_);
    }
    if (client_) jack_client_close(client_);
    context_.reset();
}

void JackTransport::shutdownCallback(void* data) {
    auto* self = static_cast<JackTransport*>(data);
    self->dead_.store(true);
    self->post([self] {
        self->closeDead();
        self->Lost();
    });
}

void JackTransport::closeDead() {
    // libjack frees every client still open at the next client's opening after a server
    // has ended, and closing one of them afterwards touches freed memory: a client whose
    // server ended is closed at once, before anything opens another (the device list does).
    // The watcher looks at the transport only under the lock, and not once it is dead.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_) return;
    jack_client_close(client_);
    client_ = nullptr;
}

bool JackTransport::setFollowing(bool on) {
    if (dead_.load()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        following_ = on;
    }
    wake_.notify_all();
    return true;
}

bool JackTransport::setMaster(bool on) {
    if (dead_.load()) return false;
    if (on == master_) return true;
    if (on) {
        // Conditional: a master already there stays master.
        if (jack_set_timebase_callback(client_, 1, &JackTransport::timebaseCallback, this) != 0)
            return false;
    } else {
        jack_release_timebase(client_);
    }
    master_ = on;
    return true;
}

void JackTransport::setTempo(double bpm) {
    tempo_.store(Tempo::nearest(bpm).bpm());
    if (dead_.load() || !master_) return;
    // A stopped transport asks its master only for a new position: one where it stands.
    jack_position_t pos{};
    if (jack_transport_query(client_, &pos) != JackTransportRolling)
        jack_transport_locate(client_, pos.frame);
}

void JackTransport::playing(bool on, std::optional<StartTime> first) {
    startPending_.store(false);
    followSteps_.store(false);
    if (dead_.load() || !master_) return;
    if (!on) {
        jack_transport_stop(client_);
        return;
    }
    if (!first) {
        jack_transport_locate(client_, 0);
        jack_transport_start(client_);
        return;
    }
    // A device on another clock than this server's: its step through the monotonic clock,
    // which the server's own time follows.
    const uint32_t frame =
        first->serverFrame
            ? *first->serverFrame
            : jack_time_to_frames(client_, static_cast<jack_time_t>(first->ns / 1000));
    startFrame_.store(frame);
    startPending_.store(true);
}

void JackTransport::tempoFrom(double bpm, const StartTime& at) {
    tempo_.store(Tempo::nearest(bpm).bpm());
    if (dead_.load() || !master_ || !followSteps_.load()) return;
    const uint32_t frame =
        at.serverFrame ? *at.serverFrame
                       : jack_time_to_frames(client_, static_cast<jack_time_t>(at.ns / 1000));
    const size_t w = changesWritten_.load(std::memory_order_relaxed);
    // A full ring (the callback has not run for 64 steps) drops the change.
    if (w - changesRead_.load(std::memory_order_acquire) >= kChanges) return;
    changes_[w % kChanges] = {frame - startFrame_.load(), Tempo::nearest(bpm).bpm()};
    changesWritten_.store(w + 1, std::memory_order_release);
}

int JackTransport::processCallback(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackTransport*>(data);
    if (!self->startPending_.load(std::memory_order_acquire)) return 0;
    // A position and a start asked for in one cycle hold from the third cycle after it on:
    // the server takes them up at the end of the next cycle, and the transport stands there
    // for one cycle before it rolls. So the transport is asked, as soon as that cycle
    // begins at or after the first step, for that cycle's distance from the step. Asked
    // later (a master made while playing), it starts further on, still counted from the
    // first step.
    constexpr uint32_t kCyclesToRoll = 3;
    const uint32_t first = self->startFrame_.load(std::memory_order_acquire);
    const uint32_t rolls = jack_last_frame_time(self->client_) + kCyclesToRoll * frames;
    if (static_cast<int32_t>(first - rolls) > 0) return 0;
    jack_transport_locate(self->client_, rolls - first);
    jack_transport_start(self->client_);
    self->startPending_.store(false, std::memory_order_release);
    // Changes of an earlier start that were never reached are dropped.
    self->changesRead_.store(self->changesWritten_.load(std::memory_order_acquire),
                             std::memory_order_release);
    self->followSteps_.store(true, std::memory_order_release);
    return 0;
}

void JackTransport::timebaseCallback(jack_transport_state_t, jack_nframes_t, jack_position_t* pos,
                                     int newPosition, void* data) {
    auto* self = static_cast<JackTransport*>(data);
    const bool moved = newPosition != 0;
    Tempo tempo(self->tempo_.load());
    if (self->followSteps_.load(std::memory_order_acquire)) {
        // The tempo changes where the program's steps change it, each change once the
        // transport has come to its frame; only a start (a new position) takes the tempo of
        // the moment.
        if (!moved) tempo = self->beats_.tempo();
        size_t r = self->changesRead_.load(std::memory_order_relaxed);
        while (r != self->changesWritten_.load(std::memory_order_acquire)) {
            const Change& c = self->changes_[r % kChanges];
            if (static_cast<int32_t>(pos->frame - c.frame) < 0) break;
            if (!moved) self->beats_.changeAt(c.frame, Tempo(c.bpm));
            tempo = Tempo(c.bpm);
            self->changesRead_.store(++r, std::memory_order_release);
        }
    }
    self->beats_.fill(pos, tempo, moved);
}

void JackTransport::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    int rolling = -1;  // unknown: the first look reports nothing but where things stand
    double tempo = 0;
    while (!quit_) {
        if (!following_ || dead_.load()) {
            rolling = -1;
            tempo = 0;
            wake_.wait(lock);
            continue;
        }
        jack_position_t pos{};
        const jack_transport_state_t state = jack_transport_query(client_, &pos);
        // A transport that is still starting counts as not rolling.
        const int now = state == JackTransportRolling ? 1 : 0;
        if (rolling != -1 && now != rolling) post([this, now] { Rolling(now == 1); });
        if (rolling == -1 && now == 1) post([this] { Rolling(true); });
        rolling = now;
        if ((pos.valid & JackPositionBBT) && pos.beats_per_minute > 0 &&
            std::abs(pos.beats_per_minute - tempo) > 1e-6) {
            tempo = pos.beats_per_minute;
            post([this, tempo] { TempoChanged(tempo); });
        }
        // Waiting frees the mutex, so setFollowing and the destructor can get in; their notify
        // cuts the wait short.
        wake_.wait_for(lock, kLook);
    }
}

void JackTransport::post(std::function<void()> f) {
    QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
}

}  // namespace tamborel
