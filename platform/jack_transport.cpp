/*
 * Answers the JACK server's timebase callback with a position worked out from the program's tempo,
 * and polls the server's transport on a thread of its own. Calls from the program set flags and
 * the tempo, or ask the server to move, start or stop. The callback uses just the atomic tempo and
 * a beat counter of its own, so it takes no lock. What the polling thread finds is queued to the
 * thread of context_ and raised there. Once the server has shut down, dead_ keeps the public calls
 * from talking to it.
 */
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

// Keeps an origin (fromFrame_, fromBeats_) and adds the beats since it. At 48000 frames a second,
// frame 48000 at 120 bpm is beat 2; if the tempo then falls to 60, the origin becomes that frame
// with 2 beats, and frame 96000 gives 3, that is bar 1, beat 4.
void TransportBeats::fill(jack_position_t* pos, double bpm, bool moved) {
    const double rate = pos->frame_rate;
    auto beatsOver = [rate](uint32_t frames, double tempo) {
        return rate > 0 ? static_cast<double>(frames) * tempo / 60.0 / rate : 0;
    };
    // A transport asked to stand where it stands (a tempo changed while stopped) rolled on.
    const bool rolledOn =
        started_ && !(moved && pos->frame != lastFrame_) && pos->frame >= fromFrame_;
    if (!rolledOn) {
        fromFrame_ = 0;
        fromBeats_ = 0;
    } else if (bpm != bpm_) {
        // The stretch since the old origin is counted at the old tempo, so this comes before bpm_
        // is overwritten.
        fromBeats_ += beatsOver(pos->frame - fromFrame_, bpm_);
        fromFrame_ = pos->frame;
    }
    started_ = true;
    bpm_ = bpm;
    lastFrame_ = pos->frame;
    const double beats = fromBeats_ + beatsOver(pos->frame - fromFrame_, bpm);
    const double whole = std::floor(beats);
    const auto beat = static_cast<int64_t>(whole);
    pos->valid = JackPositionBBT;
    pos->bar = static_cast<int32_t>(beat / kBeatsPerBar + 1);
    pos->beat = static_cast<int32_t>(beat % kBeatsPerBar + 1);
    pos->tick = static_cast<int32_t>((beats - whole) * kTicksPerBeat);
    pos->bar_start_tick = static_cast<double>(beat / kBeatsPerBar) * kBeatsPerBar * kTicksPerBeat;
    pos->beats_per_bar = kBeatsPerBar;
    pos->beat_type = 4;
    pos->ticks_per_beat = kTicksPerBeat;
    pos->beats_per_minute = bpm;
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
    watcher_ = std::thread([this] { watch(); });
}

// The watcher queries client_, so it is joined before the client is closed. Reports still queued
// for context_ are dropped with it.
JackTransport::~JackTransport() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    if (!dead_.load()) {
        if (master_) jack_release_timebase(client_);
        jack_deactivate(client_);
    }
    jack_client_close(client_);
    context_.reset();
}

void JackTransport::shutdownCallback(void* data) {
    static_cast<JackTransport*>(data)->dead_.store(true);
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
    // Stored even when not master, so that the callback finds the current tempo once it is
    // installed.
    tempo_.store(bpm);
    if (dead_.load() || !master_) return;
    // A stopped transport asks its master only for a new position: one where it stands.
    jack_position_t pos{};
    if (jack_transport_query(client_, &pos) != JackTransportRolling)
        jack_transport_locate(client_, pos.frame);
}

void JackTransport::playing(bool on) {
    if (dead_.load() || !master_) return;
    if (on) {
        jack_transport_locate(client_, 0);
        jack_transport_start(client_);
    } else {
        jack_transport_stop(client_);
    }
}

void JackTransport::timebaseCallback(jack_transport_state_t, jack_nframes_t, jack_position_t* pos,
                                     int newPosition, void* data) {
    auto* self = static_cast<JackTransport*>(data);
    self->beats_.fill(pos, self->tempo_.load(), newPosition != 0);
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
