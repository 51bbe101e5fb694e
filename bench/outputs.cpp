#include "bench/outputs.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>

#include "model/errors.h"

namespace bench {

using namespace tamborel;

NaiveOutput::NaiveOutput(std::string port)
    : port_(std::move(port)), context_(std::make_unique<QObject>()) {
    thread_ = std::thread([this] { loop(); });
}

NaiveOutput::~NaiveOutput() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // The backend goes before the context, because deviceLost posts through the context;
    // destroying that last also drops calls still queued to this object.
    jack_.reset();
    context_.reset();
}

std::string NaiveOutput::nameOf(int16_t id) {
    if (id == -1) return DeviceOutput::kBuiltInName;
    if (id == 0) return "JACK: " + port_;
    throw err::invalidValue();
}

void NaiveOutput::open(int16_t id) {
    if (id != 0) throw ProgramError(2, "Dispositivo MIDI no valido");
    if (!jack_) jack_ = JackOutput::connect(*this);
    if (!jack_) throw ProgramError(2, "No hay ningun servidor JACK en marcha");
    jack_->useTarget(port_);
    open_ = true;
    grid_.reset();
}

void NaiveOutput::close() {
    stop();
    if (jack_) jack_->flush(std::chrono::milliseconds(200));
    open_ = false;
}

void NaiveOutput::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    ++serial_;
    if (jack_) jack_->silence();
}

void NaiveOutput::stepMark() {
    if (!open_) return;
    log.mark(tempo());
    if (!grid_.started()) originNs_ = monotonicNs();
    grid_.mark(0, tempo());
    arm();
}

void NaiveOutput::arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    // Counted from the origin, not from now, so late wake-ups don't add up: a nextDue of 250 ms
    // gives origin + 250,000,000 ns.
    dueNs_ = originNs_ + std::llround(grid_.nextDue() * 1e6);
    wake_.notify_all();
}

void NaiveOutput::sendTimed(const MidiMessage& m, double timeMs) {
    if (!open_) return;
    log.timed(m, timeMs, within());
    if (timeMs > 0 && !grid_.hasTempo() && timeMs != grid_.length()) {
        grid_.setLength(timeMs);
        arm();
    }
    if (m.valid()) jack_->sendNow(m);
}

void NaiveOutput::sendNow(const MidiMessage& m, double) {
    if (open_) log.immediate(m);
    if (open_ && m.valid()) jack_->sendNow(m);
}

void NaiveOutput::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        if (monotonicNs() < dueNs_) {
            wake_.wait_until(
                lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(dueNs_)));
            continue;
        }
        // One arming raises one tick; the next step mark arms again.
        armed_ = false;
        uint64_t serial = serial_;
        QMetaObject::invokeMethod(
            context_.get(),
            [this, serial] {
                if (serial == serial_ && open_) Tick();
            },
            Qt::QueuedConnection);
    }
}

void NaiveOutput::deviceLost(OutputBackend*, const std::string& text) {
    QMetaObject::invokeMethod(
        context_.get(), [this, text] { Error(2, text); }, Qt::QueuedConnection);
}

}  // namespace bench
