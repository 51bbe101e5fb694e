#pragma once

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_queue.h"
#include "platform/output_backend.h"
#include "platform/output_registry.h"

// An output port of the ALSA sequencer, or the program's own virtual port "Tamborel" that
// other programs connect to themselves. The sequencer has no clock of its own here: a
// delivery thread waits on the monotonic clock for each message's time and sends it then,
// and keeps which notes it sent and has not ended.
namespace tamborel {

class AlsaOutput : public OutputBackend {
  public:
    static constexpr const char* kClientName = "Tamborel";
    static constexpr const char* kVirtualPortName = "Tamborel";

    // Whether the sequencer is there: /dev/snd/seq opens.
    static bool available();
    // The sequencer's output ports, as named by the system; empty without a sequencer.
    static std::vector<std::string> ports();

    // Opens the port named, or the virtual port when `port` is empty. Throws ProgramError
    // when that fails.
    AlsaOutput(BackendListener& listener, const std::string& port);
    ~AlsaOutput() override;

    int64_t now() const override;
    double unitsPerMs() const override { return 1e6; }
    void schedule(int64_t at, const MidiMessage& m) override;
    void sendNow(const MidiMessage& m) override;
    void silence() override;
    void endNotesAt(int64_t at) override;
    void flush(std::chrono::milliseconds limit) override;

  private:
    void run();
    bool portPresent();
    static void errorCallback(RtMidiError::Type type, const std::string& text, void* data);

    BackendListener& listener_;
    std::string port_;
    std::unique_ptr<RtMidiOut> midi_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Waiting messages by time (INT64_MIN for those due at once); equal times keep their
    // order.
    std::multimap<int64_t, TimedEvent> queue_;
    bool quit_ = false;
    bool sending_ = false;
    bool stopped_ = false;  // a stop whose notes the delivery thread has still to end
    // The delivery thread's own: the notes it sent and has not ended.
    DeliveredNotes sounding_;
    std::atomic<bool> lost_{false};
    std::thread thread_;
};

// The ALSA sequencer's ports: one system port held at a time, the one last opened, and the
// virtual port, opened once and kept.
std::unique_ptr<PortSystem> alsaPorts(PortSystemHost& host);

}  // namespace tamborel
