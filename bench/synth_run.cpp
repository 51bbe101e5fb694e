// The built-in synthesizer rendered offline: where its notes begin, and where its steps lie
// after an hour.
#include <pthread.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/analysis.h"
#include "bench/outputs.h"
#include "bench/scenario.h"
#include "bench/spin.h"
#include "bench/workers.h"
#include "platform/builtin_synth.h"
#include "testing/jack_audio_capture.h"
#include "testing/jack_server.h"
#include "testing/test_services.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"

namespace bench {

using namespace tamborel;

namespace {

// The percussion pattern reduced to one row of cells, one every `every` steps (none for
// row 0).
void onlyRow(App& app, int row, int every) {
    auto& cell = app.comun.drums.bank[1].celda;
    for (auto& r : cell)
        r.fill(0);
    if (row > 0)
        for (int s = 0; s < 16; s += every)
            cell[size_t(row)][size_t(s)] = 1;
    app.percusion().Command1_Click(0);
}

// The first sample above `threshold` in [from, to), or -1.
int64_t onsetIn(const std::vector<float>& audio, int64_t from, int64_t to, float threshold) {
    from = std::max<int64_t>(0, from);
    to = std::min<int64_t>(int64_t(audio.size()), to);
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(audio[size_t(i)]) > threshold) return i;
    return -1;
}

// An application playing the percussion line on the offline synthesizer, one cell row set
// as the test wants.
struct Offline {
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    RecordedDeviceOutput* out = nullptr;
    std::unique_ptr<App> app;
    Case c = Case::named("perc120");

    explicit Offline(int row, int every) {
        auto make = [this]() -> std::unique_ptr<MIDIOutput> {
            DeviceOutputOptions options;
            options.offlineSynth = true;
            options.systemPorts = false;
            auto o = std::make_unique<RecordedDeviceOutput>(options);
            out = o.get();
            return o;
        };
        app = std::make_unique<App>(AppServices{
            dialogs, random, opener, make,
            (QCoreApplication::applicationDirPath() + "/..").toStdString(), TAMBOREL_SOURCE_DATA});
        app->quit = [] {};
        prepare(*app, c);
        onlyRow(*app, row, every);
        app->devices().Combo2.setListIndex(0);  // the built-in synthesizer
    }

    // Renders `frames` frames in blocks, letting each tick run as it falls due; the left
    // channel goes to `into` when given.
    void render(int64_t frames, std::vector<float>* into) {
        constexpr int kBlock = 256;
        float left[kBlock], right[kBlock];
        for (int64_t done = 0; done < frames; done += kBlock) {
            out->renderBuiltIn(left, right, kBlock);
            if (into) into->insert(into->end(), left, left + kBlock);
            QCoreApplication::processEvents();
        }
    }
};

}  // namespace

QJsonObject runSynthOnsets(int steps) {
    QJsonObject r;
    r["case"] = "synth";
    // Tarola1 every other step: a sharp onset, and time for it to fade before the next.
    Offline o(3, 2);
    std::vector<float> audio;
    inicio(*o.app, o.c);
    o.render(0, nullptr);
    while (o.out->log.step() < steps)
        o.render(4096, &audio);
    o.render(12000, &audio);
    fin(*o.app, o.c);

    // The steps whose snare sounds, and where each should begin.
    const auto& times = o.out->stepTimes;
    std::vector<int> sounding;
    for (const auto& m : o.out->log.run.messages)
        if (m.step < steps && m.bytes[1] == 38 && m.bytes[2] > 0) sounding.push_back(m.step);
    float peak = 0;
    for (float x : audio)
        peak = std::max(peak, std::fabs(x));
    // Each onset is looked for around its step's time.
    std::vector<int64_t> onsets;
    int64_t missing = 0;
    for (int k : sounding) {
        const int64_t at = noteOnset(audio, times[size_t(k)] - 2000, times[size_t(k)] + 4000, peak);
        if (at < 0) ++missing;
        onsets.push_back(at);
    }
    std::vector<int64_t> ideal = idealOffsets(o.out->log.run.lengthUs, 48000);
    std::vector<int64_t> errors;
    int64_t first = -1;
    size_t firstStep = 0;
    for (size_t i = 0; i < sounding.size(); ++i) {
        if (onsets[i] < 0) continue;
        if (first < 0) {
            first = onsets[i];
            firstStep = size_t(sounding[i]);
        }
        int64_t expected = first + ideal[size_t(sounding[i])] - ideal[firstStep];
        errors.push_back(std::llabs(onsets[i] - expected));
    }
    r["steps"] = steps;
    r["events"] = static_cast<qint64>(errors.size());
    r["p50"] = static_cast<qint64>(percentile(errors, 50));
    r["p99"] = static_cast<qint64>(percentile(errors, 99));
    r["max"] = static_cast<qint64>(percentile(errors, 100));
    r["lost"] = static_cast<qint64>(missing);
    r["rate"] = o.out->builtInSampleRate();
    return r;
}

