/*
 * Stamps incoming MIDI events with a 64-bit server frame and appends them to a store allocated up
 * front. The process callback is its writer and publishes count_ once per cycle; events() copies
 * up to that count, so a reader on another thread sees finished entries. The xrun and shutdown
 * callbacks touch just their own atomics.
 */
#include "testing/jack_capture.h"

#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace tamborel {

namespace {
constexpr size_t kCapacity = 1 << 17;
}

JackCapture::JackCapture(const std::string& clientName, const std::string& portName)
    : store_(kCapacity) {
    // On a busy machine a server may not answer a new client within its timeout: asked
    // again a couple of times before giving up.
    for (int attempt = 0; attempt < 3 && !client_; ++attempt) {
        // Sleeps only between attempts, so three failures add 600 ms of pauses.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        jack_status_t status{};
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    }
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    port_ =
        jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackCapture::processCallback, this);
    jack_set_xrun_callback(client_, &JackCapture::xrunCallback, this);
    jack_on_shutdown(client_, &JackCapture::shutdownCallback, this);
    if (!port_ || jack_activate(client_) != 0) port_ = nullptr;
}

JackCapture::~JackCapture() {
    if (!client_) return;
    // Once the server has shut down there is nothing to deactivate, but the client handle still
    // has to be closed.
    if (!lost_) jack_deactivate(client_);
    jack_client_close(client_);
}

std::string JackCapture::portName() const {
    return port_ ? jack_port_name(port_) : std::string();
}

std::vector<JackCapture::Event> JackCapture::events() const {
    size_t n = count();
    return std::vector<Event>(store_.begin(), store_.begin() + static_cast<std::ptrdiff_t>(n));
}

int JackCapture::processCallback(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackCapture*>(data);
    jack_nframes_t cycle = jack_last_frame_time(self->client_);
    // Adds the distance modulo 2^32, so frames_ keeps growing when JACK's 32-bit counter wraps.
    if (self->started_)
        self->frames_ += static_cast<jack_nframes_t>(cycle - self->lastCycle_);
    else
        self->frames_ = cycle;
    self->started_ = true;
    self->lastCycle_ = cycle;

    void* buffer = jack_port_get_buffer(self->port_, frames);
    uint32_t n = jack_midi_get_event_count(buffer);
    size_t count = self->count_.load(std::memory_order_relaxed);
    // When the store is full, further events are dropped and the earlier ones stay.
    for (uint32_t i = 0; i < n && count < kCapacity; ++i) {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, buffer, i) != 0) continue;
        Event& e = self->store_[count];
        // An event at offset 37 in a cycle starting at 48000 gets frame 48037.
        e.frame = self->frames_ + ev.time;
        // Longer messages, such as system exclusive, keep their first three bytes, and size then
        // says 3.
        e.size = static_cast<uint8_t>(ev.size < 3 ? ev.size : 3);
        for (uint8_t b = 0; b < e.size; ++b)
            e.bytes[b] = ev.buffer[b];
        ++count;
    }
    // Release order makes the entries written above visible to whoever loads this count with
    // acquire.
    self->count_.store(count, std::memory_order_release);
    return 0;
}

int JackCapture::xrunCallback(void* data) {
    static_cast<JackCapture*>(data)->xruns_.fetch_add(1);
    return 0;
}

void JackCapture::shutdownCallback(void* data) {
    // Just raises a flag; closing the client is left to the destructor.
    static_cast<JackCapture*>(data)->lost_.store(true);
}

}  // namespace tamborel
