#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/midi_output.h"
#include "platform/output_backend.h"
#include "platform/output_registry.h"

class QObject;

// The program's MIDI output control over real devices: device -1 is the built-in General
// MIDI synthesizer, devices 0 to n - 1 the ports of the port systems of its registry (ALSA
// sequencer ports, the MIDI input ports of a running JACK server) and, last, their virtual
// outputs "Tamborel".
//
// It keeps the program's time. Step marks lie on an exact grid of the device's own clock
// (the synthesizer's audio stream, the JACK server's frames, the monotonic clock for ALSA
// ports): the first step of a start lies at once, every later one exactly one step length
// after the one before. The tick of a step is raised a fixed margin before the step's time,
// so the window thread has that margin to hand the step's timed messages over, and the
// device delivers each at the step's exact time. Timing and delivery run on threads of
// their own and touch nothing of the program; ticks and errors reach the thread that made
// the control as ordinary Qt events.
namespace tamborel {

class BuiltInSynth;

// How long before a step's time its tick is raised; see docs/timing.md.
constexpr double kTickMarginMs = 30;

struct DeviceOutputOptions {
    // Offline: the built-in synthesizer opens no audio output and sounds only through
    // renderBuiltIn(), which also moves its clock (tests, rendering to a file).
    bool offlineSynth = false;
    // Audio outputs tried in turn for the built-in synthesizer.
    std::vector<std::string> audioDrivers{"pulseaudio", "jack", "alsa", "sdl2"};
    // SoundFont of the built-in synthesizer; empty: the best General MIDI one installed.
    std::string soundFont;
    // List the ports of the port systems; without them only device -1 is offered.
    bool systemPorts = true;
    double marginMs = kTickMarginMs;
};

class DeviceOutput : public MIDIOutput, private BackendListener, private PortSystemHost {
  public:
    static constexpr const char* kBuiltInName = "Sintetizador interno (General MIDI)";
    // Codes of the Error event.
    static constexpr int16_t kNoAudio = 1;
    static constexpr int16_t kDeviceLost = 2;
    static constexpr const char* kNoAudioText =
        "No se encontro ninguna salida de audio; el sintetizador interno queda en silencio";

    explicit DeviceOutput(DeviceOutputOptions options = {},
                          const OutputRegistry& outputs = defaultOutputs());
    ~DeviceOutput() override;
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // Lists the devices anew; names and ids hold until the next call.
    int16_t deviceCount() override;
    // Closes the output and tries the built-in synthesizer's audio outputs again; a failure
    // is told again at the next start.
    void retryAudio() override;
    void setSoundFont(const std::string& path) override;

    // Offline synthesizer: computes the next frames of its sound (the clock moves with it).
    // Before the synthesizer is first opened, nothing is computed and the buffers are silent.
    void renderBuiltIn(float* left, float* right, int frames);
    double builtInSampleRate() const;
    // Frames the offline synthesizer has computed.
    int64_t builtInPosition() const;
    // Voices of the built-in synthesizer sounding or dying away.
    int builtInVoices() const;
    // The audio output the built-in synthesizer plays through; empty while it has none.
    std::string builtInAudioDriver() const;

    // Where step `k` of the current start lies on the device's clock, in its units.
    int64_t stepTime() const { return stepUnits(grid_.current()); }

    void setMidiClock(bool on) override { midiClock_ = on; }
    void setStartPosition(int sixteenths) override { startPosition_ = sixteenths; }
    void setTimeline(StepTimeline* timeline) override { timeline_ = timeline; }
    void timelineMoved() override;
    std::optional<StartTime> startTime() const override;
    std::optional<int64_t> stepNs() const override;

  protected:
    std::string nameOf(int16_t id) override;
    bool isOpen() const override { return open_; }
    void open(int16_t id) override;
    void close() override;
    void stepMark() override;
    void stop() override;
    void finish() override;
    void sendTimed(const MidiMessage& m, double timeMs) override;
    void sendNow(const MidiMessage& m, double time) override;

