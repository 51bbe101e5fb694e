#pragma once

#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cycle_tie.h"
#include "platform/device_input.h"
#include "platform/incoming_queue.h"
#include "platform/output_registry.h"
#include "platform/queued_backend.h"

// The program's own JACK client. Its port "salida" is connected to the MIDI input port the
// musician picks; its port "Tamborel" is the virtual output that other programs connect to
// themselves. Its clock is the server's frame clock: every message is written into the
// process cycle that holds its frame, at its offset within the cycle. Its port "entrada" is
// the program's MIDI input: what other clients send there, or what the output port of
// another client it is connected to sends, is stamped with its frame and handed over to
// the window thread while the program listens. The ports and the process cycle begin with
// the first use as the output or the input: until then the client only lists the server's
// ports, and wakes at no period.
namespace tamborel {

class JackOutput : public QueuedBackend {
  public:
    static constexpr const char* kClientName = "Tamborel";
    static constexpr const char* kPortName = "salida";
    static constexpr const char* kVirtualPortName = "Tamborel";
    static constexpr const char* kInputPortName = "entrada";

    // How a client is opened: jack_client_open's signature, without its variable part.
    using ClientOpener = jack_client_t* (*)(const char* name, jack_options_t options,
                                            jack_status_t* status);
    static jack_client_t* openClient(const char* name, jack_options_t options,
                                     jack_status_t* status);
    // How often a server that answered but failed the exchange is asked in all.
    static constexpr int kOpenAttempts = 3;

    // Connects to the running server (never starts one); null when there is none.
    static std::unique_ptr<JackOutput> connect(BackendListener& listener,
                                               ClientOpener open = &openClient);
    ~JackOutput() override;

    // The MIDI input ports of the other clients, by full name ("client:port").
    std::vector<std::string> inputPorts() const;
    // Sends from now on to the port named (connecting "salida" to it only), or to the
    // virtual port. Throws ProgramError when the port is gone or the server is lost.
    void useTarget(const std::string& port);
    void useVirtual();
    // Sends nowhere any more (what is still waiting goes out first).
    void release();

    // The full name of "entrada" ("Tamborel:entrada").
    std::string inputName() const {
        return std::string(jack_get_client_name(client_)) + ":" + kInputPortName;
    }
    // The MIDI output ports of the other clients, by full name.
    std::vector<std::string> outputPorts() const;
    // Listens from now on at "entrada", connected to the output port named besides (none
    // when `port` is empty). Throws ProgramError when the port is gone or the server lost.
    void listenTo(const std::string& port);
    // Listens no more; the port connected for listening is let go.
    void stopListening();
    // The port listened to besides "entrada" went away.
    bool sourceLost() const { return sourceLost_.load(std::memory_order_acquire); }
    // What arrived while listening, in order; read by the window thread.
    InputRing& incoming() { return *incoming_; }
    // The thread that runs the process cycle (tests of what it does).
    jack_native_thread_t processThread() const { return jack_client_thread_id(client_); }
    // The server went away; the client is of no more use.
    bool dead() const { return dead_.load(std::memory_order_acquire); }
    jack_nframes_t sampleRate() const { return rate_; }
    jack_nframes_t bufferSize() const { return period_.load(std::memory_order_relaxed); }

    int64_t now() const override;
    double unitsPerMs() const override { return rate_ / 1000.0; }
    // Times of the monotonic clock and frames are taken across through the tie of the last
    // few cycles (see CycleTie), not through the last cycle's moment alone, which a late
    // wake-up of the process thread would put off by as much.
    int64_t unitsAt(int64_t atNs) const override;
    int64_t monotonicAt(int64_t units) const override;
    std::optional<uint32_t> serverFrameAt(int64_t units) const override;
    std::optional<int64_t> unitsAtServerFrame(uint32_t frame) const override;
    int64_t handoverLead() const override { return bufferSize(); }
    // The cycle in progress is already computed, so the soonest exact frame is one period
    // on, with a little room for a cycle that starts while the step is handed over.
    int64_t firstStepLead() const override { return bufferSize() + rate_ / 500; }
    void flush(std::chrono::milliseconds limit) override;
    // While listening: a step armed after the master's Start goes out on the frame of the
    // master's first clock, in the very cycle that clock comes in.
    bool armsFirstStep() const override { return listening_.load(std::memory_order_acquire); }
    void armAt(int64_t base) override { armBase_.store(base, std::memory_order_release); }