QJsonObject runSynthJack(int steps) {
    QJsonObject r;
    r["case"] = "synth-jack";
    JackAudioCapture capture(JackServer::uniqueName("captura-audio"), steps * 0.125 + 20);
    if (!capture.ok()) {
        r["error"] = "the audio capture did not join the JACK server";
        return r;
    }
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    RecordedDeviceOutput* out = nullptr;
    auto make = [&]() -> std::unique_ptr<MIDIOutput> {
        DeviceOutputOptions options;
        options.audioDrivers = {"jack"};
        options.systemPorts = false;
        auto o = std::make_unique<RecordedDeviceOutput>(options);
        out = o.get();
        return o;
    };
    App app(AppServices{dialogs, random, opener, make,
                        (QCoreApplication::applicationDirPath() + "/..").toStdString(),
                        TAMBOREL_SOURCE_DATA});
    app.quit = [] {};
    Case c = Case::named("perc120");
    prepare(app, c);
    onlyRow(app, 3, 2);  // Tarola1 every other step, as offline
    app.devices().Combo2.setListIndex(0);
    app.comun.Abrir_salida();
    if (out->builtInAudioDriver() != "jack") {
        r["error"] = "the built-in synthesizer did not open its JACK output";
        return r;
    }
    capture.connectFrom("Tamborel-sintetizador:");
    spin([] { return false; }, 300);
    const int xrunsBefore = capture.xruns();
    inicio(app, c);
    spin([&] { return out->log.step() >= steps; }, steps * 300 + 5000);
    spin([] { return false; }, 500);
    fin(app, c);
    const int xruns = capture.xruns() - xrunsBefore;

    // Against the grid of the tempo alone on the server's clock, 6000 frames a step: the
    // first sound after the silence before the start is the first note, each onset is looked
    // for around its place after it, and the grid is laid where most onsets are (the median
    // of onset - k x step), so that one late first note does not move it.
    const std::vector<float> audio = capture.samples();
    float peak = 0;
    for (float x : audio)
        peak = std::max(peak, std::fabs(x));
    const float threshold = peak * 0.05f;
    const int64_t step = int64_t(capture.sampleRate()) * 125 / 1000;
    const int64_t first = onsetIn(audio, 0, int64_t(audio.size()), threshold);
    std::vector<std::pair<int, int64_t>> found;  // step, onset
    int64_t missing = 0;
    for (int k = 0; first >= 0 && k < steps; k += 2) {
        const int64_t at = noteOnset(audio, first + k * step - 2000, first + k * step + 4000, peak);
        if (at < 0)
            ++missing;
        else
            found.emplace_back(k, at);
    }
    std::vector<Span> gaps;
    for (const auto& g : capture.gaps())
        gaps.push_back({g.from, g.to});
    const OnsetFigures f =
        judgeOnsets(found, step, gaps, BuiltInSynth::kBlock, BuiltInSynth::kBlock);
    // The ticks' delays on the stream's clock, and each onset off by more than a block with
    // its tick's, to tell a note handed over late from one the stream put late.
    int64_t heldMax = 0, tickLateMax = 0;
    for (const auto& t : out->log.ticks) {
        if (t.step >= steps) continue;
        heldMax = std::max(heldMax, t.held);
        tickLateMax = std::max(tickLateMax, t.late);
    }
    QJsonArray late;
    for (const auto& o : f.off) {
        if (late.size() >= 20) break;
        QJsonArray entry{o.step, static_cast<qint64>(o.error)};
        for (const auto& t : out->log.ticks)
            if (t.step == o.step)
                entry << static_cast<qint64>(t.late) << static_cast<qint64>(t.held);
        late.append(entry);
    }
    int64_t missedFrames = 0;
    for (const auto& g : gaps)
        missedFrames += g.to - g.from;
    r["lateSteps"] = late;
    r["ticksTimed"] = true;
    r["heldMax"] = static_cast<qint64>(heldMax);
    r["tickLateMax"] = static_cast<qint64>(tickLateMax);
    r["inGaps"] = static_cast<qint64>(f.inGaps);
    r["gaps"] = static_cast<qint64>(gaps.size());
    r["missedFrames"] = static_cast<qint64>(missedFrames);
    r["steps"] = steps;
    r["events"] = static_cast<qint64>(f.events);
    r["p50"] = static_cast<qint64>(f.p50);
    r["p99"] = static_cast<qint64>(f.p99);
    r["max"] = static_cast<qint64>(f.max);
    r["lost"] = static_cast<qint64>(first < 0 ? steps / 2 : missing);
    r["xruns"] = xruns;
    return r;
}

}  // namespace bench

