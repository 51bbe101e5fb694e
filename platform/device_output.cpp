#include "platform/device_output.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cmath>

#include <pthread.h>
#include <sched.h>

#include "model/errors.h"
#include "platform/builtin_synth.h"

namespace tamborel {

namespace {
// How long a close waits for the last messages (the notes it ends) to leave.
constexpr std::chrono::milliseconds kFlushLimit{200};
// A try of the audio outputs that takes longer than this is not made again at every start.
constexpr std::chrono::milliseconds kSlowAudioTry{250};
// How long a device's clock may stand still while a tick waits before the device counts as
// lost.
constexpr std::chrono::milliseconds kStalledClock{1500};

// The timing thread asks for the lowest real-time priority where the system grants it (an
// audio group's limits, a privileged user), and otherwise stays as it is. On a machine whose
// every core is busy an ordinary thread waits its turn for tens of milliseconds after its
// sleep ends, more than the margin, and each tick raised that late makes a whole step's notes
// late. It sleeps nearly all the time, so it takes nothing from the others.
void preferRealTime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
}  // namespace

DeviceOutput::DeviceOutput(DeviceOutputOptions options, const OutputRegistry& outputs)
    : options_(std::move(options)), context_(std::make_unique<QObject>()) {
    for (const auto& entry : outputs.entries())
        systems_.push_back({entry.name, entry.make(*this)});
    timer_ = std::thread([this] { tickLoop(); });
}

DeviceOutput::~DeviceOutput() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    timer_.join();
    if (open_ && active_) {
        active_->silence();
        active_->flush(kFlushLimit);
    }
    endFinishing();
    active_ = last_ = nullptr;
    for (auto& s : systems_)
        s.ports.reset();
    synth_.reset();
    // Last: events still queued for this control die with their context.
    context_.reset();
}

// ---- devices ----

int16_t DeviceOutput::deviceCount() {
    devices_.clear();
    if (options_.systemPorts) {
        std::vector<size_t> withVirtual;
        for (size_t s = 0; s < systems_.size(); ++s) {
            PortSystem::Ports ports = systems_[s].ports->probe();
            for (auto& p : ports.names) {
                std::string name = systems_[s].name + ": " + p;
                devices_.push_back({s, std::move(p), std::move(name)});
            }
            if (ports.virtualOutput) withVirtual.push_back(s);
        }
        for (size_t s : withVirtual)
            devices_.push_back({s, std::string(), systems_[s].name + ": Tamborel (virtual)"});
    }
    return static_cast<int16_t>(std::min<size_t>(devices_.size(), INT16_MAX));
}

void DeviceOutput::retryAudio() {
    if (open_) close();
    endFinishing();
    noAudioReported_ = false;
    retryAtStart_ = true;
    if (synth_ && synth_->silent()) synth_->openAudio(options_.audioDrivers);
}

void DeviceOutput::setSoundFont(const std::string& path) {
    if (path == options_.soundFont) return;
    options_.soundFont = path;
    if (!synth_) return;
    // The synthesizer is made anew with the other SoundFont when it is next opened.
    if (open_ && active_ == synth_.get()) close();
    endFinishing();
    if (last_ == synth_.get()) last_ = nullptr;
    synth_.reset();
}

std::string DeviceOutput::nameOf(int16_t id) {
    if (id == -1) return kBuiltInName;
    if (id < 0 || static_cast<size_t>(id) >= devices_.size()) throw err::invalidValue();
    return devices_[static_cast<size_t>(id)].name;
}

BuiltInSynth& DeviceOutput::synth() {
    if (synth_) return *synth_;
    const auto audio =
        options_.offlineSynth ? BuiltInSynth::Audio::Offline : BuiltInSynth::Audio::Devices;
    try {
        synth_ = std::make_unique<BuiltInSynth>(listener(), audio, options_.audioDrivers,
                                                options_.soundFont);
    } catch (const ProgramError&) {
        // A chosen SoundFont that the library will not load after all: the best one
        // installed plays instead.
        if (options_.soundFont.empty()) throw;
        options_.soundFont.clear();
        synth_ = std::make_unique<BuiltInSynth>(listener(), audio, options_.audioDrivers,
                                                options_.soundFont);
    }
    return *synth_;
}