  private:
    JackOutput(BackendListener& listener, jack_client_t* client);
    static int processCallback(jack_nframes_t frames, void* data);
    static int bufferSizeCallback(jack_nframes_t frames, void* data);
    static void shutdownCallback(jack_status_t code, const char* reason, void* data);
    static void portRegistrationCallback(jack_port_id_t port, int registered, void* data);
    int process(jack_nframes_t frames);
    // Registers the ports and starts the process cycle, once (window thread). Throws
    // ProgramError when the server refuses.
    void start();
    bool accepting() const override { return !dead(); }
    void lose(const std::string& text);

    enum Target { kNone = 0, kPort = 1, kVirtual = 2 };

    BackendListener& listener_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_port_t* virtualPort_ = nullptr;
    jack_port_t* inputPort_ = nullptr;
    bool active_ = false;  // window thread
    std::unique_ptr<InputRing> incoming_ = std::make_unique<InputRing>();
    std::atomic<bool> listening_{false};
    std::atomic<jack_port_t*> sourcePort_{nullptr};
    std::string sourceName_;  // window thread only
    std::atomic<bool> sourceLost_{false};
    jack_nframes_t rate_ = 48000;
    std::atomic<jack_nframes_t> period_{0};
    mutable std::mutex nameMutex_;  // guards targetName_, also read by the notification thread
    std::string targetName_;
    std::atomic<jack_port_t*> targetPort_{nullptr};
    std::atomic<int> target_{kNone};
    std::atomic<bool> dead_{false};
    std::atomic<bool> lostReported_{false};

    // The process thread's frame count since the client started (64 bits, so that the
    // server's 32-bit clock may wrap), and the monotonic time at which frame 0 would have
    // been, which lets any thread read the frame clock without calling into the server.
    bool started_ = false;
    jack_nframes_t lastCycle_ = 0;
    int64_t frames_ = 0;
    // The server's frame where this client's count of frames began.
    std::atomic<uint32_t> base_{0};
    std::atomic<int64_t> originNs_{0};
    CycleTie tie_;  // process thread only
    std::atomic<int64_t> tieNs_{0};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> cycles_{0};
    // The base the armed step was timed from (window thread), and, process thread only, the
    // first clock since the last Start or Continue heard, on this client's count of frames.
    std::atomic<int64_t> armBase_{0};
    bool awaitingClock_ = false;
    std::optional<int64_t> firstClock_;
};

// How the program's MIDI input reaches the one JACK client of the program, which the output
// control's JACK port system holds: the system lends it, and tells before it lets it go.
// Window thread only.
class JackLoan {
  public:
    // The client, connected when the system holds none; null without a server, or before
    // the output control is made.
    JackOutput* client() { return lend ? lend() : nullptr; }
    // Set by the port system while it lives.
    std::function<JackOutput*()> lend;
    // Set by the input while it lives: `client` is about to be destroyed.
    std::function<void(const JackOutput* client)> returning;
};

// The ports of a running JACK server, through one client of the program's: the MIDI input
// ports of the other clients, and its virtual output. A client whose server went away is
// replaced by a new one at the next look, once it is not the open device. With a loan, the
// client is lent to the program's MIDI input.
std::unique_ptr<PortSystem> jackPorts(PortSystemHost& host);
std::unique_ptr<PortSystem> lendingJackPorts(PortSystemHost& host, JackLoan& loan);

// The inputs of the JACK server through the client lent: the program's own "entrada"
// ("Tamborel:entrada"), then the MIDI output ports of the other clients.
std::unique_ptr<InputSystem> jackInputs(JackLoan& loan);

}  // namespace tamborel
