#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
#include <semaphore>
#include <thread>

#include "live_fixture.h"
#include "model/musical_time.h"
#include "platform/builtin_synth.h"
#include "platform/cycle_follower.h"

using namespace tamborel;

namespace {

constexpr int kBlock = 64;
constexpr double kRate = 48000;
constexpr int kHat = 42;  // closed hi-hat: a short, sharp sound

DeviceOutputOptions offline() {
    DeviceOutputOptions o;
    o.offlineSynth = true;
    o.systemPorts = false;
    return o;
}

struct Sound {
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
    float peak(size_t from = 0, size_t to = SIZE_MAX) const {
        float p = 0;
        for (size_t i = from; i < std::min(to, size()); ++i)
            p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
    // High-frequency share of the left channel: energy of the first difference over the
    // energy of the signal (about 0 for a low sound, up to 4 for the highest).
    double brightness(size_t from, size_t to) const {
        double diff = 0, all = 0;
        for (size_t i = from + 1; i < std::min(to, size()); ++i) {
            double d = left[i] - left[i - 1];
            diff += d * d;
            all += double(left[i]) * left[i];
        }
        return all > 0 ? diff / all : 0;
    }
};

// Renders the offline synthesizer block by block; between blocks the event loop runs, so a
// tick raised by the rendering is handled before the next block, as on a live stream.
void render(LiveFixture& f, Sound& s, double ms) {
    int frames = static_cast<int>(std::lround(ms * kRate / 1000.0));
    float l[kBlock], r[kBlock];
    for (int done = 0; done < frames; done += kBlock) {
        f.output().renderBuiltIn(l, r, kBlock);
        s.left.insert(s.left.end(), l, l + kBlock);
        s.right.insert(s.right.end(), r, r + kBlock);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool writeWav(const QString& path, const Sound& s) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 4);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(static_cast<uint32_t>(kRate));
    u32(static_cast<uint32_t>(kRate) * 4);
    u16(4);
    u16(16);
    file.write("data");
    u32(bytes);
    for (size_t i = 0; i < s.size(); ++i)
        for (float v : {s.left[i], s.right[i]})
            u16(static_cast<uint16_t>(
                static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))));
    return true;
}

// The overall RMS level in dB that sox measures in a sound file (-inf for silence).
double soxRmsDb(const QString& path) {
    QProcess sox;
    sox.start("sox", {path, "-n", "stats"});
    sox.waitForFinished(10000);
    QString out = QString::fromLocal8Bit(sox.readAllStandardError());
    auto m = QRegularExpression(R"(RMS lev dB\s+(\S+))").match(out);
    if (!m.hasMatch()) return NAN;
    return m.captured(1) == "-inf" ? -INFINITY : m.captured(1).toDouble();
}

class Unheard : public BackendListener {
  public:
    void deviceLost(OutputBackend*, const std::string&) override {}
    void clockMoved(OutputBackend*) override {}
};

// The SoundFont's file, read as by the library itself, with a note of the threads that read
// it; a reading can be held up until the test lets it go on.
class WatchedFont : public FontReader {
  public:
    void* open(const char* path) override {
        note();
        return std::fopen(path, "rb");
    }
    bool read(void* into, int64_t count, void* file) override {
        note();
        if (holdNext.exchange(false)) {
            held.release();
            goOn.acquire();
        }
        return std::fread(into, 1, size_t(count), static_cast<FILE*>(file)) == size_t(count);
    }
    bool seek(void* file, int64_t offset, int origin) override {
        return std::fseek(static_cast<FILE*>(file), offset, origin) == 0;
    }
    int64_t tell(void* file) override { return std::ftell(static_cast<FILE*>(file)); }
    void close(void* file) override { std::fclose(static_cast<FILE*>(file)); }

