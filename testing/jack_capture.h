#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A JACK client with one MIDI input port that stamps every event it receives with the
// server's frame clock: the frame at the start of the cycle plus the event's offset within
// it. Tests and benchmarks connect the program's output to it and compare the frames with
// the ideal grid.
namespace tamborel {

class JackCapture {
  public:
    struct Event {
        int64_t frame = 0;  // the server's frame, widened to 64 bits
        uint8_t size = 0;
        uint8_t bytes[3] = {0, 0, 0};
        int status() const { return bytes[0]; }
        bool noteOn() const { return (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0; }
        bool noteEnd() const {
            return (bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0);
        }
    };

    // Joins the server named by JACK_DEFAULT_SERVER (never starts one). ok() tells whether
    // it did.
    explicit JackCapture(const std::string& clientName, const std::string& portName = "entrada");
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool ok() const { return client_ != nullptr && port_ != nullptr; }
    // The full name of the port ("client:port"), as other clients see it.
    std::string portName() const;
    jack_nframes_t sampleRate() const { return rate_; }
    // The server's period, in frames.
    int64_t period() const { return client_ ? jack_get_buffer_size(client_) : 0; }
    // The server's frame clock now (32 bits, as JACK keeps it).
    int64_t frameNow() const { return client_ ? jack_frame_time(client_) : 0; }

    // Everything received so far, in order.
    std::vector<Event> events() const;
    size_t count() const { return count_.load(std::memory_order_acquire); }
    int xruns() const { return xruns_.load(); }
    bool serverLost() const { return lost_.load(); }

  private:
    static int processCallback(jack_nframes_t frames, void* data);
    static int xrunCallback(void* data);
    static void shutdownCallback(void* data);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_nframes_t rate_ = 0;
    std::vector<Event> store_;
    std::atomic<size_t> count_{0};
    std::atomic<int> xruns_{0};
    std::atomic<bool> lost_{false};
    bool started_ = false;
    jack_nframes_t lastCycle_ = 0;
    int64_t frames_ = 0;
};

}  // namespace tamborel
