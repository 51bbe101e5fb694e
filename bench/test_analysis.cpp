// The benchmark's judge: arrivals matched to what was sent, errors against the ideal grid.
#include <QTest>
#include <algorithm>
#include <cmath>

#include "bench/analysis.h"

using namespace bench;

Q_DECLARE_METATYPE(std::vector<int64_t>)
Q_DECLARE_METATYPE(std::vector<bench::Bytes>)

namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kStep = 6000;  // 125 ms at 48 kHz

// Four steps of 125 ms, each handing over a bass drum, a snare and a hi-hat.
SentRun fourSteps() {
    SentRun s;
    for (int k = 0; k < 4; ++k) {
        for (uint8_t note : {35, 38, 42})
            s.messages.push_back({k, {0x99, note, 100}});
        s.lengthUs.push_back(125'000);
    }
    return s;
}

// A drum note as heard: a rise of 24 samples to `level` at `at`, then a decay that halves
// every 2000 samples, added to what is there.
void addNote(std::vector<float>& audio, int64_t at, float level) {
    for (int64_t i = std::max<int64_t>(at, 0); i < int64_t(audio.size()); ++i) {
        const double t = double(i - at);
        const double rise = std::min(1.0, (t + 1) / 24);
        audio[size_t(i)] += float(level * rise * std::exp2(-t / 2000));
    }
}

}  // namespace

