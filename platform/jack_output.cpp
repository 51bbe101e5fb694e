#include "platform/jack_output.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include "model/errors.h"

namespace tamborel {

namespace {

void quiet(const char*) {}

// Waits, at most `limit`, until `done` holds.
template <typename F>
bool waitFor(F&& done, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

}  // namespace

jack_client_t* JackOutput::openClient(const char* name, jack_options_t options,
                                      jack_status_t* status) {
    return jack_client_open(name, options, status);
}

std::unique_ptr<JackOutput> JackOutput::connect(BackendListener& listener, ClientOpener open) {
    // The library's own complaints (no server, a lost server) reach the musician through the
    // program's messages instead.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // A server that answers but fails the exchange (a busy machine, other clients coming
    // and going) is asked again after a short pause; one that nobody runs is not.
    jack_client_t* client = nullptr;
    for (int attempt = 0; attempt < kOpenAttempts && !client; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack_status_t status{};
        client = open(kClientName, JackNoStartServer, &status);
        if (!client && !(status & JackServerError)) return nullptr;
    }
    if (!client) return nullptr;
    return std::unique_ptr<JackOutput>(new JackOutput(listener, client));
}

void JackOutput::start() {
    if (active_) return;
    // The ports come with the first use, and with them the process cycle: a client that
    // only lists the server's ports wakes at no period.
    port_ = jack_port_register(client_, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    virtualPort_ =
        jack_port_register(client_, kVirtualPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    inputPort_ =
        jack_port_register(client_, kInputPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port_ || !virtualPort_ || !inputPort_ || jack_activate(client_) != 0)
        throw ProgramError(2, "No se pudo usar el servidor JACK");
    active_ = true;
    // The clock is known from the first cycle on.
    if (!waitFor([&] { return dead() || running_.load(); }, std::chrono::milliseconds(2000)) ||
        dead())
        throw ProgramError(2, "No se pudo usar el servidor JACK");
}

JackOutput::JackOutput(BackendListener& listener, jack_client_t* client)
    : listener_(listener), client_(client) {
    rate_ = jack_get_sample_rate(client_);
    period_.store(jack_get_buffer_size(client_));
    jack_set_process_callback(client_, &JackOutput::processCallback, this);
    jack_set_buffer_size_callback(client_, &JackOutput::bufferSizeCallback, this);
    jack_set_port_registration_callback(client_, &JackOutput::portRegistrationCallback, this);
    jack_on_info_shutdown(client_, &JackOutput::shutdownCallback, this);
}

JackOutput::~JackOutput() {
    if (active_ && !dead()) jack_deactivate(client_);
    jack_client_close(client_);
}

std::vector<std::string> JackOutput::inputPorts() const {
    std::vector<std::string> names;
    if (dead()) return names;
    // The name is asked of the server, which may have given another one if ours was taken. The
    // colon keeps a client whose name merely begins like ours in the list.
    std::string own = std::string(jack_get_client_name(client_)) + ":";
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!ports) return names;
    for (const char** p = ports; *p; ++p) {
        std::string name = *p;
        if (name.rfind(own, 0) != 0) names.push_back(name);
    }
    jack_free(ports);
    return names;
}

std::vector<std::string> JackOutput::outputPorts() const {
    std::vector<std::string> names;
    if (dead()) return names;
    std::string own = std::string(jack_get_client_name(client_)) + ":";
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (!ports) return names;
    for (const char** p = ports; *p; ++p) {
        std::string name = *p;
        if (name.rfind(own, 0) != 0) names.push_back(name);
    }
    jack_free(ports);
    return names;
}

void JackOutput::listenTo(const std::string& port) {
    if (dead()) throw ProgramError(2, "Se perdio la conexion con el servidor JACK");
    start();
    stopListening();
    if (!port.empty()) {
        jack_port_t* p = jack_port_by_name(client_, port.c_str());
        if (!p) throw ProgramError(2, "El puerto JACK " + port + " ya no existe");
        int rc = jack_connect(client_, port.c_str(), jack_port_name(inputPort_));
        if (rc != 0 && rc != EEXIST)
            throw ProgramError(2, "No se pudo conectar con el puerto JACK " + port);
        sourceName_ = port;
        sourcePort_.store(p);
    }
    sourceLost_.store(false);
    listening_.store(true, std::memory_order_release);
}

void JackOutput::stopListening() {
    listening_.store(false, std::memory_order_release);
    if (sourcePort_.exchange(nullptr) && !dead())
        jack_disconnect(client_, sourceName_.c_str(), jack_port_name(inputPort_));
    sourceName_.clear();
}

void JackOutput::useTarget(const std::string& port) {
    if (dead()) throw ProgramError(2, "Se perdio la conexion con el servidor JACK");
    start();
    jack_port_t* p = jack_port_by_name(client_, port.c_str());
    if (!p) throw ProgramError(2, "El puerto JACK " + port + " ya no existe");
    if (port != targetName_ || !jack_port_connected_to(port_, port.c_str())) {
        jack_port_disconnect(client_, port_);
        int rc = jack_connect(client_, jack_port_name(port_), port.c_str());
        if (rc != 0 && rc != EEXIST)
            throw ProgramError(2, "No se pudo conectar con el puerto JACK " + port);
    }
    {
        std::lock_guard<std::mutex> lock(nameMutex_);
        targetName_ = port;
    }
    targetPort_.store(p);
    lostReported_.store(false);
    target_.store(kPort);
}

void JackOutput::useVirtual() {
    if (dead()) throw ProgramError(2, "Se perdio la conexion con el servidor JACK");
    start();
    targetPort_.store(nullptr);
    lostReported_.store(false);
    target_.store(kVirtual);
}

void JackOutput::release() {
    // Must come before the target is cleared, since the process thread writes nothing without one.
    // The limit holds for each of flush()'s two waits, so this can block for about 400 ms.
    flush(std::chrono::milliseconds(200));
    targetPort_.store(nullptr);
    target_.store(kNone);
}

int64_t JackOutput::now() const {
    int64_t ns = monotonicNs() - originNs_.load(std::memory_order_acquire);
    // At 48000 frames a second, 10 ms after the origin is frame 480.
    return static_cast<int64_t>(static_cast<double>(ns) * rate_ / 1e9);
}

int64_t JackOutput::unitsAt(int64_t atNs) const {
    int64_t ns = atNs - tieNs_.load(std::memory_order_acquire);
    return static_cast<int64_t>(std::llround(static_cast<double>(ns) * rate_ / 1e9));
}

int64_t JackOutput::monotonicAt(int64_t units) const {
    return tieNs_.load(std::memory_order_acquire) +
           std::llround(static_cast<double>(units) * 1e9 / rate_);
}

std::optional<uint32_t> JackOutput::serverFrameAt(int64_t units) const {
    if (!running_.load(std::memory_order_acquire)) return std::nullopt;
    return base_.load(std::memory_order_acquire) + static_cast<uint32_t>(units);
}

std::optional<int64_t> JackOutput::unitsAtServerFrame(uint32_t frame) const {
    if (!running_.load(std::memory_order_acquire)) return std::nullopt;
    const int64_t now = this->now();
    const uint32_t serverNow = base_.load(std::memory_order_acquire) + static_cast<uint32_t>(now);
    return now + static_cast<int32_t>(frame - serverNow);
}

void JackOutput::flush(std::chrono::milliseconds limit) {
    // Once the ring is empty and the last stop carried out, the cycle that took the last
    // messages writes them; one more cycle and they have reached the ports connected to
    // ours.
    if (dead() || !active_) return;
    if (!waitFor([this] { return dead() || drained(); }, limit)) return;
    uint64_t seen = cycles_.load();
    waitFor([&] { return dead() || cycles_.load() > seen + 1; }, limit);
}

int JackOutput::processCallback(jack_nframes_t frames, void* data) {
    return static_cast<JackOutput*>(data)->process(frames);
}

int JackOutput::process(jack_nframes_t frames) {
    jack_nframes_t cycle = jack_last_frame_time(client_);
    if (started_) frames_ += static_cast<jack_nframes_t>(cycle - lastCycle_);
    started_ = true;
    lastCycle_ = cycle;
    base_.store(cycle - static_cast<uint32_t>(frames_), std::memory_order_release);
    const int64_t processed = monotonicNs();
    originNs_.store(processed - static_cast<int64_t>(static_cast<double>(frames_) * 1e9 / rate_),
                    std::memory_order_release);
    tieNs_.store(tie_.cycle(processed, frames_, rate_), std::memory_order_release);
    running_.store(true, std::memory_order_release);

    // What arrived at "entrada" in the cycle just captured, stamped with its frame. It is
    // read before the output is written, so that a step armed for the master's first clock
    // goes out on that clock's frame in this same cycle.
    const int64_t start = frames_;
    if (listening_.load(std::memory_order_acquire)) {
        void* in = jack_port_get_buffer(inputPort_, frames);
        const uint32_t count = jack_midi_get_event_count(in);
        bool arrived = false;
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, in, i) != 0) continue;
            if (ev.size >= 1 && (ev.buffer[0] == 0xFA || ev.buffer[0] == 0xFB)) {
                awaitingClock_ = true;
                firstClock_.reset();
            } else if (ev.size >= 1 && ev.buffer[0] == 0xF8 && awaitingClock_) {
                awaitingClock_ = false;
                firstClock_ = start + ev.time;
            }
            arrived = receiveIncoming(*incoming_, ev.buffer, ev.size, monotonicAt(start + ev.time),
                                      cycle + ev.time) ||
                      arrived;
        }
        // One wake for the cycle's messages, in cycles that brought any.
        if (arrived) incoming_->wake();
    }
    releaseArmed(firstClock_ ? std::optional<int64_t>(*firstClock_ -
                                                      armBase_.load(std::memory_order_acquire))
                             : std::nullopt);

