#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A JACK client with one audio input port that keeps what it hears on the server's frame
// clock: sample i of samples() is the server's frame first() + i. Cycles the client missed
// (an xrun) stay silent, so a sound keeps its place on the clock whatever was lost.
namespace tamborel {

class JackAudioCapture {
  public:
    // Joins the server named by JACK_DEFAULT_SERVER (never starts one), keeping at most
    // `seconds` of sound.
    JackAudioCapture(const std::string& clientName, double seconds);
    ~JackAudioCapture();
    JackAudioCapture(const JackAudioCapture&) = delete;
    JackAudioCapture& operator=(const JackAudioCapture&) = delete;

    bool ok() const { return client_ != nullptr && port_ != nullptr; }
    jack_nframes_t sampleRate() const { return rate_; }
    // Connects every output port whose name begins with `prefix` ("client:") to the input.
    int connectFrom(const std::string& prefix);
    // The sound so far; silent until the first cycle.
    std::vector<float> samples() const;
    // The server's frame (widened to 64 bits) of samples()[0].
    int64_t first() const { return first_.load(std::memory_order_acquire); }
    int xruns() const { return xruns_.load(); }
    // The stretches of samples() that no cycle of this client covered (the server, or this
    // client, missed those cycles): [from, to) as indices into samples().
    struct Gap {
        int64_t from = 0, to = 0;
    };
    std::vector<Gap> gaps() const;

  private:
    static int processCallback(jack_nframes_t frames, void* data);
    static int xrunCallback(void* data);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_nframes_t rate_ = 0;
    std::vector<float> store_;
    std::atomic<size_t> filled_{0};  // samples written up to here
    std::atomic<int64_t> first_{0};
    std::atomic<int> xruns_{0};
    bool started_ = false;
    jack_nframes_t lastCycle_ = 0;
    jack_nframes_t lastFrames_ = 0;
    int64_t frames_ = 0;
    static constexpr size_t kMostGaps = 8192;
    std::array<Gap, kMostGaps> gaps_{};
    std::atomic<size_t> gapCount_{0};
};

}  // namespace tamborel