bool DeviceOutput::isOpenDevice(const OutputBackend* backend) const {
    return open_ && active_ == backend;
}

void DeviceOutput::forget(const OutputBackend* backend) {
    if (last_ == backend) last_ = nullptr;
    if (finishing_ == backend) finishing_ = nullptr;
}

OutputBackend& DeviceOutput::openDevice(const Device& d) {
    for (auto& s : systems_)
        s.ports->letGo();
    return systems_[d.system].ports->open(d.port);
}

// ---- actions ----

void DeviceOutput::open(int16_t id) {
    if (open_) close();
    endFinishing();
    if (id < -1 || id >= static_cast<int>(devices_.size()))
        throw ProgramError(2, "Dispositivo MIDI no valido");
    // The synthesizer found no audio output before (no audio server ran): one may run now.
    if (id == -1 && synth_ && synth_->silent() && retryAtStart_) {
        const auto began = std::chrono::steady_clock::now();
        synth_->openAudio(options_.audioDrivers);
        if (std::chrono::steady_clock::now() - began > kSlowAudioTry) retryAtStart_ = false;
    }
    OutputBackend* b = id == -1 ? &synth() : &openDevice(devices_[static_cast<size_t>(id)]);
    active_ = last_ = b;
    open_ = true;
    undelivered_ = false;
    grid_.reset();
    // A step that hands over no timed message keeps the last length known.
    grid_.setLength(lastLength_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = b;
        armed_ = false;
        ++tickSerial_;
        ++openSerial_;
    }
    if (id == -1 && synth_->silent() && !noAudioReported_) {
        noAudioReported_ = true;
        post([this] { Error(kNoAudio, kNoAudioText); });
    }
}

void DeviceOutput::close() {
    if (!open_) return;
    stop();
    active_->flush(kFlushLimit);
    closed();
}

void DeviceOutput::closed() {
    open_ = false;
    active_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = nullptr;
    armed_ = false;
    ++tickSerial_;
}

void DeviceOutput::endStart() {
    if (onTimeline_) timeline_->end();
    onTimeline_ = onFrames_ = false;
    awaiting_ = armsHere_ = false;
    held_.clear();
}

void DeviceOutput::stop() {
    disarm();
    clocksOwed_ = false;
    endStart();
    if (!open_ || !active_) return;
    // What the device was given ends; what it was not given is dropped, however far ahead
    // of its time it was handed over. Nothing was handed over since the last stop: that
    // stop's own messages (the clock's Stop) are still on their way, and a second drop
    // would lose them.
    if (undelivered_) active_->silence();
    undelivered_ = false;
    if (clockRunning_) {
        clockRunning_ = false;
        active_->sendNow(MidiMessage{clockmsg::kStop, 0, 0});
    }
}

void DeviceOutput::finish() {
    if (!open_ || !active_) {
        stop();
        return;
    }
    disarm();
    if (clocksOwed_) fillClocks();
    clocksOwed_ = false;
    // The last step sounds to its end, where the next step would have begun; then the notes
    // the device was given end. The window thread does not wait for it.
    const int64_t end = grid_.started() ? stepUnits(grid_.nextDue()) : active_->now();
    active_->endNotesAt(end);
    if (clockRunning_) {
        clockRunning_ = false;
        active_->schedule(end, MidiMessage{clockmsg::kStop, 0, 0});
    }
    finishing_ = active_;
    undelivered_ = false;
    closed();
}

void DeviceOutput::endFinishing() {
    // A new start, or the program's end, does not wait for the end of a finished song: what
    // it left sounding ends now.
    if (!finishing_) return;
    finishing_->silence();
    finishing_->flush(kFlushLimit);
    finishing_ = nullptr;
}