    // Whether threads other than these read it.
    bool readBesides(std::initializer_list<std::thread::id> allowed) {
        std::lock_guard lock(mutex);
        for (auto id : readers)
            if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) return true;
        return false;
    }
    int reads() {
        std::lock_guard lock(mutex);
        return count;
    }

    std::atomic<bool> holdNext{false};
    std::binary_semaphore held{0};  // a reading is held up
    std::binary_semaphore goOn{0};

  private:
    void note() {
        std::lock_guard lock(mutex);
        readers.insert(std::this_thread::get_id());
        ++count;
    }
    std::mutex mutex;
    std::set<std::thread::id> readers;
    int count = 0;
};

// The synthesizer's stream run as an audio output's callback would run it, on a thread of
// its own, for `cycles` cycles of `frames`; the loudest sample. Nothing is timed: a cycle
// that waited for the window thread would never end, and after `limit` the test says so.
struct Stream {
    explicit Stream(BuiltInSynth& synth) : synth(synth) {}
    BuiltInSynth& synth;
    int frames = 64;

    std::optional<float> run(int cycles, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto done = std::async(std::launch::async, [this, cycles] {
            std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
            float peak = 0;
            for (int i = 0; i < cycles; ++i) {
                synth.audioCycle(l.data(), r.data(), frames);
                for (int k = 0; k < frames; ++k)
                    peak = std::max({peak, std::fabs(l[size_t(k)]), std::fabs(r[size_t(k)])});
            }
            return peak;
        });
        if (done.wait_for(limit) != std::future_status::ready) {
            abandoned = std::move(done);
            return std::nullopt;
        }
        return done.get();
    }
    // A run that did not end is kept until the test has let the window thread go on.
    std::future<float> abandoned;
};

}  // namespace

class TestBuiltInSynth : public QObject {
    Q_OBJECT
  private slots:
    // Each note starts at its step's time on the audio stream: the first step where play
    // started, each later one a sixteenth of the tempo on, also where that is no whole
    // number of milliseconds (at 133 a grid of whole milliseconds is 168 frames off by
    // step 16).
    void notesStartOnTheStepTimes_data() {
        QTest::addColumn<int>("bpm");
        QTest::newRow("tempo 120") << 120;
        QTest::newRow("tempo 133") << 133;
    }
    void notesStartOnTheStepTimes() {
        QFETCH(int, bpm);
        LiveFixture f(offline());
        f.setTempo(bpm);
        const int length = f.app->percusion().tempo.stepLength();
        f.step = [&](int k) {
            if (k == 0)
                // No reverb or chorus, so that each note ends before the next begins.
                for (int controller : {91, 93})
                    f.sendNow(0xB9, controller, 0);
            if (k < 16) f.comun().Toca_nota(kHat, k % 4 == 0 ? 127 : 0, 10, length);
        };
        Sound s;
        f.comun().Abrir_salida();
        render(f, s, 50);  // the stream is already running when play starts
        const int64_t start = f.output().builtInPosition();
        f.inicio();
        render(f, s, 16 * length + 200);
        f.fin();
        QVERIFY(f.steps >= 16);
        QVERIFY(f.dialogs.shown.empty());

        for (int k = 0; k < 16; k += 4) {
            const int64_t expected = start + std::llround(Tempo(bpm).framesOfSteps(k, kRate));
            const size_t from = static_cast<size_t>(expected - 1000);
            QVERIFY2(s.peak(from, static_cast<size_t>(expected - 100)) < 1e-3f,
                     qPrintable(QString("not quiet before step %1").arg(k)));
            size_t onset = from;
            while (onset < s.size() &&
                   std::max(std::fabs(s.left[onset]), std::fabs(s.right[onset])) < 1e-3f)
                ++onset;
            const int64_t error = static_cast<int64_t>(onset) - expected;
            QVERIFY2(std::abs(error) <= kBlock,
                     qPrintable(QString("step %1 starts %2 frames off").arg(k).arg(error)));
        }
    }