    void* out = jack_port_get_buffer(port_, frames);
    void* virtualOut = jack_port_get_buffer(virtualPort_, frames);
    jack_midi_clear_buffer(out);
    jack_midi_clear_buffer(virtualOut);
    int target = target_.load(std::memory_order_acquire);
    void* buffer = target == kPort ? out : target == kVirtual ? virtualOut : nullptr;

    deliverBefore(start + frames, [&](const TimedEvent& e) {
        // With no port to send to, no note starts, and none sounds that could be ended.
        if (!buffer) return (e.bytes[0] & 0xF0) != 0x90;
        int64_t offset = e.now ? 0 : std::max<int64_t>(0, e.at - start);
        return jack_midi_event_write(buffer, static_cast<jack_nframes_t>(offset), e.bytes,
                                     e.size) == 0;
    });

    cycles_.fetch_add(1, std::memory_order_release);
    return 0;
}

int JackOutput::bufferSizeCallback(jack_nframes_t frames, void* data) {
    static_cast<JackOutput*>(data)->period_.store(frames);
    return 0;
}

void JackOutput::shutdownCallback(jack_status_t, const char*, void* data) {
    auto* self = static_cast<JackOutput*>(data);
    self->dead_.store(true, std::memory_order_release);
    // Told even after a port of the server went away: the client must be let go of now (see
    // unusedLost); a second report for the same start shows no second message.
    self->lostReported_.store(true);
    self->listener_.deviceLost(
        self, "Se perdio la conexion con el servidor JACK; la reproduccion se ha detenido");
}

