#include "platform/alsa_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "model/errors.h"

namespace tamborel {

namespace {

// How often the delivery thread looks whether its port is still there (a USB device may
// be unplugged while nothing is being sent).
constexpr std::chrono::milliseconds kPortCheck{500};

}  // namespace

bool AlsaOutput::available() {
    int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::vector<std::string> AlsaOutput::ports() {
    std::vector<std::string> names;
    if (!available()) return names;
    try {
        RtMidiOut midi(RtMidi::LINUX_ALSA, kClientName);
        unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = midi.getPortName(i);
            if (!name.empty()) names.push_back(name);
        }
    } catch (const RtMidiError&) {
        // No usable sequencer: no ALSA ports.
        names.clear();
    }
    return names;
}

AlsaOutput::AlsaOutput(BackendListener& listener, const std::string& port)
    : listener_(listener), port_(port) {
    try {
        midi_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        if (port_.empty()) {
            midi_->openVirtualPort(kVirtualPortName);
        } else {
            // The count doubles as "not found": with 3 ports the valid indices are 0 to 2, so an
            // index still at 3 means no name matched. Among equal names the last one wins.
            unsigned count = midi_->getPortCount();
            unsigned index = count;
            for (unsigned i = 0; i < count; ++i)
                if (midi_->getPortName(i) == port_) index = i;
            if (index == count) throw ProgramError(2, "El puerto ALSA " + port_ + " ya no existe");
            midi_->openPort(index, "salida");
        }
    } catch (const RtMidiError& e) {
        throw ProgramError(2, "No se pudo abrir el puerto MIDI ALSA: " + e.getMessage());
    }
    // From here on, failures of the port come through the callback, on the delivery thread.
    midi_->setErrorCallback(&AlsaOutput::errorCallback, this);
    // Started last, because run() uses midi_ at once and needs the port open and the callback set.
    thread_ = std::thread([this] { run(); });
}

AlsaOutput::~AlsaOutput() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    // The thread tests quit_ between messages: one being sent is finished, those still queued are
    // not sent. A caller that needs them out calls flush() first.
    wake_.notify_all();
    thread_.join();
}

int64_t AlsaOutput::now() const {
    return monotonicNs();
}

void AlsaOutput::schedule(int64_t at, const MidiMessage& m) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace(at, TimedEvent::of(m, at, false, 0));
    }
    wake_.notify_all();
}

void AlsaOutput::sendNow(const MidiMessage& m) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The smallest possible key sorts ahead of every timed message, while several immediate
        // ones keep their order.
        queue_.emplace(INT64_MIN, TimedEvent::of(m, 0, true, 0));
    }
    wake_.notify_all();
}

void AlsaOutput::silence() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        // Only a flag is set here; the delivery thread ends the notes, since sounding_ belongs to
        // it. Messages queued after this call stay and go out after the endings.
        stopped_ = true;
    }
    wake_.notify_all();
}

void AlsaOutput::endNotesAt(int64_t at) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace(at, TimedEvent::endOfNotes(at, false, 0));
    }
    wake_.notify_all();
}

void AlsaOutput::flush(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: the last message may be mid-send or a stop still pending. A
    // lost port ends the wait too, and a timeout returns without notice.
    wake_.wait_for(lock, limit,
                   [this] { return lost_ || (queue_.empty() && !sending_ && !stopped_); });
}

void AlsaOutput::errorCallback(RtMidiError::Type type, const std::string& text, void* data) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    auto* self = static_cast<AlsaOutput*>(data);
    // Called on the delivery thread, inside a send or a look at the ports.
    if (self->lost_.exchange(true)) return;
    self->listener_.deviceLost(self, "Se perdio el puerto MIDI ALSA " + self->port_ + " (" + text +
                                         "); la reproduccion se ha detenido");
}

bool AlsaOutput::portPresent() {
    if (port_.empty()) return true;
    unsigned count = midi_->getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (midi_->getPortName(i) == port_) return true;
    return false;
}

