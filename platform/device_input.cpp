#include "platform/device_input.h"

#include <QTimer>

#include "model/errors.h"

namespace tamborel {

DeviceInput::DeviceInput(const InputRegistry& inputs, DeviceInputOptions options)
    : options_(options) {
    for (const auto& entry : inputs.entries())
        systems_.push_back({entry.name, entry.make()});
    if (options_.timer) {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(1);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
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
        if (timer_) timer_->start();
        return;
    }
    throw ProgramError(2, "La entrada MIDI " + name + " no existe");
}

void DeviceInput::closePort() {
    if (timer_) timer_->stop();
    if (system_) system_->ports->close();
    system_ = nullptr;
    port_ = nullptr;
    name_ = kNone;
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
