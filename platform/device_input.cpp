#include "platform/device_input.h"

#include <QSocketNotifier>
#include <QTimer>

#include "model/errors.h"

namespace tamborel {

namespace {

// How often the window thread looks at an input that has not woken it: a port that went away
// tells nothing.
constexpr int kSlowLookMs = 200;

}  // namespace

DeviceInput::DeviceInput(const InputRegistry& inputs, DeviceInputOptions options)
    : options_(options) {
    for (const auto& entry : inputs.entries())
        systems_.push_back({entry.name, entry.make()});
    if (options_.timer) {
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kSlowLookMs);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { look(); });
        again_ = std::make_unique<QTimer>();
        again_->setSingleShot(true);
        again_->setInterval(0);
        QObject::connect(again_.get(), &QTimer::timeout, [this] { look(); });
    }
}

DeviceInput::~DeviceInput() {
    closePort();
}

std::vector<std::string> DeviceInput::inputs() {
    std::vector<std::string> names{kNone};
    for (auto& s : systems_)
        for (const auto& p : s.ports->probe())
            names.push_back(s.name + ": " + p);
    return names;
}

void DeviceInput::listen(const std::string& name) {
    closePort();
    if (name.empty() || name == kNone) return;
    for (auto& s : systems_) {
        const std::string prefix = s.name + ": ";
        if (name.rfind(prefix, 0) != 0) continue;
        InputPort& port = s.ports->open(name.substr(prefix.size()));
        // What waited from an earlier listening is not of this one.
        IncomingMidi m;
        while (port.ring().pop(m)) {
        }
        system_ = &s;
        port_ = &port;
        name_ = name;
        if (timer_) {
            timer_->start();
            if (const int fd = port.ring().wakeFd(); fd >= 0) {
                woken_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                // Looked at at once: a clock being followed places the next steps by what
                // came, and a turn of the loop later may be too late for them.
                QObject::connect(woken_.get(), &QSocketNotifier::activated, [this] {
                    if (port_) port_->ring().woken();
                    waking_ = true;
                    look();
                    waking_ = false;
                });
            }
            // What came before the notifier was there.
            if (!port.ring().empty()) again_->start();
        }
        return;
    }
    throw ProgramError(2, "La entrada MIDI " + name + " no existe");
}

void DeviceInput::closePort() {
    if (timer_) timer_->stop();
    if (again_) again_->stop();
    // A handler that listens elsewhere from within the wake: its notifier goes once the
    // wake is over.
    if (woken_ && waking_) {
        woken_->setEnabled(false);
        woken_.release()->deleteLater();
    }
    woken_.reset();
    if (system_) system_->ports->close();
    system_ = nullptr;
    port_ = nullptr;
    name_ = kNone;
}

void DeviceInput::look() {
    if (poll() && again_) again_->start();
}

bool DeviceInput::poll() {
    if (!port_) return false;
    InputPort* port = port_;
    IncomingMidi m;
    for (size_t n = 0; n < options_.perLook; ++n) {
        if (!port->ring().pop(m)) break;
        Received(m);
        // A handler may have listened elsewhere.
        if (port_ != port) return false;
    }
    if (!port->ring().empty()) return true;
    if (auto text = port->lost()) {
        closePort();
        Lost(*text);
    }
    return false;
}

}  // namespace tamborel