void DeviceOutput::stepMark() {
    if (!open_) return;
    const bool first = !grid_.started();
    if (first) {
        startUnits_ = active_->now() + active_->firstStepLead();
        if (timeline_ && timeline_->active()) {
            // The start waits for its place on the shared timeline; every step after it
            // lies where the timeline puts it, read afresh at each step.
            startNs_ = timeline_->begin(active_->monotonicAt(startUnits_));
            onTimeline_ = true;
            awaiting_ = timeline_->awaitingFirst();
            if (awaiting_) {
                // The first step's place is the clock still to come: its messages are timed
                // from now on and held, by the device itself when it can place them on that
                // clock, else here; the next step waits for the clock.
                armsHere_ = active_->armsFirstStep();
                if (armsHere_) active_->armAt(startUnits_);
            } else {
                placeOnTimeline();
            }
        }
    }
    if (clocksOwed_) fillClocks();
    grid_.mark(0, tempo());
    grid_.setSwing(swing());
    if (grid_.tempoChanged()) {
        const int64_t units = stepUnits(grid_.current());
        TempoFrom(*grid_.tempo(),
                  StartTime{active_->monotonicAt(units), active_->serverFrameAt(units)});
    }
    ++stepSerial_;
    if (sendsClock()) clockStep(first);
    if (first) startPosition_ = 0;
    rearm();
}

void DeviceOutput::placeOnTimeline() {
    // A timeline that counts the frames of this device's server places the steps on them;
    // every other goes through the monotonic clock.
    const std::optional<int64_t> frame = timeline_->frameAt(0);
    const std::optional<int64_t> units =
        frame ? active_->unitsAtServerFrame(static_cast<uint32_t>(*frame)) : std::nullopt;
    onFrames_ = units.has_value();
    if (onFrames_) {
        startUnits_ = *units;
        startFrame_ = *frame;
        grid_.setSource([this](int64_t k) {
            const std::optional<int64_t> f = timeline_->frameAt(k);
            const int64_t at =
                f ? startUnits_ + (*f - startFrame_) : active_->unitsAt(timeline_->stepAt(k));
            return static_cast<double>(at - startUnits_) / active_->unitsPerMs();
        });
    } else {
        grid_.setSource([this](int64_t k) {
            return static_cast<double>(timeline_->stepAt(k) - startNs_) / 1e6;
        });
    }
}

