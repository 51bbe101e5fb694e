#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_backend.h"

// The systems of MIDI ports that the output control offers beside the built-in synthesizer
// (the ALSA sequencer, a JACK server). Each system lists the ports it has now and opens one
// of them, or its own virtual output that other programs connect to themselves. The control
// lists the ports of every system in the order of the registry, then the virtual outputs of
// the systems that have one, in the same order.
namespace tamborel {

// What a port system is given by the output control that owns it. Window thread only.
class PortSystemHost {
  public:
    virtual ~PortSystemHost() = default;
    // Where the system's backends report, from their own threads.
    virtual BackendListener& listener() = 0;
    // Whether `backend` is the device open now.
    virtual bool isOpenDevice(const OutputBackend* backend) const = 0;
    // `backend` is about to be destroyed: the control keeps no pointer to it.
    virtual void forget(const OutputBackend* backend) = 0;
};

// One system of ports, made by its registry entry for one output control, which calls it
// on the window thread only. The backends it opens are its own and live until it drops
// them (telling the host first) or ends.
class PortSystem {
  public:
    struct Ports {
        std::vector<std::string> names;  // as the system names them
        bool virtualOutput = false;      // its virtual output is offered too
    };

    virtual ~PortSystem() = default;
    // Looks at the system anew; nothing is offered when it is not there (no sequencer, no
    // server running).
    virtual Ports probe() = 0;
    // Opens a port that the last probe offered, the virtual output when `port` is empty.
    // Throws ProgramError when that fails.
    virtual OutputBackend& open(const std::string& port) = 0;
    // A port of some system is about to open: what only an open device needs is let go.
    virtual void letGo() {}
    // `backend`, the device that was open, was lost; the system drops it if it is its own
    // and of no more use.
    virtual void lost(const OutputBackend* backend) = 0;
    // A device not in use was lost (its server ended): a system whose own connection ended
    // lets go of it now rather than at its next look.
    virtual void unusedLost() {}
};

// The list of port systems: each under its name as the device window shows it ("ALSA" lists
// "ALSA: port" and "ALSA: Tamborel (virtual)"), with how to make it for an output control.
class OutputRegistry {
  public:
    using Make = std::function<std::unique_ptr<PortSystem>(PortSystemHost&)>;
    struct Entry {
        std::string name;
        Make make;
    };

    OutputRegistry& add(std::string name, Make make) {
        entries_.push_back({std::move(name), std::move(make)});
        return *this;
    }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

// The program's port systems: the ALSA sequencer, then JACK.
OutputRegistry defaultOutputs();

}  // namespace tamborel