namespace bench {

QJsonObject runSynthCost(double seconds) {
    // The song of the footprint rendered offline: the time the synthesizer itself takes,
    // apart from everything else the program does.
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    RecordedDeviceOutput* out = nullptr;
    auto make = [&]() -> std::unique_ptr<MIDIOutput> {
        DeviceOutputOptions options;
        options.offlineSynth = true;
        options.systemPorts = false;
        options.soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        auto o = std::make_unique<RecordedDeviceOutput>(options);
        out = o.get();
        return o;
    };
    App app(AppServices{dialogs, random, opener, make,
                        (QCoreApplication::applicationDirPath() + "/..").toStdString(),
                        TAMBOREL_SOURCE_DATA});
    app.quit = [] {};
    Case song = Case::named("song");
    song.tempo = 250;
    song.tempoAfter = 0;
    prepare(app, song);
    app.devices().Combo2.setListIndex(0);
    inicio(app, song);
    constexpr int kBlock = 256;
    float left[kBlock], right[kBlock];
    double spent = 0;
    const auto blocks = static_cast<int64_t>(seconds * 48000 / kBlock);
    for (int64_t i = 0; i < blocks; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        out->renderBuiltIn(left, right, kBlock);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        QCoreApplication::processEvents();
    }
    fin(app, song);
    QJsonObject r;
    r["case"] = "synthCost";
    r["cpuPercent"] = 100.0 * spent / (double(blocks) * kBlock / 48000.0);
    return r;
}

}  // namespace bench

