#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/sent_log.h"
#include "platform/device_output.h"
#include "platform/jack_output.h"

class QObject;

// The two output controls the benchmark plays through: the program's own, and a naive one
// beside it for comparison. Both note what they were handed over.
namespace bench {

// The program's output control, unchanged, noting each step and timed message.
class RecordedDeviceOutput : public tamborel::DeviceOutput {
  public:
    using DeviceOutput::DeviceOutput;
    SentLog log;
    // Where each step lies on the device's clock, in its units.
    std::vector<int64_t> stepTimes;

  protected:
    void stepMark() override {
        const bool open = openState() > 0;
        DeviceOutput::stepMark();
        if (!open) return;
        stepTimes.push_back(stepTime());
        // The tick that brought this step; the first step of a start comes with no tick.
        const TickTimes& t = tickTimes();
        if (t.count != ticksSeen_) {
            ticksSeen_ = t.count;
            log.tickTimes(t.raised - t.due, t.handled - t.raised);
        }
        log.mark(tempo());
    }
    void sendTimed(const tamborel::MidiMessage& m, double timeMs) override {
        if (openState() > 0) log.timed(m, timeMs, within());
        DeviceOutput::sendTimed(m, timeMs);
    }
    void sendNow(const tamborel::MidiMessage& m, double time) override {
        if (openState() > 0) log.immediate(m);
        DeviceOutput::sendNow(m, time);
    }

  private:
    uint64_t ticksSeen_ = 0;
};

// The way many sequencers send: a thread sleeps until each step's time on the monotonic
// clock (on an exact grid, so it does not drift either) and raises the tick then; the tick
// handler hands each message to the JACK port at once, and the port writes it at the start
// of the next cycle. Nothing is handed over ahead of its time, and nothing says where in
// the cycle an event belongs. Device 0 is the one JACK port it was made for.
class NaiveOutput : public tamborel::MIDIOutput, private tamborel::BackendListener {
  public:
    explicit NaiveOutput(std::string port);
    ~NaiveOutput() override;
    SentLog log;

    int16_t deviceCount() override { return 1; }

  protected:
    std::string nameOf(int16_t id) override;
    bool isOpen() const override { return open_; }
    void open(int16_t id) override;
    void close() override;
    void stepMark() override;
    void stop() override;
    void sendTimed(const tamborel::MidiMessage& m, double timeMs) override;
    void sendNow(const tamborel::MidiMessage& m, double time) override;

  private:
    void deviceLost(tamborel::OutputBackend*, const std::string& text) override;
    void clockMoved(tamborel::OutputBackend*) override {}
    void arm();
    void loop();

    std::string port_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<tamborel::JackOutput> jack_;
    bool open_ = false;
    tamborel::StepGrid grid_;
    int64_t originNs_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool quit_ = false;
    int64_t dueNs_ = 0;
    uint64_t serial_ = 0;
    std::thread thread_;
};

}  // namespace bench
