/*
 * Records one JACK input into a fixed buffer indexed by server frame minus first_. The process
 * callback, on JACK's thread, is what fills it; it publishes its progress with release stores of
 * filled_ and gapCount_. samples() and gaps() load those counts with acquire and copy just that
 * many entries, so they can run while the capture goes on.
 */
#include "testing/jack_audio_capture.h"

#include <algorithm>
#include <cmath>

namespace tamborel {

JackAudioCapture::JackAudioCapture(const std::string& clientName, double seconds) {
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    // Allocated before activation so the callback never resizes it. Its zeros are the silence a
    // missed cycle leaves: 2 s at 48000 Hz gives 96000.
    store_.assign(static_cast<size_t>(std::ceil(seconds * rate_)), 0.0f);
    port_ = jack_port_register(client_, "entrada", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackAudioCapture::processCallback, this);
    jack_set_xrun_callback(client_, &JackAudioCapture::xrunCallback, this);
    // A null port_ makes ok() false, while client_ stays set for the destructor to close.
    if (!port_ || jack_activate(client_) != 0) port_ = nullptr;
}

JackAudioCapture::~JackAudioCapture() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

int JackAudioCapture::connectFrom(const std::string& prefix) {
    if (!ok()) return 0;
    int n = 0;
    // JACK reads this argument as a regular expression, so special characters in the prefix act as
    // a pattern.
    const char** ports =
        jack_get_ports(client_, (prefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p)
        n += jack_connect(client_, *p, jack_port_name(port_)) == 0;
    if (ports) jack_free(ports);
    return n;
}

std::vector<float> JackAudioCapture::samples() const {
    const size_t n = filled_.load(std::memory_order_acquire);
    return std::vector<float>(store_.begin(), store_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<JackAudioCapture::Gap> JackAudioCapture::gaps() const {
    const size_t n = gapCount_.load(std::memory_order_acquire);
    return std::vector<Gap>(gaps_.begin(), gaps_.begin() + static_cast<std::ptrdiff_t>(n));
}

int JackAudioCapture::processCallback(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackAudioCapture*>(data);
    const jack_nframes_t cycle = jack_last_frame_time(self->client_);
    if (!self->started_) {
        self->frames_ = cycle;
        self->first_.store(cycle, std::memory_order_release);
    } else {
        // Unsigned 32-bit subtraction holds across the frame counter's wrap: from 4294967040 to 0
        // is 256.
        const auto moved = static_cast<jack_nframes_t>(cycle - self->lastCycle_);
        const size_t n = self->gapCount_.load(std::memory_order_relaxed);
        if (moved > self->lastFrames_ && n < kMostGaps) {
            // With first_ 1000, a 256-frame cycle at 1256 and the next at 2024, moved is 768 and
            // the gap is [512, 1024). frames_ must still hold the previous cycle's start here.
            const int64_t end = self->frames_ + self->lastFrames_ - self->first_.load();
            self->gaps_[n] = {end, end + (moved - self->lastFrames_)};
            self->gapCount_.store(n + 1, std::memory_order_release);
        }
        self->frames_ += moved;
    }
    self->started_ = true;
    self->lastCycle_ = cycle;
    self->lastFrames_ = frames;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
    const int64_t at = self->frames_ - self->first_.load(std::memory_order_relaxed);
    if (at < 0 || static_cast<size_t>(at) >= self->store_.size()) return 0;
    // The cycle that reaches the end is cut to fit; later ones are dropped.
    const size_t n = std::min<size_t>(frames, self->store_.size() - static_cast<size_t>(at));
    std::copy(in, in + n, self->store_.begin() + at);
    self->filled_.store(static_cast<size_t>(at) + n, std::memory_order_release);
    return 0;
}

int JackAudioCapture::xrunCallback(void* data) {
    static_cast<JackAudioCapture*>(data)->xruns_.fetch_add(1);
    return 0;
}

}  // namespace tamborel
