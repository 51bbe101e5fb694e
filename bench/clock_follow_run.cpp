// The program following the MIDI clock of jack_midi_clock, a clock generator of its own, on
// the JACK server named by JACK_DEFAULT_SERVER: how far the program's steps lie from the
// master's clocks that begin their sixteenths, and how long after the master's Start the
// first step comes.
#include <jack/jack.h>
#include <signal.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "bench/analysis.h"
#include "bench/scenario.h"
#include "bench/spin.h"
#include "bench/workers.h"
#include "engine/clock_follower.h"
#include "platform/device_input.h"
#include "platform/device_output.h"
#include "platform/input_systems.h"
#include "testing/jack_capture.h"
#include "testing/test_services.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/sincronizacion.h"

namespace bench {

using namespace tamborel;

namespace {

constexpr const char* kMasterPort = "jack_midi_clock:mclk_out";

// A client of the benchmark's own that rolls and stops the server's transport, which
// jack_midi_clock follows, and connects ports.
struct TransportHand {
    jack_client_t* client = nullptr;
    TransportHand() { client = jack_client_open("arranque", JackNoStartServer, nullptr); }
    ~TransportHand() {
        if (client) jack_client_close(client);
    }
    bool hasPort(const char* name) const { return client && jack_port_by_name(client, name); }
};

}  // namespace

QJsonObject runClockFollow(int tempo, double seconds) {
    QJsonObject r;
    r["tempo"] = tempo;
    r["seconds"] = seconds;
    TransportHand hand;
    if (!hand.client) {
        r["error"] = "no JACK server";
        return r;
    }
    jack_transport_stop(hand.client);
    jack_transport_locate(hand.client, 0);

    // The master: quarter notes at the tempo given, whatever timebase master there is.
    QProcess master;
    master.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    master.start("jack_midi_clock", {"-b", QString::number(tempo), "-B"});
    if (!master.waitForStarted(5000) || !spin([&] { return hand.hasPort(kMasterPort); }, 10000)) {
        r["error"] = "jack_midi_clock did not start (Debian package jack-midi-clock)";
        master.kill();
        master.waitForFinished(5000);
        return r;
    }
    auto endMaster = [&] {
        // It leaves the server at an interrupt.
        ::kill(static_cast<pid_t>(master.processId()), SIGINT);
        if (!master.waitForFinished(5000)) {
            master.terminate();
            master.waitForFinished(5000);
        }
    };

    // What the master sends and what the program plays, each on the server's frames.
    JackCapture clock("reloj-capturado");
    JackCapture played("pasos-capturados");
    if (!clock.ok() || !played.ok() ||
        jack_connect(hand.client, kMasterPort, clock.portName().c_str()) != 0) {
        r["error"] = "the capture clients did not join the server";
        endMaster();
        return r;
    }

    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    JackLoan loan;
    const OutputRegistry outputs = defaultOutputs(loan);
    const InputRegistry inputs = defaultInputs(loan);
    auto makeOutput = [&]() -> std::unique_ptr<MIDIOutput> {
        DeviceOutputOptions options;
        options.audioDrivers = {};
        return std::make_unique<DeviceOutput>(options, outputs);
    };
    auto app = std::make_unique<App>(AppServices{
        dialogs, random, opener, makeOutput,
        (QCoreApplication::applicationDirPath() + "/..").toStdString(), TAMBOREL_SOURCE_DATA});
    app->services.makeInput = [&]() -> std::unique_ptr<MidiInput> {
        return std::make_unique<DeviceInput>(inputs);
    };
    app->quit = [] {};
    Case c = Case::named("song");
    c.numberedSteps = true;
    prepare(*app, c);
    Devices& devices = app->devices();
    int entry = -1;
    for (int i = 0; i < devices.Combo2.count(); ++i)
        if (devices.Combo2.item(i) == "JACK: " + played.portName()) entry = i;
    if (entry < 0) {
        r["error"] = "the device list has no entry for the capture port";
        app.reset();
        endMaster();
        return r;
    }
    devices.Combo2.setListIndex(entry);
    app->input().listen(std::string("JACK: ") + kMasterPort);
    app->sincronizacion().Seguir_reloj.setValue(1);

    const int xrunsBefore = played.xruns();
    jack_transport_start(hand.client);
    spin([] { return false; }, static_cast<int>(seconds * 1000));
    jack_transport_stop(hand.client);
    const bool stopped = spin([&] { return app->output().openState() == 0; }, 3000);
    spin([] { return false; }, 300);
    const int xruns = played.xruns() - xrunsBefore;
    const std::vector<JackCapture::Event> sent = clock.events();
    const std::vector<JackCapture::Event> heard = played.events();
    QJsonArray shown;
    for (const auto& box : dialogs.shown)
        shown.append(QString::fromStdString(box.text));
    app.reset();
    endMaster();

    // The master's Start and its clocks after it; the program's steps, each the frame its
    // notes began at (all of a step's notes lie on one frame).
    int64_t startFrame = -1;
    std::vector<int64_t> clocks;
    for (const auto& e : sent) {
        if (e.bytes[0] == 0xFA && startFrame < 0) startFrame = e.frame;
        if (e.bytes[0] == 0xF8 && startFrame >= 0) clocks.push_back(e.frame);
    }
    std::set<int64_t> stepFrames;
    for (const auto& e : heard)
        if (e.noteOn()) stepFrames.insert(e.frame);
    if (startFrame < 0 || clocks.size() < 12 || stepFrames.empty()) {
        r["error"] = "the master sent no Start and clocks, or the program played nothing";
        return r;
    }
    // Each step against the master's sixteenth nearest to it (every sixth clock from the
    // first): steps are 5625 frames apart at 128, so the nearest is its own.
    std::vector<int64_t> errors;
    int64_t firstStep = *stepFrames.begin();
    int matched = 0;
    for (int64_t f : stepFrames) {
        if (f == firstStep) continue;
        int64_t best = -1;
        for (size_t i = 0; i < clocks.size(); i += 6)
            if (best < 0 || std::llabs(clocks[i] - f) < std::llabs(best - f)) best = clocks[i];
        if (best < 0 || best == clocks.back()) continue;
        errors.push_back(std::llabs(f - best));
        ++matched;
    }
    r["steps"] = static_cast<qint64>(stepFrames.size());
    r["judged"] = matched;
    r["p50"] = static_cast<qint64>(percentile(errors, 50));
    r["p99"] = static_cast<qint64>(percentile(errors, 99));
    r["max"] = static_cast<qint64>(percentile(errors, 100));
    r["startToFirstClock"] = static_cast<qint64>(clocks[0] - startFrame);
    r["startToFirstStep"] = static_cast<qint64>(firstStep - startFrame);
    r["firstStepFromFirstClock"] = static_cast<qint64>(firstStep - clocks[0]);
    r["period"] = static_cast<int>(played.period());
    r["rate"] = static_cast<int>(played.sampleRate());
    r["xruns"] = xruns;
    r["stoppedByStop"] = stopped;
    r["messages"] = shown;
    return r;
}

}  // namespace bench
