#include "testing/jack_source.h"

#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace tamborel {

JackSource::JackSource(const std::string& clientName, const std::string& portName)
    : frames_(kRing) {
    for (int attempt = 0; attempt < 3 && !client_; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        jack_status_t status{};
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    }
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    port_ =
        jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackSource::processCallback, this);
    if (!port_.load() || jack_activate(client_) != 0) port_ = nullptr;
}

JackSource::~JackSource() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
}

std::string JackSource::portName() const {
    jack_port_t* p = port_.load();
    return p ? jack_port_name(p) : std::string();
}

bool JackSource::connectTo(const std::string& destination) {
    jack_port_t* p = port_.load();
    return p && jack_connect(client_, jack_port_name(p), destination.c_str()) == 0;
}

int JackSource::connections() const {
    jack_port_t* p = port_.load();
    return p ? jack_port_connected(p) : 0;
}

void JackSource::removePort() {
    jack_port_t* p = port_.exchange(nullptr);
    // The process callback may still hold the port for the cycle in progress: the client is
    // deactivated around its removal.
    if (!p) return;
    jack_deactivate(client_);
    jack_port_unregister(client_, p);
    jack_activate(client_);
}

bool JackSource::send(const std::vector<uint8_t>& bytes, uint32_t frame) {
    size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= kRing || bytes.size() > 8) return false;
    Event& e = ring_[w % kRing];
    e.frame = frame;
    e.size = static_cast<uint8_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        e.bytes[i] = bytes[i];
    write_.store(w + 1, std::memory_order_release);
    return true;
}

std::vector<uint32_t> JackSource::writtenFrames() const {
    size_t n = written();
    return std::vector<uint32_t>(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(n));
}

int JackSource::processCallback(jack_nframes_t frames, void* data) {
    auto* self = static_cast<JackSource*>(data);
    jack_port_t* port = self->port_.load();
    if (!port) return 0;
    void* buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t cycle = jack_last_frame_time(self->client_);
    size_t r = self->read_.load(std::memory_order_relaxed);
    const size_t w = self->write_.load(std::memory_order_acquire);
    size_t written = self->written_.load(std::memory_order_relaxed);
    while (r != w) {
        const Event& e = self->ring_[r % kRing];
        const int32_t ahead = static_cast<int32_t>(e.frame - cycle);
        if (ahead >= static_cast<int32_t>(frames)) break;
        const jack_nframes_t offset = ahead < 0 ? 0 : static_cast<jack_nframes_t>(ahead);
        if (jack_midi_event_write(buffer, offset, e.bytes, e.size) != 0) break;
        if (written < kRing) self->frames_[written++] = cycle + offset;
        ++r;
    }
    self->read_.store(r, std::memory_order_release);
    self->written_.store(written, std::memory_order_release);
    return 0;
}

}  // namespace tamborel