void DeviceOutput::rearm() {
    if (awaiting_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    due_ = stepUnits(grid_.nextDue()) - active_->handoverLead() -
           std::llround(options_.marginMs * active_->unitsPerMs());
    wake_.notify_all();
    if (clock_->drivenByCaller() && dueLocked(clock_->now())) raiseTickLocked();
}

void DeviceOutput::timelineMoved() {
    if (!open_ || !onTimeline_) return;
    if (awaiting_) {
        if (timeline_->awaitingFirst()) return;
        // The first clock came: the steps lie on the timeline from it on, and the first
        // step's messages, unless the device placed them itself, go out from its place.
        awaiting_ = false;
        startNs_ = timeline_->stepAt(0);
        placeOnTimeline();
        const int64_t first = stepUnits(0);
        if (!armsHere_)
            for (const auto& [offset, m] : held_)
                active_->schedule(first + offset, m);
        held_.clear();
        rearm();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_) return;
    due_ = stepUnits(grid_.nextDue()) - active_->handoverLead() -
           std::llround(options_.marginMs * active_->unitsPerMs());
    wake_.notify_all();
}

void DeviceOutput::sendTimed(const MidiMessage& m, double timeMs) {
    if (!open_) return;
    // A step whose tempo is known has its length already; the notes' time is their own.
    if (timeMs > 0 && !grid_.hasTempo() && timeMs != grid_.length()) {
        grid_.setLength(timeMs);
        lastLength_ = timeMs;
        std::lock_guard<std::mutex> lock(mutex_);
        if (armed_) {
            due_ = stepUnits(grid_.nextDue()) - active_->handoverLead() -
                   std::llround(options_.marginMs * active_->unitsPerMs());
            wake_.notify_all();
        }
    }
    // A data byte above 127 would reach the device as a status byte and garble the stream.
    if (!m.valid()) return;
    undelivered_ = true;
    if (awaiting_) {
        const int64_t at = stepUnits(grid_.onset(within()));
        if (armsHere_)
            active_->scheduleArmed(at, m);
        else
            held_.emplace_back(at - startUnits_, m);
    } else if (grid_.started())
        active_->schedule(stepUnits(grid_.onset(within())), m);
    else
        active_->sendNow(m);
}

void DeviceOutput::sendNow(const MidiMessage& m, double) {
    if (!m.valid()) return;
    // With no device open, the message goes to the device last opened (a program picked
    // while nothing plays is heard at the next start).
    OutputBackend* to = open_ ? active_ : last_;
    if (!to) return;
    undelivered_ = true;
    to->sendNow(m);
}

bool DeviceOutput::sendsClock() const {
    return midiClock_ && active_ && active_ != synth_.get();
}

void DeviceOutput::clockStep(bool first) {
    // A clock asked for while playing begins with the next start.
    if (!first && !clockRunning_) return;
    const int64_t at = stepUnits(grid_.current());
    if (first) {
        // Start means the beginning of the song; elsewhere the device is told where first
        // and then continues from there.
        int pos = std::clamp(startPosition_, 0, 0x3FFF);
        if (pos > 0) {
            active_->schedule(at,
                              MidiMessage{clockmsg::kSongPosition, static_cast<int16_t>(pos & 0x7F),
                                          static_cast<int16_t>(pos >> 7)});
            active_->schedule(at, MidiMessage{clockmsg::kContinue, 0, 0});
        } else {
            active_->schedule(at, MidiMessage{clockmsg::kStart, 0, 0});
        }
        clockRunning_ = true;
    }
    active_->schedule(at, MidiMessage{clockmsg::kClock, 0, 0});
    undelivered_ = true;
    // The step's length is known once its timed messages are handed over, which the tick's
    // handler does right after this mark: the other clocks of the step follow then, at the
    // end of the tick, or for the first step of a start, once the start is done.
    clocksOwed_ = true;
    uint64_t serial = stepSerial_;
    post([this, serial] {
        if (serial == stepSerial_ && clocksOwed_) fillClocks();
    });
}

void DeviceOutput::fillClocks() {
    clocksOwed_ = false;
    if (!open_ || !sendsClock() || !clockRunning_) return;
    const double from = grid_.current();
    const double span = grid_.nextDue() - from;
    for (int i = 1; i < clockmsg::kPerStep; ++i)
        active_->schedule(stepUnits(from + span * i / clockmsg::kPerStep),
                          MidiMessage{clockmsg::kClock, 0, 0});
}

std::optional<StartTime> DeviceOutput::startTime() const {
    if (!open_ || !active_ || !grid_.started()) return std::nullopt;
    const int64_t units = stepUnits(0);
    return StartTime{onTimeline_ ? startNs_ : active_->monotonicAt(units),
                     active_->serverFrameAt(units)};
}

std::optional<int64_t> DeviceOutput::stepNs() const {
    if (!open_ || !active_ || !grid_.started()) return std::nullopt;
    if (onTimeline_) return startNs_ + std::llround(grid_.current() * 1e6);
    return active_->monotonicAt(stepUnits(grid_.current()));
}

int64_t DeviceOutput::stepUnits(double ms) const {
    if (!active_) return 0;
    // On a shared timeline the steps lie on the monotonic clock; each is taken to the
    // device's clock through the tie the device keeps with it now.
    if (onTimeline_ && !onFrames_ && !awaiting_)
        return active_->unitsAt(startNs_ + std::llround(ms * 1e6));
    return startUnits_ + std::llround(ms * active_->unitsPerMs());
}

// ---- the built-in synthesizer offline ----

void DeviceOutput::renderBuiltIn(float* left, float* right, int frames) {
    if (!synth_ || !options_.offlineSynth) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    synth_->render(left, right, frames);
}

double DeviceOutput::builtInSampleRate() const {
    return synth_ ? synth_->sampleRate() : BuiltInSynth::kSampleRate;
}

int64_t DeviceOutput::builtInPosition() const {
    return synth_ ? synth_->position() : 0;
}

int DeviceOutput::builtInVoices() const {
    return synth_ ? synth_->activeVoices() : 0;
}

std::string DeviceOutput::builtInAudioDriver() const {
    return synth_ ? synth_->audioDriver() : std::string();
}

// ---- ticks ----

bool DeviceOutput::dueLocked(int64_t now) const {
    return armed_ && now >= due_;
}

void DeviceOutput::raiseTickLocked() {
    armed_ = false;
    const uint64_t serial = tickSerial_;
    const int64_t due = due_, raised = clock_->now();
    post([this, serial, due, raised] { onTick(serial, due, raised); });
}

void DeviceOutput::disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    ++tickSerial_;
}

