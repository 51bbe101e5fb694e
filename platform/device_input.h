#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi_input.h"
#include "platform/incoming_queue.h"

class QSocketNotifier;
class QTimer;

// The program's MIDI input over real devices: the inputs of the input systems of its
// registry (the JACK server's ports, the ALSA sequencer's), listed as "SYSTEM: port". One
// input is listened to at a time. Its backend stamps each message where it arrives and
// hands it over through a lock-free ring; the window thread looks at the ring every
// millisecond and takes a bounded number of messages at each look.
namespace tamborel {

// One input port, opened by its system. Its backend writes into ring() from its own thread.
class InputPort {
  public:
    virtual ~InputPort() = default;
    virtual InputRing& ring() = 0;
    // Window thread: what to tell the musician once the port has gone away; none while it
    // is there.
    virtual std::optional<std::string> lost() = 0;
};

// A system of input ports. Window thread only.
class InputSystem {
  public:
    virtual ~InputSystem() = default;
    // The ports there now, as the system names them; none without the system.
    virtual std::vector<std::string> probe() = 0;
    // Opens the port named, in place of any other of the system's. Throws ProgramError.
    virtual InputPort& open(const std::string& port) = 0;
    // Lets go of the port open; nothing more arrives through it.
    virtual void close() = 0;
};

class InputRegistry {
  public:
    using Make = std::function<std::unique_ptr<InputSystem>()>;
    struct Entry {
        std::string name;
        Make make;
    };
    InputRegistry& add(std::string name, Make make) {
        entries_.push_back({std::move(name), std::move(make)});
        return *this;
    }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

struct DeviceInputOptions {
    // Looks at the input on the window thread whenever its backend wakes it, and a few times
    // a second for a port gone away; without it the caller looks through poll() (tests).
    bool timer = true;
    // Messages raised at one look, at most; the rest wait for the next.
    size_t perLook = 256;
};

class DeviceInput : public MidiInput {
  public:
    explicit DeviceInput(const InputRegistry& inputs, DeviceInputOptions options = {});
    ~DeviceInput() override;
    DeviceInput(const DeviceInput&) = delete;
    DeviceInput& operator=(const DeviceInput&) = delete;

    std::vector<std::string> inputs() override;
    void listen(const std::string& name) override;
    std::string listening() const override { return name_; }

    // One look at the input: raises Received for the messages waiting (at most perLook),
    // then Lost when the port went away. True when messages are still waiting.
    bool poll();

  private:
    struct System {
        std::string name;
        std::unique_ptr<InputSystem> ports;
    };
    void closePort();
    // Looks, and looks again at the next turn of the window thread while messages wait.
    void look();

    DeviceInputOptions options_;
    std::vector<System> systems_;
    System* system_ = nullptr;  // the system of the port open
    InputPort* port_ = nullptr;
    std::string name_ = kNone;
    // The slow look (a port gone away), the next look while messages wait, and the wake of
    // the port open.
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QTimer> again_;
    std::unique_ptr<QSocketNotifier> woken_;
    bool waking_ = false;
};

}  // namespace tamborel