    // What the musician would hear, measured by sox on a rendered file: a played pattern
    // has sound; notes whose bytes are out of range produce none.
    void renderedPatternHasSound_data() {
        QTest::addColumn<bool>("inRange");
        QTest::newRow("a pattern") << true;
        QTest::newRow("notes out of range") << false;
    }
    void renderedPatternHasSound() {
        QFETCH(bool, inRange);
        LiveFixture f(offline());
        f.step = [&](int k) {
            if (inRange) {
                f.comun().Toca_nota(kHat, 127, 10, 100);
                f.comun().Toca_nota(36, k % 4 == 0 ? 127 : 0, 10, 100);
                f.comun().Toca_nota(static_cast<int16_t>(40 + k % 2), 100, 1, 100);
            } else {
                // High octaves of the bass and chord lines, and a velocity too large.
                f.comun().Toca_nota(static_cast<int16_t>(136 + k), 127, 10, 100);
                f.comun().Toca_nota(static_cast<int16_t>(200 + k), 100, 1, 100);
                f.comun().Toca_nota(60, 300, 2, 100);
            }
        };
        f.inicio();
        Sound s;
        render(f, s, 1000);
        f.fin();
        render(f, s, 100);
        QVERIFY(f.steps >= 9);

        if (inRange)
            QVERIFY(s.peak() > 0.01f);
        else
            QCOMPARE(s.peak(), 0.0f);
        if (QStandardPaths::findExecutable("sox").isEmpty()) QSKIP("sox is not installed");
        QTemporaryDir dir;
        const QString wav = dir.filePath("patron.wav");
        QVERIFY(writeWav(wav, s));
        const double db = soxRmsDb(wav);
        if (inRange)
            QVERIFY2(db > -45, qPrintable(QString("RMS %1 dB").arg(db)));
        else
            QVERIFY2(std::isinf(db) && db < 0, qPrintable(QString("RMS %1 dB").arg(db)));
    }

    // Presets are read from the SoundFont only when a program is chosen, yet a newly chosen
    // program is what the next note plays, from its very first sample; a channel never
    // given a program plays the first one, as General MIDI has it.
    void chosenProgramIsHeardAtOnce_data() {
        QTest::addColumn<int>("program");  // -1: none chosen
        QTest::newRow("none chosen") << -1;
        QTest::newRow("the first program") << 0;
        QTest::newRow("a fingered bass") << 33;
        QTest::newRow("strings") << 48;
    }
    void chosenProgramIsHeardAtOnce() {
        QFETCH(int, program);
        // The note's first 100 ms, the program chosen right before it.
        auto play = [](int chosen) {
            LiveFixture f(offline());
            f.comun().Abrir_salida();
            for (int controller : {91, 93})
                f.sendNow(0xB0, controller, 0);
            Sound before;
            render(f, before, 20);
            if (chosen >= 0) f.sendNow(0xC0, chosen, 0);
            f.sendNow(0x90, 45, 110);
            Sound s;
            render(f, s, 100);
            return s;
        };
        const Sound s = play(program);
        QVERIFY2(s.peak(0, kBlock * 2) > 1e-4f,
                 qPrintable(QString("the note starts late: %1 in its first blocks, %2 later")
                                .arg(s.peak(0, kBlock * 2))
                                .arg(s.peak())));
        // Against the same note on each program of the table: it sounds as its own program.
        for (int other : {0, 33, 48}) {
            const Sound o = play(other);
            float difference = 0;
            for (size_t i = 0; i < std::min(s.size(), o.size()); ++i)
                difference = std::max(difference, std::fabs(s.left[i] - o.left[i]));
            const bool same = other == std::max(program, 0);
            QVERIFY2(same ? difference < 1e-6f : difference > 0.01f,
                     qPrintable(QString("program %1 against %2: largest difference %3")
                                    .arg(program)
                                    .arg(other)
                                    .arg(difference)));
        }
    }