class TestBenchAnalysis : public QObject {
    Q_OBJECT
  private slots:
    // Arrivals are given as indices into the messages sent, in the order they came; each
    // lands at its ideal frame plus the lateness given for its step.
    void judgesArrivals_data() {
        QTest::addColumn<QList<int>>("arrivals");
        QTest::addColumn<QList<int>>("lateByStep");
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("reordered");
        QTest::addColumn<int>("doubled");
        QTest::addColumn<int>("p50");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("lateSteps");
        const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        const QList<int> onTime{0, 0, 0, 0};
        const QList<int> none;
        QTest::newRow("every one in order, on time")
            << all << onTime << 0 << 0 << 0 << 0 << 0 << none;
        QTest::newRow("two frames off count as on the frame")
            << all << QList<int>{0, 2, 0, 0} << 0 << 0 << 0 << 0 << 2 << none;
        QTest::newRow("a step late, in order")
            << all << QList<int>{0, 100, 0, 0} << 0 << 0 << 0 << 0 << 100 << QList<int>{1};
        QTest::newRow("later than the next step, still in order")
            << all << QList<int>{0, 7000, 7000, 0} << 0 << 0 << 0 << 7000 << 7000
            << QList<int>{1, 2};
        QTest::newRow("one lost") << QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11} << onTime << 1
                                  << 0 << 0 << 0 << 0 << none;
        QTest::newRow("two swapped") << QList<int>{0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11} << onTime
                                     << 0 << 1 << 0 << 0 << 0 << none;
        QTest::newRow("a step's first message after the next step")
            << QList<int>{0, 1, 2, 4, 5, 6, 7, 8, 3, 9, 10, 11} << onTime << 0 << 1 << 0 << 0 << 0
            << none;
        QTest::newRow("one twice") << QList<int>{0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11} << onTime
                                   << 0 << 0 << 1 << 0 << 0 << none;
        QTest::newRow("the first one lost: the step's next one sets the grid")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << QList<int>{0, 50, 50, 50} << 1 << 0
            << 0 << 50 << 50 << QList<int>{1, 2};
        // The last step was still on its way when the run was stopped.
        QTest::newRow("unmeasured step missing")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << onTime << 0 << 0 << 0 << 0 << 0 << none;
        QTest::newRow("nothing came") << QList<int>{} << onTime << 9 << 0 << 0 << 0 << 0 << none;
    }
    void judgesArrivals() {
        QFETCH(QList<int>, arrivals);
        QFETCH(QList<int>, lateByStep);
        const SentRun sent = fourSteps();
        std::vector<Captured> got;
        for (int i : arrivals) {
            const Expected& e = sent.messages[size_t(i)];
            got.push_back({1000 + e.step * kStep + lateByStep[e.step], e.bytes});
        }
        Figures f = judge(sent, 3, got, kRate);
        QTEST(int(f.lost), "lost");
        QTEST(int(f.reordered), "reordered");
        QTEST(int(f.doubled), "doubled");
        QTEST(int(f.p50), "p50");
        QTEST(int(f.max), "max");
        QCOMPARE(f.events, int64_t(9) - f.lost);
        QList<int> lateSteps;
        for (const auto& l : f.late) {
            lateSteps.push_back(l.step);
            QCOMPARE(l.error, int64_t(lateByStep[l.step]));
        }
        QTEST(lateSteps, "lateSteps");
    }

    // Messages due within their step (a repeat, a nudge, one handed over with the step before
    // it) are judged at their share of the step, in the order of their frames: arriving
    // there they are on time and in order, whatever order they were handed over in; one
    // that arrives a quarter step early is that much off.
    void judgesMessagesWithinTheirStep_data() {
        QTest::addColumn<int64_t>("offBy");  // frames the half-step message arrives early
        QTest::addColumn<int>("max");
        QTest::newRow("each at its frame") << int64_t{0} << 0;
        QTest::newRow("the half-step one a quarter step early") << int64_t{1500} << 1500;
    }
    void judgesMessagesWithinTheirStep() {
        QFETCH(int64_t, offBy);
        QFETCH(int, max);
        SentRun s;
        for (int k = 0; k < 3; ++k) {
            s.messages.push_back({k, {0x99, 42, 100}, 0.5});
            s.messages.push_back({k, {0x99, 35, 100}, 0.25});
            s.messages.push_back({k, {0x99, 38, 100}, 0.0});
            s.lengthUs.push_back(125'000);
        }
        std::vector<Captured> got;
        for (int k = 0; k < 3; ++k) {
            const int64_t at = 500 + k * kStep;
            got.push_back({at, {0x99, 38, 100}});
            got.push_back({at + 1500, {0x99, 35, 100}});
            got.push_back({at + 3000 - offBy, {0x99, 42, 100}});
        }
        std::sort(got.begin(), got.end(),
                  [](const Captured& a, const Captured& b) { return a.frame < b.frame; });
        Figures f = judge(s, 3, got, kRate);
        QCOMPARE(f.lost, int64_t{0});
        QCOMPARE(f.reordered, int64_t{0});
        QCOMPARE(f.doubled, int64_t{0});
        QCOMPARE(f.events, int64_t{9});
        QCOMPARE(int(f.max), max);
    }

    // Ideal frames: the exact sum of the step lengths, rounded once for each step.
    void idealFrames_data() {
        QTest::addColumn<std::vector<int64_t>>("lengthUs");
        QTest::addColumn<int>("rate");
        QTest::addColumn<std::vector<int64_t>>("frames");
        QTest::newRow("tempo 120") << std::vector<int64_t>{125000, 125000, 125000} << 48000
                                   << std::vector<int64_t>{0, 6000, 12000, 18000};
        QTest::newRow("to tempo 250") << std::vector<int64_t>{125000, 125000, 60000, 60000} << 48000
                                      << std::vector<int64_t>{0, 6000, 12000, 14880, 17760};
        // Less than a frame per step: rounding never accumulates.
        QTest::newRow("10 us steps")
            << std::vector<int64_t>{10, 10, 10} << 48000 << std::vector<int64_t>{0, 0, 1, 1};
        QTest::newRow("half frames at 44.1 kHz")
            << std::vector<int64_t>{125000, 125000, 125000} << 44100
            << std::vector<int64_t>{0, 5513, 11025, 16538};
        // An hour of sixteenths at tempo 120.
        std::vector<int64_t> hour(28800, 125000);
        std::vector<int64_t> hourFrames(28801);
        for (size_t k = 0; k < hourFrames.size(); ++k)
            hourFrames[k] = int64_t(k) * 6000;
        QTest::newRow("an hour") << hour << 48000 << hourFrames;
    }
    void idealFrames() {
        QFETCH(std::vector<int64_t>, lengthUs);
        QFETCH(int, rate);
        QTEST(idealOffsets(lengthUs, rate), "frames");
    }

    // The exact grid from the tempo alone, in frames: no rounding of a step adds up, also
    // where a step is no whole number of microseconds, and a tempo change counts from the
    // step where it comes.
    void framesFromTheTempo_data() {
        QTest::addColumn<QList<int>>("tempos");  // step k's tempo; the last one holds
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("frame");
        QTest::newRow("tempo 128") << QList<int>{128} << 10 << 10 << qint64(56250);
        QTest::newRow("tempo 133, 10 000 steps")
            << QList<int>{133} << 10000 << 10000 << qint64(54135338);  // 7.2e9 / 133
        QTest::newRow("tempo 7, 10 000 steps")
            << QList<int>{7} << 10000 << 9999 << qint64(1028468571);  // 9999 x 720000 / 7
        QTest::newRow("120, then 250 from step 2")
            << QList<int>{120, 120, 250} << 4 << 4 << qint64(6000 + 6000 + 2880 + 2880);
    }
    void framesFromTheTempo() {
        QFETCH(QList<int>, tempos);
        QFETCH(int, steps);
        QFETCH(int, step);
        QFETCH(qint64, frame);
        const auto frames = framesFromTempo(
            steps, 48000, [&](int k) { return tempos[std::min<qsizetype>(k, tempos.size() - 1)]; });
        QCOMPARE(frames.size(), size_t(steps) + 1);
        QCOMPARE(frames[0], int64_t(0));
        QCOMPARE(qint64(frames[size_t(step)]), frame);
    }

    // The grid from the tempo alone: a sixteenth is 15 000 000 / tempo microseconds, to the
    // nearest microsecond.
    void lengthsFromTheTempo_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int64_t>("us");
        QTest::newRow("120") << 120 << int64_t(125'000);
        QTest::newRow("250") << 250 << int64_t(60'000);
        QTest::newRow("7") << 7 << int64_t(2'142'857);
        QTest::newRow("1") << 1 << int64_t(15'000'000);
    }
    void lengthsFromTheTempo() {
        QFETCH(int, tempo);
        QFETCH(int64_t, us);
        QCOMPARE(lengthsFromTempo(3, [&](int) { return tempo; }), std::vector<int64_t>(3, us));
    }

    // Messages sent at once: each takes the first arrival of its bytes at or after its
    // hand-over, on the 32-bit clock; what matched leaves the arrivals.
    void immediateMessages() {
        const Bytes program{0xC1, 33, 0}, knob{0xB1, 7, 90};
        const int64_t wrap = int64_t(1) << 32;
        std::vector<Captured> sent{{wrap - 100, program}, {500, knob}, {900, knob}};
        std::vector<Captured> got{{10, {0x99, 36, 100}},
                                  {wrap + 28, program},  // 128 frames on, across the wrap
                                  {400, knob},           // before its hand-over: not it
                                  {700, knob}};
        ImmediateFigures f = judgeImmediate(sent, got);
        QCOMPARE(f.sent, int64_t(3));
        QCOMPARE(f.arrived, int64_t(2));
        QCOMPARE(f.lost, int64_t(1));
        QCOMPARE(f.max, int64_t(200));
        QCOMPARE(f.p50, int64_t(128));
        QCOMPARE(got.size(), size_t(2));  // the drum note and the early knob stay

        // A hand-over stamped after the arrival that carried it, its cycle having started
        // late: matched within `ahead` frames, with no latency.
        std::vector<Captured> handed{{1000, knob}};
        std::vector<Captured> arrived{{900, knob}};
        QCOMPARE(judgeImmediate(handed, arrived, 64).lost, int64_t(1));
        arrived = {{900, knob}};
        ImmediateFigures g = judgeImmediate(handed, arrived, 256);
        QCOMPARE(g.lost, int64_t(0));
        QCOMPARE(g.max, int64_t(0));
    }

    // Onsets on a server's clock: the grid is laid where most onsets are, and a note due
    // in a stretch the server never computed (or just before one) is counted apart.
    void onsets_data() {
        QTest::addColumn<QList<int>>("lateByNote");  // onset of note k at 1000 + k x 6000 + late
        QTest::addColumn<QList<int>>("gap");         // [from, to), or empty
        QTest::addColumn<int>("inGaps");
        QTest::addColumn<int>("max");
        QTest::addColumn<QList<int>>("offSteps");
        const QList<int> none;
        QTest::newRow("on the grid, away from it by a constant")
            << QList<int>{40, 40, 40, 40, 40} << none << 0 << 0 << none;
        QTest::newRow("one late: the grid stays with the others")
            << QList<int>{0, 0, 256, 0, 0} << none << 0 << 256 << QList<int>{2};
        QTest::newRow("a late first note does not move the grid")
            << QList<int>{500, 0, 0, 0, 0} << none << 0 << 500 << QList<int>{0};
        QTest::newRow("due inside a missed stretch: apart")
            << QList<int>{0, 0, 700, 0, 0} << QList<int>{12500, 13700} << 1 << 0 << none;
        QTest::newRow("due just before a missed stretch: apart")
            << QList<int>{0, 0, 700, 0, 0} << QList<int>{13040, 13700} << 1 << 0 << none;
        QTest::newRow("due well before a missed stretch: judged")
            << QList<int>{0, 0, 700, 0, 0} << QList<int>{13100, 13700} << 0 << 700 << QList<int>{2};
        QTest::newRow("due at the end of a missed stretch: judged")
            << QList<int>{0, 0, 0, 0, 0} << QList<int>{12000, 13000} << 0 << 0 << none;
    }
    void onsets() {
        QFETCH(QList<int>, lateByNote);
        QFETCH(QList<int>, gap);
        std::vector<std::pair<int, int64_t>> found;
        for (int k = 0; k < lateByNote.size(); ++k)
            found.emplace_back(k, 1000 + k * kStep + lateByNote[k]);
        std::vector<Span> gaps;
        if (!gap.isEmpty()) gaps.push_back({gap[0], gap[1]});
        OnsetFigures f = judgeOnsets(found, kStep, gaps, 64, 64);
        QTEST(int(f.inGaps), "inGaps");
        QTEST(int(f.max), "max");
        QCOMPARE(f.events + f.inGaps, int64_t(found.size()));
        QList<int> off;
        for (const auto& o : f.off)
            off.push_back(o.step);
        QTEST(off, "offSteps");
    }

    // Where a note begins: at its attack, whatever is left of an earlier note before it.
    void noteOnsets_data() {
        QTest::addColumn<int>("before");  // an earlier note this many samples before 10000
        QTest::addColumn<int>("note");    // the note's attack, or -1 for none
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("onset");  // -1: none found
        QTest::newRow("after silence") << 0 << 10000 << 8000 << 14000 << 10000;
        // The earlier note's tail is at a fifth of the loudest where the stretch begins,
        // 2000 samples before the attack: above a twentieth of the loudest (a fixed
        // threshold low enough for any attack), below a quarter of the note's own level.
        QTest::newRow("after the tail of an earlier note")
            << 6600 << 10000 << 8000 << 14000 << 10000;
        QTest::newRow("only the tail of an earlier note") << 6600 << -1 << 8000 << 14000 << -1;
        QTest::newRow("a stretch cut off by the end of the sound")
            << 0 << 10000 << 8000 << 30000 << 10000;
        QTest::newRow("a stretch from before the start of the sound")
            << 0 << 1000 << -2000 << 4000 << 1000;
        QTest::newRow("nothing at all") << 0 << -1 << 8000 << 14000 << -1;
    }
    void noteOnsets() {
        QFETCH(int, before);
        QFETCH(int, note);
        QFETCH(int, from);
        QFETCH(int, to);
        std::vector<float> audio(20000, 0.0f);
        if (before > 0) addNote(audio, 10000 - before, 0.3f);
        if (note >= 0) addNote(audio, note, 0.3f);
        const float loudest = 0.3f;  // a run's loudest note
        const int64_t got = noteOnset(audio, from, to, loudest);
        // The attack reaches a quarter of its level within its first samples.
        QFETCH(int, onset);
        if (onset < 0)
            QCOMPARE(got, int64_t(-1));
        else
            QVERIFY2(got >= onset && got < onset + 8,
                     qPrintable(QString("onset %1, attack at %2").arg(got).arg(onset)));
    }

    // Notes left sounding: a note-on with no later release of its channel and key.
    void notesLeftSounding_data() {
        QTest::addColumn<std::vector<Bytes>>("stream");
        QTest::addColumn<int>("sounding");
        QTest::newRow("ended by velocity 0")
            << std::vector<Bytes>{{0x90, 40, 100}, {0x90, 40, 0}} << 0;
        QTest::newRow("ended by a note-off")
            << std::vector<Bytes>{{0x91, 40, 100}, {0x81, 40, 0}} << 0;
        QTest::newRow("another key ended")
            << std::vector<Bytes>{{0x90, 40, 100}, {0x90, 41, 0}} << 1;
        QTest::newRow("another channel ended")
            << std::vector<Bytes>{{0x90, 40, 100}, {0x81, 40, 0}} << 1;
        QTest::newRow("started again after its end")
            << std::vector<Bytes>{{0x90, 40, 100}, {0x80, 40, 0}, {0x90, 40, 90}} << 1;
    }
    void notesLeftSounding() {
        QFETCH(std::vector<Bytes>, stream);
        std::vector<Captured> got;
        for (const Bytes& b : stream)
            got.push_back({int64_t(got.size()), b});
        QTEST(int(stillSounding(got)), "sounding");
    }
};

QTEST_GUILESS_MAIN(TestBenchAnalysis)
#include "test_analysis.moc"
