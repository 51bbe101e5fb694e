#include "platform/alsa_input.h"

#include <rtmidi/RtMidi.h>

#include <atomic>

#include "model/errors.h"
#include "platform/alsa_output.h"
#include "platform/output_backend.h"

namespace tamborel {

namespace {

// How long between two checks that the port is still there, at the window thread's looks:
// the sequencer tells a reader nothing when a port it reads goes away.
constexpr int64_t kCheckNs = 500'000'000;

class AlsaInputPort : public InputPort {
  public:
    explicit AlsaInputPort(const std::string& port) : port_(port) {
        try {
            midi_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, AlsaOutput::kClientName);
            unsigned index = find(*midi_);
            if (index == kMissing)
                throw ProgramError(2, "El puerto ALSA " + port + " ya no existe");
            // The clock and its start and stop are taken; system exclusive and active
            // sensing are not.
            midi_->ignoreTypes(true, false, true);
            midi_->setCallback(&AlsaInputPort::arrived, this);
            midi_->setErrorCallback(&AlsaInputPort::failed, this);
            midi_->openPort(index, "entrada");
        } catch (const RtMidiError& e) {
            throw ProgramError(2, "No se pudo abrir la entrada MIDI ALSA: " + e.getMessage());
        }
    }
    ~AlsaInputPort() override {
        if (midi_) {
            midi_->cancelCallback();
            midi_->closePort();
        }
    }

    InputRing& ring() override { return ring_; }
    std::optional<std::string> lost() override {
        if (const int64_t now = monotonicNs(); now - checked_ >= kCheckNs) {
            checked_ = now;
            if (!failed_.load() && find(*midi_) == kMissing) failed_.store(true);
        }
        if (!failed_.load()) return std::nullopt;
        return "El puerto MIDI ALSA " + port_ +
               " ha desaparecido; la entrada MIDI deja de escuchar";
    }

  private:
    static constexpr unsigned kMissing = ~0u;
    unsigned find(RtMidiIn& midi) const {
        unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i)
            if (midi.getPortName(i) == port_) return i;
        return kMissing;
    }
    // On the sequencer's reading thread.
    static void arrived(double, std::vector<unsigned char>* message, void* data) {
        auto* self = static_cast<AlsaInputPort*>(data);
        if (!message) return;
        if (receiveIncoming(self->ring_, message->data(), message->size(), monotonicNs()))
            self->ring_.wake();
    }
    static void failed(RtMidiError::Type type, const std::string&, void* data) {
        if (type == RtMidiError::DEBUG_WARNING || type == RtMidiError::WARNING) return;
        static_cast<AlsaInputPort*>(data)->failed_.store(true);
    }

    std::string port_;
    InputRing ring_;
    std::unique_ptr<RtMidiIn> midi_;
    std::atomic<bool> failed_{false};
    int64_t checked_ = monotonicNs();
};

class AlsaInputs : public InputSystem {
  public:
    std::vector<std::string> probe() override {
        std::vector<std::string> names;
        if (!AlsaOutput::available()) return names;
        try {
            RtMidiIn midi(RtMidi::LINUX_ALSA, AlsaOutput::kClientName);
            unsigned count = midi.getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                std::string name = midi.getPortName(i);
                // The program's own ports would only hear what it plays itself.
                if (!name.empty() && name.rfind(AlsaOutput::kClientName, 0) != 0)
                    names.push_back(name);
            }
        } catch (const RtMidiError&) {
            names.clear();
        }
        return names;
    }
    InputPort& open(const std::string& port) override {
        close();
        port_ = std::make_unique<AlsaInputPort>(port);
        return *port_;
    }
    void close() override { port_.reset(); }

  private:
    std::unique_ptr<AlsaInputPort> port_;
};

}  // namespace

std::unique_ptr<InputSystem> alsaInputs() {
    return std::make_unique<AlsaInputs>();
}

}  // namespace tamborel