    // On a JACK server the stream follows the server's clock: after cycles the server
    // skipped, the frames it moved on without the stream are skipped too, and the stream's
    // clock is one with the server's again. A cycle computed late reads the next cycle's
    // frame; what it skipped for that is taken back when the next cycle reads it again.
    void followsTheServersCycles_data() {
        QTest::addColumn<QList<uint32_t>>("cycleStarts");
        QTest::addColumn<int>("period");
        QTest::addColumn<QList<int64_t>>("skips");
        QTest::newRow("steady") << QList<uint32_t>{1000, 1256, 1512, 1768} << 256
                                << QList<int64_t>{0, 0, 0, 0};
        QTest::newRow("one cycle missed")
            << QList<uint32_t>{1000, 1256, 1768, 2024} << 256 << QList<int64_t>{0, 0, 256, 0};
        QTest::newRow("three missed at period 64")
            << QList<uint32_t>{0, 64, 320, 384} << 64 << QList<int64_t>{0, 0, 192, 0};
        QTest::newRow("across the clock's wrap")
            << QList<uint32_t>{0xFFFFFF00u, 0u, 0x200u} << 256 << QList<int64_t>{0, 0, 256};
        QTest::newRow("a server started again, its clock back at 0")
            << QList<uint32_t>{900000, 901024, 0, 1024} << 1024 << QList<int64_t>{0, 0, 0, 0};
        QTest::newRow("a late cycle read the next one's frame")
            << QList<uint32_t>{1000, 1256, 1768, 1768, 2024} << 256
            << QList<int64_t>{0, 0, 256, -256, 0};
        QTest::newRow("a late cycle after missed ones: only the late one taken back")
            << QList<uint32_t>{0, 64, 320, 320, 384} << 64 << QList<int64_t>{0, 0, 192, -64, 0};
        QTest::newRow("a frame read twice with nothing skipped: never back")
            << QList<uint32_t>{1000, 1256, 1256, 1768} << 256 << QList<int64_t>{0, 0, 0, 0};
    }
    void followsTheServersCycles() {
        QFETCH(QList<uint32_t>, cycleStarts);
        QFETCH(int, period);
        CycleFollower follower;
        QList<int64_t> skips;
        int computed = 0;  // the length of the cycle computed before; none at first
        for (uint32_t start : cycleStarts) {
            skips << follower.follow(start, computed);
            computed = period;
        }
        QTEST(skips, "skips");
    }

    // The desk's "filtro" and "reson" knobs (non-registered parameters 127/21 and 127/22)
    // are heard: the filter darkens a bright sound; resonance changes it.
    void filterKnobsChangeTheSound() {
        LiveFixture f(offline());
        f.comun().Abrir_salida();
        auto knob = [&](int lsb, int value) {
            for (auto [controller, data] :
                 {std::pair{99, 127}, std::pair{98, lsb}, std::pair{6, 64}, std::pair{38, value}})
                f.sendNow(0xB0, controller, data);
        };
        f.sendNow(0xC0, 81, 0);  // a sawtooth lead
        // Plays one long note with the knobs at these values; returns its sustained part.
        auto note = [&](int filtro, int reson) {
            knob(21, filtro);
            knob(22, reson);
            f.sendNow(0x90, 60, 100);
            Sound s;
            render(f, s, 500);
            f.sendNow(0x80, 60, 0);
            Sound tail;
            render(f, tail, 1500);
            return s;
        };
        Sound open = note(0, 0);
        Sound closed = note(127, 0);
        Sound resonant = note(100, 127);
        Sound plain = note(100, 0);
        const size_t from = 4800, to = 24000;
        QVERIFY(open.peak(from, to) > 0.01f);
        QVERIFY(closed.peak(from, to) > 0.001f);
        QVERIFY2(closed.brightness(from, to) < 0.3 * open.brightness(from, to),
                 qPrintable(QString("brightness %1 open, %2 filtered")
                                .arg(open.brightness(from, to))
                                .arg(closed.brightness(from, to))));
        float difference = 0;
        for (size_t i = from; i < to; ++i)
            difference = std::max(difference, std::fabs(resonant.left[i] - plain.left[i]));
        QVERIFY2(difference > 0.1f * plain.peak(from, to),
                 qPrintable(QString("resonance changed the sound by %1").arg(difference)));
    }

