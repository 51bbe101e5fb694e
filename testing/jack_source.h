#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A JACK client with one MIDI output port that sends what the test hands it at the server
// frames the test names: a keyboard, a clock or a controller of the test's own. Events
// are handed over through a lock-free ring and written in the cycle that holds their frame
// (one already past goes out at the start of the next cycle), as raw bytes, whatever they
// are (a test of bad input sends bad events).
namespace tamborel {

class JackSource {
  public:
    // Joins the server named by JACK_DEFAULT_SERVER (never starts one). ok() tells whether
    // it did.
    explicit JackSource(const std::string& clientName, const std::string& portName = "salida");
    ~JackSource();
    JackSource(const JackSource&) = delete;
    JackSource& operator=(const JackSource&) = delete;

    bool ok() const { return client_ != nullptr && port_ != nullptr; }
    std::string portName() const;
    jack_nframes_t sampleRate() const { return rate_; }
    int64_t period() const { return client_ ? jack_get_buffer_size(client_) : 0; }
    // The server's frame clock now.
    uint32_t frameNow() const { return client_ ? jack_frame_time(client_) : 0; }
    // Connects the port to `destination` ("client:port").
    bool connectTo(const std::string& destination);
    // How many ports the port is connected to.
    int connections() const;
    // Takes the port away, as an unplugged device's goes.
    void removePort();

    // An event of up to 8 bytes at the server's frame `frame`. False when the ring is full.
    bool send(const std::vector<uint8_t>& bytes, uint32_t frame);
    // Events written so far, and the frame each was written at.
    size_t written() const { return written_.load(std::memory_order_acquire); }
    std::vector<uint32_t> writtenFrames() const;

  private:
    struct Event {
        uint32_t frame = 0;
        uint8_t size = 0;
        uint8_t bytes[8] = {};
    };
    static constexpr size_t kRing = 1 << 14;
    static int processCallback(jack_nframes_t frames, void* data);

    jack_client_t* client_ = nullptr;
    std::atomic<jack_port_t*> port_{nullptr};
    jack_nframes_t rate_ = 0;
    std::array<Event, kRing> ring_{};
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    std::vector<uint32_t> frames_;
    std::atomic<size_t> written_{0};
};

}  // namespace tamborel
