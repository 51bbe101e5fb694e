#include <QTest>
#include <cmath>
#include <vector>

#include "live_fixture.h"
#include "model/musical_time.h"
#include "platform/jack_transport.h"
#include "testing/fake_ports.h"

using namespace tamborel;

// Where the output puts a line's steps and its MIDI clock, at a port whose clock counts
// frames at 48 kHz and moves only when the test moves it: over a long run every step lies
// on the exact sixteenth-note grid of its tempo, with no drift, whether or not a step is a
// whole number of milliseconds; and the JACK transport's bar, beat and tick, its frame 0 on
// the first step, put every step where the port has it.
class TestStepGrid : public QObject {
    Q_OBJECT

    static constexpr double kRate = 48000;
    static constexpr int kSteps = 10000;

    struct Run {
        std::vector<int64_t> notes;     // the frame of each step's note-on
        std::vector<int64_t> clocks;    // the frame of each MIDI clock
        std::vector<int> tempoChanges;  // the tempos the output told, step by step
    };

    // Plays `steps` steps of the stand-in line at `bpm` with `swing` percent, the MIDI
    // clock on, moving the port's clock a step at a time; from step `from` on (when above
    // 0) at tempo `then`, its bar moved during the step before.
    static Run play(int bpm, int swing, int steps, int from = 0, int then = 0,
                    bool eighths = false) {
        FakePorts ports;
        ports.ports = {"a"};
        ports.unitsPerMs = kRate / 1000;
        DeviceOutputOptions options;
        options.offlineSynth = true;
        OutputRegistry outputs;
        outputs.add("UNO", ports.make());
        LiveFixture f(options, ".", outputs);
        f.setTempo(bpm);
        f.app->percusion().swing.Swing.setValue(static_cast<int16_t>(swing));
        f.app->percusion().swing.Corcheas.setValue(eighths ? 1 : 0);
        Run run;
        f.output().TempoFrom.connect(
            [&](Tempo t, const StartTime&) { run.tempoChanges.push_back(t.bpm()); });
        f.step = [&](int k) {
            if (from > 0 && k == from - 1) f.setTempo(then);
            f.comun().Toca_nota(static_cast<int16_t>(36 + k % 2), 100, 10,
                                f.app->percusion().tempo.stepLength());
            // The line's counter says which steps swing.
            f.comun().drums.advance();
        };
        f.pick(f.entry("UNO: a"));
        f.output().setMidiClock(true);
        f.inicio();
        QCoreApplication::sendPostedEvents();
        if (!ports.held.count("a")) return run;
        FakePort* port = ports.held.at("a");
        const auto stride = static_cast<int64_t>(
            std::floor(Tempo(then > 0 ? std::min(bpm, then) : bpm).framesPerStep(kRate)));
        while (f.steps < steps) {
            port->advance(stride);
            QCoreApplication::sendPostedEvents();
        }
        f.fin();
        for (const auto& s : port->sent) {
            if (s.message.status == clockmsg::kClock) run.clocks.push_back(s.at);
            if ((s.message.status & 0xF0) == 0x90 && s.message.data2 > 0) run.notes.push_back(s.at);
        }
        return run;
    }