    // A melodic line on an organ, which holds every note until it is ended, stopped again
    // and again at a random point within its step: once the stop's release has died away,
    // no voice is left and the sound is silent. A stop within the margin before a step
    // finds that step handed over and not yet delivered.
    void randomStopsLeaveNoVoiceSounding_data() {
        QTest::addColumn<int>("line");
        QTest::newRow("bass line") << int(LiveFixture::Line::Bass);
        QTest::newRow("chord line") << int(LiveFixture::Line::Chords);
        QTest::newRow("desk song") << int(LiveFixture::Line::Song);
    }
    void randomStopsLeaveNoVoiceSounding() {
        QFETCH(int, line);
        const auto which = LiveFixture::Line(line);
        LiveFixture f(offline());
        f.melodicLines();
        f.app->bajo1().Combo2.setText("19 Organo de iglesia");
        f.app->bajo2().Combo2.setText("19 Organo de iglesia");
        f.comun().Abrir_salida();
        for (int channel : {0, 1})
            f.sendNow(0xC0 | channel, 19, 0);
        std::mt19937 random(14);
        const int stops = 16;
        int stuck = 0, voices = 0;
        Sound s;
        for (int stop = 0; stop < stops; ++stop) {
            f.play(which);
            const int until = f.ticks + 1 + int(random() % 2);
            while (f.ticks < until)
                render(f, s, 5);
            render(f, s, int(random() % 125));
            f.stopPlaying(which);
            s = Sound();
            render(f, s, 1500);
            const int left = f.output().builtInVoices();
            if (left > voices) ++stuck;
            voices = left;
        }
        qInfo("%d of %d stops left a voice sounding", stuck, stops);
        QCOMPARE(stuck, 0);
        QCOMPARE(voices, 0);
        QVERIFY(s.peak(s.size() - 4800) < 1e-3f);
        QVERIFY(f.dialogs.shown.empty());
    }

    // While the window thread selects a preset, and the library's reading of its samples is
    // held up with the library's lock taken, the audio callback goes on: each cycle ends,
    // what already sounds is heard, and a note that falls due meanwhile is played once the
    // reading is done, not dropped.
    void callbackGoesOnWhileAPresetLoads() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        Unheard listener;
        WatchedFont font;
        BuiltInSynth synth(listener, BuiltInSynth::Audio::External, {}, {}, &font);
        Stream stream(synth);
        synth.sendNow(MidiMessage{0xC0, 19, 0});  // an organ: it holds its note
        synth.sendNow(MidiMessage{0x90, 60, 100});
        QVERIFY(stream.run(50).value_or(0) > 0.01f);
        const int organ = synth.activeVoices();
        QVERIFY(organ > 0);
        // A hi-hat due 40 cycles on, while the reading is held up.
        synth.schedule(synth.now() + 40 * 64, MidiMessage{0x99, kHat, 127});

        font.holdNext = true;
        std::thread::id windowThread;
        std::thread window([&] {
            windowThread = std::this_thread::get_id();
            synth.sendNow(MidiMessage{0xC1, 48, 0});
        });
        const bool held = font.held.try_acquire_for(std::chrono::seconds(60));
        std::optional<float> during;
        if (held) during = stream.run(200);
        font.goOn.release();
        window.join();
        QVERIFY2(held, "the preset's samples were never read");
        QVERIFY2(during, "an audio cycle waited for the window thread");
        QVERIFY2(*during > 0.01f, qPrintable(QString("the organ fell silent: %1").arg(*during)));
        QCOMPARE(synth.activeVoices(), organ);  // the hi-hat waits