namespace bench {

namespace {

class Unheard : public BackendListener {
  public:
    void deviceLost(OutputBackend*, const std::string&) override {}
    void clockMoved(OutputBackend*) override {}
};

}  // namespace

QJsonObject runSynthLoading(int programs) {
    // The synthesizer's stream run as an audio output at 64 frames runs it, on a thread of
    // its own at real-time priority when the system allows, while the window thread chooses
    // one program after another (each preset's samples read as it is chosen) and plays a
    // note of each: how long each cycle took, against its period.
    QJsonObject r;
    r["case"] = "synthLoading";
    Unheard listener;
    std::unique_ptr<BuiltInSynth> synth;
    try {
        synth = std::make_unique<BuiltInSynth>(listener, BuiltInSynth::Audio::External,
                                               std::vector<std::string>{}, std::string{});
    } catch (const std::exception& e) {
        r["error"] = e.what();
        return r;
    }
    constexpr int kFrames = 64;
    const auto period = std::chrono::nanoseconds(
        static_cast<int64_t>(std::llround(kFrames * 1e9 / BuiltInSynth::kSampleRate)));
    std::atomic<bool> loading{false}, stop{false};
    std::vector<double> quietCycles, loadingCycles;  // microseconds
    quietCycles.reserve(1 << 16);
    loadingCycles.reserve(1 << 20);
    // Cycles in which the thread gave up the processor of its own accord (it waited for
    // something: a lock, the disk), those of them that waited for a page to be read in,
    // and the longest time on the processor of one cycle: a long cycle that did neither
    // was kept from the processor by the machine's load.
    int64_t slept = 0, faulted = 0;
    double longestCpuUs = 0;
    std::thread stream([&] {
        sched_param p{};
        p.sched_priority = 70;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
        float left[kFrames], right[kFrames];
        auto cpuUs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
        };
        auto waits = [] {
            rusage u{};
            getrusage(RUSAGE_THREAD, &u);
            return std::pair{u.ru_nvcsw, u.ru_majflt};
        };
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            next += period;
            std::this_thread::sleep_until(next);
            const bool during = loading.load();
            const auto waited = waits();
            const double cpu = cpuUs();
            const auto t0 = std::chrono::steady_clock::now();
            synth->audioCycle(left, right, kFrames);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                    .count();
            (during ? loadingCycles : quietCycles).push_back(us);
            if (during) {
                longestCpuUs = std::max(longestCpuUs, cpuUs() - cpu);
                const auto after = waits();
                if (after.first != waited.first) ++slept;
                if (after.second != waited.second) ++faulted;
            }
            // A cycle that ran long is not caught up: the next one keeps its period.
            next = std::max(next, std::chrono::steady_clock::now() - period);
        }
    });
    auto message = [](int status, int data1, int data2) {
        return MidiMessage{static_cast<int16_t>(status), static_cast<int16_t>(data1),
                           static_cast<int16_t>(data2)};
    };
    // A second of the drum kit alone, then the programs, two channels at once.
    auto hat = [&] { synth->sendNow(message(0x99, 42, 100)); };
    for (int i = 0; i < 8; ++i) {
        hat();
        std::this_thread::sleep_for(std::chrono::milliseconds(125));
    }
    loading = true;
    double longestLoadMs = 0;
    int loads = 0;
    for (int i = 0; i < programs; ++i) {
        for (int channel : {0, 1}) {
            const int program = channel == 0 ? i % 128 : 127 - i % 128;
            const auto t0 = std::chrono::steady_clock::now();
            synth->sendNow(message(0xC0 | channel, program, 0));
            longestLoadMs = std::max(longestLoadMs, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - t0)
                                                        .count());
            ++loads;
            synth->sendNow(message(0x90 | channel, 60, 100));
        }
        hat();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (int channel : {0, 1})
            synth->sendNow(message(0x80 | channel, 60, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    stream.join();

    auto longest = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    std::vector<int64_t> ns;
    for (double us : loadingCycles)
        ns.push_back(static_cast<int64_t>(us * 1000));
    const double periodUs = std::chrono::duration<double, std::micro>(period).count();
    r["periodUs"] = periodUs;
    r["longestUs"] = longest(loadingCycles);
    r["p99Us"] = ns.empty() ? 0.0 : double(percentile(ns, 99)) / 1000.0;
    r["longestQuietUs"] = longest(quietCycles);
    r["cycles"] = static_cast<qint64>(loadingCycles.size());
    r["overPeriod"] = static_cast<qint64>(std::count_if(loadingCycles.begin(), loadingCycles.end(),
                                                        [&](double us) { return us > periodUs; }));
    r["loads"] = loads;
    r["slept"] = static_cast<qint64>(slept);
    r["faulted"] = static_cast<qint64>(faulted);
    r["longestCpuUs"] = longestCpuUs;
    r["longestLoadMs"] = longestLoadMs;
    return r;
}

}  // namespace bench