void JackOutput::portRegistrationCallback(jack_port_id_t port, int registered, void* data) {
    auto* self = static_cast<JackOutput*>(data);
    if (registered || self->dead()) return;
    jack_port_t* gone = jack_port_by_id(self->client_, port);
    jack_port_t* source = self->sourcePort_.load();
    if (source && gone == source) self->sourceLost_.store(true, std::memory_order_release);
    jack_port_t* target = self->targetPort_.load();
    if (!target || gone != target) return;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(self->nameMutex_);
        name = self->targetName_;
    }
    self->lose("El puerto JACK " + name + " ha desaparecido; la reproduccion se ha detenido");
}

void JackOutput::lose(const std::string& text) {
    // The exchange lets just one report through, even if port and server vanish together, until a
    // target is chosen again.
    if (!lostReported_.exchange(true)) listener_.deviceLost(this, text);
}

namespace {

class JackPorts : public PortSystem {
  public:
    explicit JackPorts(PortSystemHost& host, JackLoan* loan = nullptr) : host_(host), loan_(loan) {
        if (loan_) loan_->lend = [this] { return client(); };
    }
    ~JackPorts() override {
        if (loan_) {
            loan_->lend = nullptr;
            if (client_ && loan_->returning) loan_->returning(client_.get());
        }
    }