void DeviceOutput::tickLoop() {
    preferRealTime();
    std::unique_lock<std::mutex> lock(mutex_);
    // A device clock that stands still while a tick waits means its stream has stopped
    // (an audio server that went away takes the synthesizer's stream with it).
    OutputBackend* watched = nullptr;
    int64_t lastNow = 0;
    auto lastMove = std::chrono::steady_clock::now();
    while (!quit_) {
        if (!armed_ || !clock_ || clock_->drivenByCaller()) {
            watched = nullptr;
            wake_.wait(lock);
            continue;
        }
        int64_t now = clock_->now();
        auto steady = std::chrono::steady_clock::now();
        if (watched != clock_ || now != lastNow) {
            watched = clock_;
            lastNow = now;
            lastMove = steady;
        } else if (steady - lastMove > kStalledClock) {
            armed_ = false;
            watched = nullptr;
            postLostLocked(clock_,
                           "La salida de audio del dispositivo se ha detenido; la "
                           "reproduccion se ha detenido");
            continue;
        }
        if (dueLocked(now)) {
            raiseTickLocked();
            continue;
        }
        // One sleep until the deadline: the device's clock keeps pace with the monotonic
        // one (a JACK server's frames, an audio stream's samples), so waking up in between
        // would only cost CPU. A clock found behind on waking (an audio stream moves a whole
        // buffer at a time) is waited for again. Long steps are slept in parts, so that a
        // clock that stopped is still noticed in time.
        double us = static_cast<double>(due_ - now) / clock_->unitsPerMs() * 1000.0;
        auto wait = std::chrono::microseconds(std::clamp<int64_t>(
            std::llround(std::ceil(us)), 200,
            std::chrono::duration_cast<std::chrono::microseconds>(kStalledClock).count() / 3));
        wake_.wait_for(lock, wait);
    }
}

void DeviceOutput::clockMoved(OutputBackend* backend) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clock_ == backend && dueLocked(backend->now())) raiseTickLocked();
}

void DeviceOutput::onTick(uint64_t serial, int64_t due, int64_t raised) {
    if (serial != tickSerial_ || !open_) return;
    tickTimes_ = {tickTimes_.count + 1, due, raised, active_->now()};
    Tick();
    // The step's timed messages are handed over: its other clocks go with them, within the
    // margin the tick gave, rather than when the event loop comes round again.
    if (clocksOwed_) fillClocks();
}

void DeviceOutput::deviceLost(OutputBackend* backend, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clock_ == backend) armed_ = false;
    postLostLocked(backend, text);
}

void DeviceOutput::postLostLocked(OutputBackend* backend, const std::string& text) {
    uint64_t serial = openSerial_;
    post([this, backend, text, serial] { onLost(backend, text, serial); });
}

void DeviceOutput::onLost(OutputBackend* backend, const std::string& text, uint64_t openSerial) {
    bool current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current = open_ && active_ == backend && openSerial == openSerial_;
        if (current) {
            armed_ = false;
            ++tickSerial_;
            clock_ = nullptr;
        }
    }
    if (!current) {
        for (auto& s : systems_)
            s.ports->unusedLost();
        return;
    }
    endStart();
    open_ = false;
    active_ = nullptr;
    clockRunning_ = clocksOwed_ = false;
    playingLost();
    if (last_ == backend) last_ = nullptr;
    for (auto& s : systems_)
        s.ports->lost(backend);
    Lost();
    Error(kDeviceLost, text);
}

void DeviceOutput::post(std::function<void()> f) {
    QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
}

}  // namespace tamborel