  private slots:
    void stepsAndClocksOnTheExactGrid_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<int>("swing");
        QTest::addColumn<bool>("eighths");
        for (int bpm : {1, 7, 16, 48, 90, 118, 120, 128, 133, 250})
            QTest::newRow(qPrintable(QString("tempo %1").arg(bpm))) << bpm << 0 << false;
        QTest::newRow("tempo 133, swing 50 %") << 133 << 50 << false;
        QTest::newRow("tempo 7, swing 75 %") << 7 << 75 << false;
        QTest::newRow("tempo 120, swing 50 % on the eighths") << 120 << 50 << true;
        QTest::newRow("tempo 128, swing 75 % on the eighths") << 128 << 75 << true;
    }
    void stepsAndClocksOnTheExactGrid() {
        QFETCH(int, bpm);
        QFETCH(int, swing);
        QFETCH(bool, eighths);
        const Run run = play(bpm, swing, kSteps, 0, 0, eighths);
        QVERIFY(run.notes.size() >= size_t(kSteps));
        QVERIFY(run.clocks.size() >= size_t(kSteps) * clockmsg::kPerStep);
        const int64_t first = run.notes[0];
        // A frame's worth of error at any one step, and none that adds up: the exact
        // fraction k * 720000 / tempo frames after the first step, its off-beats (on the
        // eighths, steps 2, 6, 10 and 14 of each bar) later by their share of half a step.
        double worst = 0;
        int64_t worstAt = 0;
        for (int64_t k = 0; k < kSteps; ++k) {
            double exact = static_cast<double>(k) * 720000.0 / bpm;
            if (eighths ? k % 4 == 2 : k % 2 == 1) exact += swing / 100.0 * 360000.0 / bpm;
            const double error =
                std::abs(static_cast<double>(run.notes[size_t(k)] - first) - exact);
            if (error > worst) {
                worst = error;
                worstAt = k;
            }
        }
        QVERIFY2(worst < 1,
                 qPrintable(QString("step %1 is %2 frames off").arg(worstAt).arg(worst)));
        // The clock runs straight, 24 to the quarter note from the first step, however the
        // notes swing.
        QCOMPARE(run.clocks[0], first);
        worst = 0;
        for (size_t n = 0; n < size_t(kSteps) * clockmsg::kPerStep; ++n) {
            const double exact = static_cast<double>(n) * 120000.0 / bpm;
            worst = std::max(worst, std::abs(static_cast<double>(run.clocks[n] - first) - exact));
        }
        QVERIFY2(worst < 1, qPrintable(QString("a clock is %1 frames off").arg(worst)));

        // The transport's position at each step's frame, read back into frames, as far as
        // its frame of 32 bits goes (a day at 48 kHz: 5965 steps at tempo 1).
        TransportBeats beats;
        jack_position_t pos{};
        pos.frame_rate = static_cast<jack_nframes_t>(kRate);
        const double framesPerTick = 60.0 * kRate / bpm / TransportBeats::kTicksPerBeat;
        worst = 0;
        for (size_t k = 0; k < size_t(kSteps); ++k) {
            const int64_t at = run.clocks[k * clockmsg::kPerStep] - first;
            if (at > int64_t(UINT32_MAX)) break;
            pos.frame = static_cast<jack_nframes_t>(at);
            beats.fill(&pos, Tempo(bpm), k == 0);
            const double ticks = ((pos.bar - 1) * TransportBeats::kBeatsPerBar + pos.beat - 1) *
                                     TransportBeats::kTicksPerBeat +
                                 pos.tick;
            worst = std::max(worst, std::abs(ticks * framesPerTick - static_cast<double>(at)));
        }
        QVERIFY2(worst < 1,
                 qPrintable(QString("a transport position is %1 frames off").arg(worst)));
    }

    // A tempo moved during a step counts from the next one: the steps before lie on the old
    // tempo's grid, the ones after on the new one's from that step, and the transport's
    // beats change tempo at that step's frame, told by the output.
    void aTempoChangeCountsFromTheNextStep_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("then");
        QTest::newRow("120, then 133 from step 5000") << 120 << 5000 << 133;
        QTest::newRow("7, then 250 from step 3") << 7 << 3 << 250;
        QTest::newRow("128, then 90 from step 17") << 128 << 17 << 90;
    }
    void aTempoChangeCountsFromTheNextStep() {
        QFETCH(int, bpm);
        QFETCH(int, from);
        QFETCH(int, then);
        const int steps = from + 2000;
        const Run run = play(bpm, 0, steps, from, then);
        QVERIFY(run.notes.size() >= size_t(steps));
        QCOMPARE(run.tempoChanges, std::vector<int>{then});
        const int64_t first = run.notes[0];
        auto exact = [&](int64_t k) {
            return k <= from ? Tempo(bpm).framesOfSteps(k, kRate)
                             : Tempo(bpm).framesOfSteps(from, kRate) +
                                   Tempo(then).framesOfSteps(k - from, kRate);
        };
        TransportBeats beats;
        jack_position_t pos{};
        pos.frame_rate = static_cast<jack_nframes_t>(kRate);
        double worstNote = 0, worstClock = 0, worstTransport = 0;
        for (int64_t k = 0; k < steps; ++k) {
            const auto note = static_cast<double>(run.notes[size_t(k)] - first);
            worstNote = std::max(worstNote, std::abs(note - exact(k)));
            const auto clock =
                static_cast<double>(run.clocks[size_t(k) * clockmsg::kPerStep] - first);
            worstClock = std::max(worstClock, std::abs(clock - note));
            if (k == from) beats.changeAt(static_cast<uint32_t>(note), Tempo(then));
            pos.frame = static_cast<jack_nframes_t>(note);
            beats.fill(&pos, k == 0 ? Tempo(bpm) : beats.tempo(), k == 0);
            const double framesPerTick =
                60.0 * kRate / beats.tempo().bpm() / TransportBeats::kTicksPerBeat;
            // The ticks since the change, at the new tempo; before it, the old one's.
            const double ticks = ((pos.bar - 1) * TransportBeats::kBeatsPerBar + pos.beat - 1) *
                                     TransportBeats::kTicksPerBeat +
                                 pos.tick;
            const double changeTicks = k < from ? 0 : from * TransportBeats::kTicksPerBeat / 4;
            const double changeFrames = k < from ? 0 : exact(from);
            const double oldPerTick = 60.0 * kRate / bpm / TransportBeats::kTicksPerBeat;
            const double at = k < from ? ticks * oldPerTick
                                       : changeFrames + (ticks - changeTicks) * framesPerTick;
            worstTransport = std::max(worstTransport, std::abs(at - note));
        }
        QVERIFY2(worstNote < 1, qPrintable(QString("a step %1 frames off").arg(worstNote)));
        QVERIFY2(worstClock < 1, qPrintable(QString("a clock %1 frames off").arg(worstClock)));
        QVERIFY2(worstTransport < 1,
                 qPrintable(QString("the transport %1 frames off").arg(worstTransport)));
    }
};

QTEST_MAIN(TestStepGrid)
#include "test_step_grid.moc"