    // The tick being handled, on the device's clock: when it was due, when the timing thread
    // raised it and when the window thread took it up (`count` numbers the ticks taken up).
    // What tells a tick raised late from a window thread kept from it by other work.
    struct TickTimes {
        uint64_t count = 0;
        int64_t due = 0, raised = 0, handled = 0;
    };
    const TickTimes& tickTimes() const { return tickTimes_; }

  private:
    struct System {
        std::string name;
        std::unique_ptr<PortSystem> ports;
    };
    struct Device {
        size_t system;     // in systems_
        std::string port;  // the system's name of the port; empty: its virtual output
        std::string name;  // as listed
    };

    BackendListener& listener() override { return *this; }
    bool isOpenDevice(const OutputBackend* backend) const override;
    void forget(const OutputBackend* backend) override;
    void deviceLost(OutputBackend* backend, const std::string& text) override;
    void clockMoved(OutputBackend* backend) override;

    BuiltInSynth& synth();
    OutputBackend& openDevice(const Device& d);
    void endFinishing();
    // No device open any more, no ticks.
    void closed();
    bool sendsClock() const;
    void clockStep(bool first);
    void fillClocks();
    int64_t stepUnits(double ms) const;
    void arm();
    void placeOnTimeline();
    void rearm();
    void endStart();
    bool dueLocked(int64_t now) const;
    void raiseTickLocked();
    void disarm();
    void tickLoop();
    void onTick(uint64_t serial, int64_t due, int64_t raised);
    void postLostLocked(OutputBackend* backend, const std::string& text);
    void onLost(OutputBackend* backend, const std::string& text, uint64_t openSerial);
    void post(std::function<void()> f);

    DeviceOutputOptions options_;
    std::unique_ptr<QObject> context_;
    std::vector<System> systems_;
    std::vector<Device> devices_;

    // Window thread only.
    bool open_ = false;
    OutputBackend* active_ = nullptr;
    OutputBackend* last_ = nullptr;  // where messages sent while closed go
    StepGrid grid_;
    int64_t startUnits_ = 0;
    double lastLength_ = 125;
    bool noAudioReported_ = false;
    // A start tries the silent synthesizer's audio outputs again, unless a try took so long
    // that starting would keep the window waiting.
    bool retryAtStart_ = true;
    bool undelivered_ = false;  // messages handed over since the last stop
    // A device closed by finish() whose last step has still to sound to its end.
    OutputBackend* finishing_ = nullptr;
    bool midiClock_ = false;
    int startPosition_ = 0;
    bool clockRunning_ = false;  // a Start went out and no Stop since
    bool clocksOwed_ = false;    // the current step's clocks after its first are still to go
    uint64_t stepSerial_ = 0;
    StepTimeline* timeline_ = nullptr;
    TickTimes tickTimes_;
    bool onTimeline_ = false;  // the current start takes its step times from timeline_
    int64_t startNs_ = 0;      // step 0 of a start on the timeline, monotonic clock
    bool onFrames_ = false;    // ... which tells its steps on the device's server frames
    int64_t startFrame_ = 0;   // step 0's frame as the timeline counts them
    // The first step waits for its place on the timeline (its clock is still to come): the
    // device holds its messages (armsHere_), or they are held here, by their offset from
    // startUnits_.
    bool awaiting_ = false;
    bool armsHere_ = false;
    std::vector<std::pair<int64_t, MidiMessage>> held_;

    std::unique_ptr<BuiltInSynth> synth_;

    // Shared with the timing thread, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    OutputBackend* clock_ = nullptr;
    bool armed_ = false;
    int64_t due_ = 0;
    uint64_t tickSerial_ = 0;  // raised by every open, stop and close: older ticks are void
    uint64_t openSerial_ = 0;
    bool quit_ = false;
    std::thread timer_;
};

}  // namespace tamborel
