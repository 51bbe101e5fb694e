// The program's clocks against one another: the percussion line at a tempo whose step is
// no whole number of milliseconds, played through the output control onto a port whose
// frame clock (48 kHz) the benchmark moves itself, so that ten minutes of music take a
// moment. Each step's notes, the MIDI clock and the JACK transport's bar, beat and tick
// (its frame 0 on the first step) are read back into frames and compared with the exact
// grid of the tempo and with one another.
#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "bench/scenario.h"
#include "bench/workers.h"
#include "core/musical_time.h"
#include "platform/device_output.h"
#include "platform/jack_transport.h"
#include "testing/fake_ports.h"
#include "testing/test_services.h"
#include "windows/app.h"
#include "windows/devices.h"

namespace bench {

using namespace tamborel;

QJsonObject runAgreement(int tempo, double minutes) {
    constexpr double kRate = 48000;
    QJsonObject r;
    r["case"] = "agreement";
    r["tempo"] = tempo;
    r["minutes"] = minutes;
    const Tempo t(tempo);
    const auto steps = static_cast<int>(std::llround(minutes * tempo * Tempo::kStepsPerQuarter));
    r["steps"] = steps;

    FakePorts ports;
    ports.ports = {"a"};
    ports.unitsPerMs = kRate / 1000;
    OutputRegistry outputs;
    outputs.add("UNO", ports.make());
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    auto makeOutput = [&]() -> std::unique_ptr<MIDIOutput> {
        DeviceOutputOptions options;
        options.audioDrivers = {};
        options.offlineSynth = true;
        return std::make_unique<DeviceOutput>(options, outputs);
    };
    App app(AppServices{dialogs, random, opener, makeOutput, ".", TAMBOREL_SOURCE_DATA});
    app.quit = [] {};
    Case c = Case::named("perc120");
    c.tempo = tempo;
    prepare(app, c);
    Devices& devices = app.devices();
    for (int i = 0; i < devices.Combo2.count(); ++i)
        if (devices.Combo2.item(i) == "UNO: a") devices.Combo2.setListIndex(i);
    app.output().setMidiClock(true);
    inicio(app, c);
    QCoreApplication::sendPostedEvents();
    if (!ports.held.count("a")) {
        r["error"] = "the port did not open";
        return r;
    }
    FakePort* port = ports.held.at("a");
    auto clocks = [&] {
        return std::count_if(port->sent.begin(), port->sent.end(), [](const FakePort::Sent& s) {
            return s.message.status == clockmsg::kClock;
        });
    };
    const auto stride = static_cast<int64_t>(std::floor(t.framesPerStep(kRate)));
    while (clocks() < int64_t(steps + 1) * clockmsg::kPerStep) {
        port->advance(stride);
        QCoreApplication::sendPostedEvents();
    }
    fin(app, c);

    // Every step hands over its eleven notes at the step's frame; the clock runs apart.
    std::set<int64_t> noteFrames;
    std::vector<int64_t> clockFrames;
    for (const auto& s : port->sent) {
        if (s.message.status == clockmsg::kClock) clockFrames.push_back(s.at);
        if ((s.message.status & 0xF0) == 0x90) noteFrames.insert(s.at);
    }
    const std::vector<int64_t> notes(noteFrames.begin(), noteFrames.end());
    if (notes.size() < size_t(steps) || clockFrames.size() < size_t(steps) * clockmsg::kPerStep) {
        r["error"] = "fewer steps than played";
        return r;
    }
    const int64_t first = notes[0];
    TransportBeats beats;
    jack_position_t pos{};
    pos.frame_rate = static_cast<jack_nframes_t>(kRate);
    const double framesPerTick = 60.0 * kRate / tempo / TransportBeats::kTicksPerBeat;
    double notesOff = 0, clockOff = 0, transportOff = 0, clockVsNotes = 0, transportVsNotes = 0;
    for (int k = 0; k < steps; ++k) {
        const double exact = t.framesOfSteps(k, kRate);
        const auto note = static_cast<double>(notes[size_t(k)] - first);
        notesOff = std::max(notesOff, std::abs(note - exact));
        const auto clock =
            static_cast<double>(clockFrames[size_t(k) * clockmsg::kPerStep] - clockFrames[0]);
        clockVsNotes = std::max(clockVsNotes, std::abs(clock - note));
        pos.frame = static_cast<jack_nframes_t>(notes[size_t(k)] - first);
        beats.fill(&pos, t, k == 0);
        const double ticks = ((pos.bar - 1) * TransportBeats::kBeatsPerBar + pos.beat - 1) *
                                 TransportBeats::kTicksPerBeat +
                             pos.tick;
        transportOff = std::max(transportOff, std::abs(ticks * framesPerTick - exact));
        transportVsNotes = std::max(transportVsNotes, std::abs(ticks * framesPerTick - note));
    }
    for (size_t i = 0; i < size_t(steps) * clockmsg::kPerStep; ++i) {
        const double exact =
            static_cast<double>(i) * kRate * 60.0 / tempo / Tempo::kClocksPerQuarter;
        clockOff =
            std::max(clockOff, std::abs(static_cast<double>(clockFrames[i] - first) - exact));
    }
    r["clockStart"] = static_cast<qint64>(clockFrames[0] - first);
    r["notesOff"] = notesOff;
    r["clockOff"] = clockOff;
    r["transportOff"] = transportOff;
    r["clockVsNotes"] = clockVsNotes;
    r["transportVsNotes"] = transportVsNotes;
    r["largest"] = std::max({notesOff, clockOff, transportOff, clockVsNotes, transportVsNotes,
                             std::abs(double(clockFrames[0] - first))});
    return r;
}

}  // namespace bench