void AlsaOutput::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto nextCheck = std::chrono::steady_clock::now() + kPortCheck;
    while (!quit_) {
        if (lost_) {
            queue_.clear();
            wake_.notify_all();
            // Nothing more is sent after a loss; the thread idles here until the destructor sets
            // quit_.
            wake_.wait(lock, [this] { return quit_; });
            break;
        }
        auto steady = std::chrono::steady_clock::now();
        if (steady >= nextCheck) {
            nextCheck = steady + kPortCheck;
            bool present = portPresent();
            if (!present && !lost_.exchange(true)) {
                listener_.deviceLost(this, "El puerto MIDI ALSA " + port_ +
                                               " ha desaparecido; la reproduccion se ha detenido");
            }
            continue;
        }
        // A stop ends what sounds before anything handed over after it goes out.
        TimedEvent e = TimedEvent::endOfNotes(0, true, 0);
        if (stopped_) {
            stopped_ = false;
        } else {
            if (queue_.empty()) {
                wake_.wait_until(lock, nextCheck);
                continue;
            }
            auto first = queue_.begin();
            // Immediate entries skip the subtraction, which would overflow with INT64_MIN.
            // Otherwise a key of 5,000,000 at clock 2,000,000 gives a wait of 3 ms.
            int64_t wait = first->first == INT64_MIN ? 0 : first->first - monotonicNs();
            if (wait > 0) {
                // With a message due in 800 ms and a port check in 300 ms, this sleeps 300 ms at
                // most. After any wake the loop starts over, so a stop or an earlier message that
                // arrived meanwhile goes first.
                auto until = std::min(nextCheck, steady + std::chrono::nanoseconds(wait));
                wake_.wait_until(lock, until);
                continue;
            }
            e = first->second;
            queue_.erase(first);
        }
        // Set before unlocking, so flush() doesn't take the emptied queue for finished work. The
        // lock is released so that callers can queue messages during a send.
        sending_ = true;
        lock.unlock();
        auto send = [this](const TimedEvent& m) {
            midi_->sendMessage(m.bytes, m.size);
            return true;
        };
        if (e.endsNotes())
            sounding_.endAll(e, send);
        else if (send(e))
            sounding_.delivered(e);
        lock.lock();
        sending_ = false;
        if (queue_.empty() && !stopped_) wake_.notify_all();
    }
}

namespace {

class AlsaPorts : public PortSystem {
  public:
    explicit AlsaPorts(PortSystemHost& host) : host_(host) {}
    ~AlsaPorts() override {
        port_.reset();
        virtual_.reset();
    }

    Ports probe() override {
        if (!AlsaOutput::available()) return {};
        return {AlsaOutput::ports(), true};
    }

    OutputBackend& open(const std::string& port) override {
        if (port.empty()) {
            if (!virtual_) virtual_ = std::make_unique<AlsaOutput>(host_.listener(), port);
            return *virtual_;
        }
        // The old port is closed before the new one opens; if opening throws, no system port is
        // held.
        drop(port_);
        port_ = std::make_unique<AlsaOutput>(host_.listener(), port);
        return *port_;
    }

    void letGo() override { drop(port_); }

    void lost(const OutputBackend* backend) override {
        if (backend == port_.get()) drop(port_);
        if (backend == virtual_.get()) drop(virtual_);
    }

  private:
    void drop(std::unique_ptr<AlsaOutput>& out) {
        if (!out) return;
        // The host must let go of the pointer while the object still exists, as reset() destroys
        // it.
        host_.forget(out.get());
        out.reset();
    }

    PortSystemHost& host_;
    std::unique_ptr<AlsaOutput> port_;     // a port of the system
    std::unique_ptr<AlsaOutput> virtual_;  // the virtual port
};

}  // namespace

std::unique_ptr<PortSystem> alsaPorts(PortSystemHost& host) {
    return std::make_unique<AlsaPorts>(host);
}

}  // namespace tamborel