    Ports probe() override {
        JackOutput* j = client();
        if (!j) return {};
        return {j->inputPorts(), true};
    }

    OutputBackend& open(const std::string& port) override {
        JackOutput* j = client();
        if (!j) throw ProgramError(2, "No hay ningun servidor JACK en marcha");
        if (port.empty())
            j->useVirtual();
        else
            j->useTarget(port);
        return *j;
    }

    void lost(const OutputBackend* backend) override {
        if (client_ && backend == client_.get() && client_->dead()) drop();
    }
    void unusedLost() override {
        // libjack frees, at the next opening of any client after a server ended, every
        // client still open, and closing one of those afterwards touches freed memory: a
        // client whose server ended is closed before anything opens another (the JACK
        // transport, the synthesizer's audio).
        if (client_ && client_->dead() && !host_.isOpenDevice(client_.get())) drop();
    }

  private:
    JackOutput* client() {
        // A dead client that is still the open device is handed out as it is: it lists no ports,
        // and choosing a target on it throws.
        if (client_ && client_->dead() && !host_.isOpenDevice(client_.get())) drop();
        if (!client_) client_ = JackOutput::connect(host_.listener());
        return client_.get();
    }

    void drop() {
        if (loan_ && loan_->returning) loan_->returning(client_.get());
        host_.forget(client_.get());
        client_.reset();
    }

    PortSystemHost& host_;
    JackLoan* loan_;
    std::unique_ptr<JackOutput> client_;
};

class JackInputPort : public InputPort {
  public:
    JackOutput* client = nullptr;
    std::string source;  // empty: "entrada" alone
    bool returned = false;

    InputRing& ring() override { return client ? client->incoming() : empty_; }
    std::optional<std::string> lost() override {
        if (returned || !client || client->dead())
            return "Se perdio la conexion con el servidor JACK; la entrada MIDI deja de escuchar";
        if (client->sourceLost())
            return "El puerto JACK " + source +
                   " ha desaparecido; la entrada MIDI deja de escuchar";
        return std::nullopt;
    }

  private:
    InputRing empty_;
};

class JackInputs : public InputSystem {
  public:
    explicit JackInputs(JackLoan& loan) : loan_(loan) {
        loan_.returning = [this](const JackOutput* c) {
            if (port_ && port_->client == c) {
                port_->client = nullptr;
                port_->returned = true;
            }
        };
    }
    ~JackInputs() override {
        close();
        loan_.returning = nullptr;
    }

    std::vector<std::string> probe() override {
        JackOutput* j = loan_.client();
        if (!j || j->dead()) return {};
        std::vector<std::string> names{j->inputName()};
        for (auto& p : j->outputPorts())
            names.push_back(std::move(p));
        return names;
    }

    InputPort& open(const std::string& port) override {
        close();
        JackOutput* j = loan_.client();
        if (!j) throw ProgramError(2, "No hay ningun servidor JACK en marcha");
        const std::string source = port == j->inputName() ? std::string() : port;
        j->listenTo(source);
        port_ = std::make_unique<JackInputPort>();
        port_->client = j;
        port_->source = source;
        return *port_;
    }

    void close() override {
        if (port_ && port_->client) port_->client->stopListening();
        port_.reset();
    }

  private:
    JackLoan& loan_;
    std::unique_ptr<JackInputPort> port_;
};

}  // namespace

std::unique_ptr<PortSystem> jackPorts(PortSystemHost& host) {
    return std::make_unique<JackPorts>(host);
}

std::unique_ptr<PortSystem> lendingJackPorts(PortSystemHost& host, JackLoan& loan) {
    return std::make_unique<JackPorts>(host, &loan);
}

std::unique_ptr<InputSystem> jackInputs(JackLoan& loan) {
    return std::make_unique<JackInputs>(loan);
}

}  // namespace tamborel