        QVERIFY(stream.run(4).has_value());
        QVERIFY2(synth.activeVoices() > organ, "the hi-hat held back was not played");
        QVERIFY2(!font.readBesides({std::this_thread::get_id(), windowThread}),
                 "the audio callback read the SoundFont");
    }

    // However programs are chosen, the audio callback never reads the SoundFont: every
    // preset it selects was read beforehand on the window thread, and stays loaded while a
    // channel may still play it or a note of it sounds. A preset let go of is read again
    // when it is chosen again.
    void callbackNeverReadsTheSoundFont_data() {
        QTest::addColumn<QList<int>>("programs");  // chosen in turn on channel 0; -1: none
        QTest::addColumn<QString>("between");      // "nothing", "a note", "a note and quiet"
        QTest::addColumn<int>("lastRead");         // the last choice: 1 read, 0 not, -1 either
        QTest::newRow("a note on a channel never given a program")
            << QList<int>{-1} << "a note and quiet" << -1;
        QTest::newRow("a program chosen") << QList<int>{48} << "a note and quiet" << 1;
        QTest::newRow("programs chosen one after another")
            << QList<int>{33, 48, 81, 0} << "a note and quiet" << -1;
        QTest::newRow("programs chosen before any is heard")
            << QList<int>{33, 48, 81} << "nothing" << -1;
        QTest::newRow("a program chosen again while its note dies away")
            << QList<int>{48, 33, 48} << "a note" << 0;
        QTest::newRow("a program chosen again after it was let go of")
            << QList<int>{48, 33, 81, 0, 48} << "a note and quiet" << 1;
    }
    void callbackNeverReadsTheSoundFont() {
        QFETCH(QList<int>, programs);
        QFETCH(QString, between);
        QFETCH(int, lastRead);
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        Unheard listener;
        WatchedFont font;
        BuiltInSynth synth(listener, BuiltInSynth::Audio::External, {}, {}, &font);
        Stream stream(synth);
        const std::thread::id window = std::this_thread::get_id();
        QVERIFY(stream.run(10).has_value());
        int readOnChoosing = 0;
        for (int program : programs) {
            const int before = font.reads();
            if (program >= 0) synth.sendNow(MidiMessage{0xC0, static_cast<int16_t>(program), 0});
            readOnChoosing = font.reads() - before;
            if (between == "nothing") continue;
            synth.sendNow(MidiMessage{0x90, 60, 100});
            QVERIFY(stream.run(20).value_or(0) > 0);
            synth.sendNow(MidiMessage{0x80, 60, 0});
            // Long enough for the note and its reverb to die away (3 s).
            if (between == "a note and quiet") QVERIFY(stream.run(2250).has_value());
        }
        synth.sendNow(MidiMessage{0x90, 60, 100});
        QVERIFY(stream.run(200).value_or(0) > 0);
        QVERIFY2(!font.readBesides({window}), "the audio callback read the SoundFont");
        if (lastRead >= 0)
            QVERIFY2((readOnChoosing > 0) == (lastRead > 0),
                     qPrintable(QString("%1 reads on the last choice").arg(readOnChoosing)));
    }

    // With no audio output the built-in synthesizer says so once and plays silently: the
    // clock runs all the same.
    void silentWithoutAudioOutput() {
        DeviceOutputOptions options;
        options.audioDrivers = {};
        options.systemPorts = false;
        LiveFixture f(options);
        f.step = [&](int k) { f.comun().Toca_nota(static_cast<int16_t>(36 + k % 4), 100, 10, 60); };
        for (int start = 0; start < 2; ++start) {
            const int before = f.steps;
            f.inicio();
            QVERIFY(LiveFixture::waitFor([&] { return f.steps >= before + 4; }, 3000));
            f.fin();
        }
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0].text, std::string(DeviceOutput::kNoAudioText));
        QCOMPARE(f.dialogs.shown[0].buttons, Buttons::Ok);
        QCOMPARE(f.dialogs.shown[0].icon, Icon::None);
    }
};

QTEST_GUILESS_MAIN(TestBuiltInSynth)
#include "test_builtin_synth.moc"
