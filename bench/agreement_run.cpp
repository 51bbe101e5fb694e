// The program's clocks against one another: a song of the desk at a tempo whose step is no
// whole number of milliseconds, played through the output control onto a port whose frame
// clock (48 kHz) the benchmark moves itself, so that ten minutes of music take a moment,
// and recorded into a MIDI file as a musician would ("Grabar Sesion" and the file's name).
// Each step's notes, the MIDI clock and the JACK transport's bar, beat and tick (its frame 0
// on the first step) are read back into frames and compared with the exact grid of the
// tempo and with one another; the file, read back here with a reader of its own, through its
// tempo map, against the notes the port was handed.
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/midi_read.h"
#include "bench/scenario.h"
#include "bench/workers.h"
#include "model/musical_time.h"
#include "platform/device_output.h"
#include "platform/jack_transport.h"
#include "testing/fake_ports.h"
#include "testing/test_services.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"

namespace bench {

using namespace tamborel;

namespace {

constexpr double kRate = 48000;

// A note as the port or the file holds it: channel and key.
using Key = std::pair<int, int>;

// Where each tempo plays from: the exact grid of a run whose tempo changes at some steps.
struct Grid {
    std::vector<std::pair<int64_t, int>> from;  // (step, tempo), the first at step 0

    int tempoAt(int64_t step) const {
        int t = from.front().second;
        for (const auto& [s, bpm] : from)
            if (step >= s) t = bpm;
        return t;
    }
    double framesOfStep(int64_t step) const {
        double frames = 0;
        for (size_t i = 0; i < from.size(); ++i) {
            const int64_t begin = from[i].first;
            if (step <= begin) break;
            const int64_t until = i + 1 < from.size() ? std::min(step, from[i + 1].first) : step;
            frames += Tempo(from[i].second).framesOfSteps(until - begin, kRate);
        }
        return frames;
    }
    double framesOfClock(int64_t clock) const {
        const int64_t step = clock / Tempo::kClocksPerStep;
        return framesOfStep(step) + double(clock % Tempo::kClocksPerStep) *
                                        Tempo(tempoAt(step)).framesPerStep(kRate) /
                                        Tempo::kClocksPerStep;
    }
    double framesOfBeats(double beats) const {
        const auto step = static_cast<int64_t>(std::floor(beats * Tempo::kStepsPerQuarter));
        const int64_t s = std::clamp<int64_t>(step, 0, INT64_MAX);
        const double rest = beats * Tempo::kStepsPerQuarter - double(s);
        return framesOfStep(s) + rest * Tempo(tempoAt(s)).framesPerStep(kRate);
    }
};

}  // namespace

QJsonObject runAgreement(int tempo, double minutes, int changeTo) {
    QJsonObject r;
    r["case"] = "agreement";
    r["tempo"] = tempo;
    r["minutes"] = minutes;
    const auto steps = static_cast<int>(std::llround(minutes * tempo * Tempo::kStepsPerQuarter));
    const int bars = (steps + 15) / 16;
    r["steps"] = bars * 16;
    // A change of tempo at a third of the song, and back at two thirds.
    std::vector<std::pair<int, int>> changes;
    if (changeTo > 0) {
        r["changeTo"] = changeTo;
        changes = {{bars / 3 * 16, changeTo}, {bars * 2 / 3 * 16, tempo}};
    }

    QTemporaryDir dir;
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
    App app(AppServices{dialogs, random, opener, makeOutput, dir.path().toStdString(),
                        TAMBOREL_SOURCE_DATA});
    app.quit = [] {};
    Case c = Case::named("song");
    c.tempo = tempo;
    prepare(app, c);
    // A song as long as the run, two patterns of each line taking turns bar by bar; a
    // recorded song plays its rows once and stops by itself.
    Mesa& m = app.mesa();
    for (auto& list : m.List1) {
        list.clear();
        for (int row = 0; row < bars; ++row)
            list.addItem(row % 2 == 0 ? "1" : "2");
    }
    m.Hasta.setText(std::to_string(bars - 1));
    Devices& devices = app.devices();
    for (int i = 0; i < devices.Combo2.count(); ++i)
        if (devices.Combo2.item(i) == "UNO: a") devices.Combo2.setListIndex(i);
    app.output().setMidiClock(true);
    m.Text1.setText("acuerdo");
    m.Option1.setValue(1);
    const QString recording = dir.filePath("acuerdo.mid");
    bool recorded = false;
    m.Grabada.connect([&](const std::string&) { recorded = true; });
    inicio(app, c);
    QCoreApplication::sendPostedEvents();
    if (!ports.held.count("a")) {
        r["error"] = "the port did not open";
        return r;
    }
    FakePort* port = ports.held.at("a");
    // The steps handed over so far: the drums' closed or open hi-hat sounds on every one.
    size_t seen = 0;
    int handed = 0;
    auto isStep = [](const MidiMessage& message) {
        return message.status == 0x99 && message.data2 > 0 &&
               (message.data1 == 42 || message.data1 == 46);
    };
    const auto stride =
        static_cast<int64_t>(std::floor(Tempo(std::max(tempo, changeTo)).framesPerStep(kRate)));
    size_t nextChange = 0;
    // At most twice the song's length at its slowest tempo.
    const double slowest =
        Tempo(changeTo > 0 ? std::min(tempo, changeTo) : tempo).framesPerStep(kRate);
    const auto most = static_cast<int64_t>(2 * bars * 16 * std::ceil(slowest / double(stride)));
    for (int64_t n = 0; !recorded && n < most; ++n) {
        port->advance(stride);
        QCoreApplication::sendPostedEvents();
        for (; seen < port->sent.size(); ++seen)
            if (isStep(port->sent[seen].message)) ++handed;
        // The bar moved while the step before the change sounds.
        if (nextChange < changes.size() && handed >= changes[nextChange].first) {
            changeTempo(app, changes[nextChange].second);
            ++nextChange;
        }
    }
    if (!recorded) fin(app, c);
    const int played = bars * 16;

    std::vector<int64_t> noteFrames;
    std::vector<int64_t> clockFrames;
    std::map<Key, std::vector<int64_t>> portNotes;
    for (const auto& s : port->sent) {
        if (s.message.status == clockmsg::kClock) clockFrames.push_back(s.at);
        if (isStep(s.message)) noteFrames.push_back(s.at);
        if ((s.message.status & 0xF0) == 0x90 && s.message.data2 > 0)
            portNotes[{s.message.status & 0x0F, s.message.data1}].push_back(s.at);
    }
    if (noteFrames.size() < size_t(played) ||
        clockFrames.size() < size_t(played) * clockmsg::kPerStep) {
        r["error"] = "fewer steps than played";
        return r;
    }
    const int64_t first = noteFrames[0];

    // The grid: each tempo from the step whose length it gives, the first step after the
    // bar moved whose length is nearer the new tempo's than the old one's.
    Grid grid{{{0, tempo}}};
    for (const auto& [handedThen, bpm] : changes) {
        const int old = grid.from.back().second;
        int64_t k = std::max(handedThen - 1, 0);
        for (; k + 1 < played; ++k) {
            const auto length = double(noteFrames[size_t(k + 1)] - noteFrames[size_t(k)]);
            if (std::abs(length - Tempo(bpm).framesPerStep(kRate)) <
                std::abs(length - Tempo(old).framesPerStep(kRate)))
                break;
        }
        grid.from.emplace_back(k, bpm);
        r[QString("changeAtStep%1").arg(grid.from.size() - 1)] = static_cast<qint64>(k);
    }

    TransportBeats beats;
    jack_position_t pos{};
    pos.frame_rate = static_cast<jack_nframes_t>(kRate);
    double notesOff = 0, clockOff = 0, transportOff = 0, clockVsNotes = 0, transportVsNotes = 0;
    size_t nextFrom = 1;
    for (int k = 0; k < played; ++k) {
        const double exact = grid.framesOfStep(k);
        const auto note = static_cast<double>(noteFrames[size_t(k)] - first);
        notesOff = std::max(notesOff, std::abs(note - exact));
        const auto clock =
            static_cast<double>(clockFrames[size_t(k) * clockmsg::kPerStep] - clockFrames[0]);
        clockVsNotes = std::max(clockVsNotes, std::abs(clock - note));
        // As the program's transport master does: the beats go on at the new tempo from the
        // frame of the step it first plays at.
        pos.frame = static_cast<jack_nframes_t>(noteFrames[size_t(k)] - first);
        if (nextFrom < grid.from.size() && k == grid.from[nextFrom].first)
            beats.changeAt(pos.frame, Tempo(grid.from[nextFrom++].second));
        beats.fill(&pos, Tempo(grid.tempoAt(k)), k == 0);
        const double ticks = ((pos.bar - 1) * TransportBeats::kBeatsPerBar + pos.beat - 1) *
                                 TransportBeats::kTicksPerBeat +
                             pos.tick;
        const double transport = grid.framesOfBeats(ticks / TransportBeats::kTicksPerBeat);
        transportOff = std::max(transportOff, std::abs(transport - exact));
        transportVsNotes = std::max(transportVsNotes, std::abs(transport - note));
    }
    for (size_t i = 0; i < size_t(played) * clockmsg::kPerStep; ++i)
        clockOff = std::max(clockOff, std::abs(static_cast<double>(clockFrames[i] - first) -
                                               grid.framesOfClock(int64_t(i))));
    r["clockStart"] = static_cast<qint64>(clockFrames[0] - first);
    r["notesOff"] = notesOff;
    r["clockOff"] = clockOff;
    r["transportOff"] = transportOff;
    r["clockVsNotes"] = clockVsNotes;
    r["transportVsNotes"] = transportVsNotes;
    r["largest"] = std::max({notesOff, clockOff, transportOff, clockVsNotes, transportVsNotes,
                             std::abs(double(clockFrames[0] - first))});

    // The file as a player reads it: each note's tick into seconds through the tempo map,
    // into frames at the port's rate, from the file's first note as the port's from its
    // first. "fileAsPlayed" reads the same ticks at the tempos the bar gave (the tempo map's
    // whole microseconds taken back to the tempo they stand for), which tells the ticks from
    // what the file's whole microseconds a quarter cost at a tempo that does not divide a
    // minute.
    QFile file(recording);
    if (!file.open(QIODevice::ReadOnly)) {
        r["error"] = "the recording is not there";
        return r;
    }
    const QByteArray bytes = file.readAll();
    const MidiFileRead f = readMidiFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!f.error.empty()) {
        r["error"] = "the recording: " + QString::fromStdString(f.error);
        return r;
    }
    if (f.tempos.empty() || f.tempos.begin()->first != 0) {
        r["error"] = "the recording has no tempo at its start";
        return r;
    }
    r["fileTempos"] = static_cast<qint64>(f.tempos.size());
    auto frameOfTick = [&](int64_t tick, bool asPlayed) {
        return f.frameOf(tick, kRate, asPlayed);
    };
    int64_t firstTick = INT64_MAX;
    for (const auto& [key, ticks] : f.notes)
        if (!ticks.empty()) firstTick = std::min(firstTick, ticks.front());
    double fileVsNotes = 0, fileAsPlayed = 0;
    int64_t compared = 0;
    bool sameNotes = f.notes.size() == portNotes.size();
    for (const auto& [key, atPort] : portNotes) {
        const auto found = f.notes.find(key);
        if (found == f.notes.end() || found->second.size() != atPort.size()) {
            sameNotes = false;
            continue;
        }
        for (size_t i = 0; i < atPort.size(); ++i) {
            const auto port = static_cast<double>(atPort[i] - first);
            const int64_t tick = found->second[i];
            fileVsNotes = std::max(fileVsNotes, std::abs(frameOfTick(tick, false) -
                                                         frameOfTick(firstTick, false) - port));
            fileAsPlayed = std::max(fileAsPlayed, std::abs(frameOfTick(tick, true) -
                                                           frameOfTick(firstTick, true) - port));
            ++compared;
        }
    }
    r["fileNotes"] = static_cast<qint64>(compared);
    r["fileSameNotes"] = sameNotes;
    r["fileVsNotes"] = fileVsNotes;
    r["fileAsPlayed"] = fileAsPlayed;
    if (!sameNotes) r["error"] = "the recording holds other notes than the port was handed";
    return r;
}

}  // namespace bench
