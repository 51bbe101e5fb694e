// Pattern lengths, triplets, chances, conditions, repeats and nudges in the lines' steps and
// in the song, over the models alone: a sink keeps each event with its place and the file
// tick its recorded delta puts it at.
#include <QTest>
#include <cmath>
#include <set>

#include "app/song_lines.h"
#include "engine/song_player.h"
#include "model/conditions.h"
#include "model/music.h"

using namespace tamborel;

namespace {

// One event with the clock step it was handed over in, its place after that step's onset in
// sixteenths, and the file tick its delta puts it at (120 a step, as the clock counts).
struct Event {
    int track, key, velocity, clock;
    double at;
    long long tick;
};

struct Sink final : StepSink {
    std::vector<Event> events;
    int clock = 0;
    std::array<long long, 5> ticks{};
    // What a device would still sound, as (channel, key).
    std::set<std::pair<int, int>> sounding;
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t) override {
        QVERIFY2(line.delta >= 0, "a delta below 0");
        auto& tick = ticks.at(static_cast<size_t>(line.track));
        tick += line.delta;
        events.push_back({line.track, key, velocity, clock, line.at, tick});
        if (velocity > 0)
            sounding.insert({channel, key});
        else
            sounding.erase({channel, key});
    }
    bool program(const LineModel&, int16_t, int16_t) override { return true; }
    std::vector<Event> struck(int track) const {
        std::vector<Event> got;
        for (const Event& e : events)
            if (e.track == track && e.velocity > 0) got.push_back(e);
        return got;
    }
    // Where each event lies, in sixteenths from the first clock step's onset.
    static double time(const Event& e) { return e.clock + e.at; }
};

// The clock's part of a step: the delta of a straight step, 120 ticks, but for the first.
void clockStep(LineModel& line, int k = 1) {
    line.delta = k == 0 ? 0 : 120;
}

// A bass line on pattern 1, octave 0, channel 1, whose step k has pitch k: a note tells its
// step.
BassModel bass() {
    BassModel m;
    m.pattern = 1;
    m.octaveBox = "0";
    m.channelBox = "1";
    m.last = 100;
    m.channel = 1;
    for (auto& p : m.bank)
        for (size_t k = 0; k < kSteps; ++k)
            p.Nota[k] = uint8_t(k);
    return m;
}
// A chord line on pattern 1, octave 1, channel 2: step k a single note (type 0) on root k.
ChordModel chords() {
    ChordModel m;
    m.pattern = 1;
    m.octaveBox = "1";
    m.channelBox = "2";
    m.channel = 2;
    for (auto& p : m.bank)
        for (size_t k = 0; k < kSteps; ++k)
            p.Nota[k] = uint8_t(k % 12);
    return m;
}
// A drum line on pattern 1 whose row 1 is set on every step, struck at velocity k + 1 on
// step k: a strike tells its step.
DrumModel drums() {
    DrumModel m;
    m.pattern = 1;
    for (auto& p : m.bank)
        for (size_t k = 0; k < kSteps; ++k) {
            p.celda[1][k] = 1;
            p.velocidad[1][k] = uint8_t(k + 1);
        }
    return m;
}

// The step a struck event tells.
int stepOf(const Event& e) {
    if (e.track == kBassTrack) return e.key;
    if (e.track == kChordTrack) return e.key - 12;
    return e.velocity - 1;
}
// The step of a pattern of sixteen a struck event tells, as far as its line tells it (the
// chord line's roots repeat after 12).
int told(const Event& e, int step) {
    return e.track == kChordTrack ? step % 16 % 12 : step % 16;
}

enum Which { kBass, kChords, kDrums };

// The three lines, played one clock step after another as a line window plays its own.
struct Lines {
    BassModel b = bass();
    ChordModel c = chords();
    DrumModel d = drums();
    Sink out;
    LineModel& line(int which) {
        return which == kBass     ? static_cast<LineModel&>(b)
               : which == kChords ? static_cast<LineModel&>(c)
                                  : d;
    }
    Variaciones& var(int which, int pattern = 1) {
        const auto p = static_cast<size_t>(pattern);
        return which == kBass ? b.bank[p].Var : which == kChords ? c.bank[p].Var : d.bank[p].Var[1];
    }
    void setPasos(int which, int pasos) {
        if (which == kBass) b.bank[1].Pasos = uint8_t(pasos);
        if (which == kChords) c.bank[1].Pasos = uint8_t(pasos);
        if (which == kDrums) d.bank[1].Pasos = uint8_t(pasos);
    }
    void setTriplet(int which) {
        if (which == kBass) b.bank[1].Tresillo = true;
        if (which == kChords) c.bank[1].Tresillo = true;
        if (which == kDrums) d.bank[1].Tresillo = true;
    }
    int track(int which) const {
        return which == kBass ? kBassTrack : which == kChords ? kChordTrack : kPercussionTrack;
    }
    void begin(uint32_t seed) {
        for (int w : {kBass, kChords, kDrums})
            line(w).begin(seed);
    }
    // Plays `steps` clock steps of one line; the steps the lamps lit.
    std::vector<int> play(int which, int steps) {
        std::vector<int> lit;
        for (int k = 0; k < steps; ++k) {
            LineModel& l = line(which);
            clockStep(l, k);
            out.clock = k;
            lit.push_back(which == kBass     ? playBassStep(b, out, 125)
                          : which == kChords ? playChordStep(c, out, 125)
                                             : playDrumStep(d, out, 125));
        }
        return lit;
    }
    // Which passes of `steps` clock steps sounded, as a text of 0 and 1.
    QString sounded(int which, int steps) {
        const size_t from = out.events.size();
        play(which, steps);
        QString got(steps, QLatin1Char('0'));
        for (size_t k = from; k < out.events.size(); ++k)
            if (out.events[k].track == track(which) && out.events[k].velocity > 0)
                got[out.events[k].clock] = QLatin1Char('1');
        return got;
    }
};

constexpr double kEps = 1e-9;

}  // namespace

class TestVariations : public QObject {
    Q_OBJECT

  private slots:
    // Lengths of 12, 16 and 7 run against one another through ten bars of a song of two rows:
    // each line's counter wraps after its own last step and goes on across the rows, while
    // the rows change every sixteen steps, as the bass line's bar of sixteen says.
    void polymeterInTheSong() {
        BassModel b = bass();
        ChordModel c = chords();
        DrumModel d = drums();
        for (size_t p : {1, 2}) {
            d.bank[p].Pasos = 12;
            c.bank[p].Pasos = 7;
        }
        // Pattern 2 tells itself apart by its accents.
        b.bank[2].Acento.fill(1);
        c.bank[2].Acento.fill(1);
        for (auto& v : d.bank[2].velocidad[1])
            v = uint8_t(v + 100);
        song::Lists lists{{{"1", "2"}, {"1", "2"}, {"1", "2"}}};
        std::string desde = "0", hasta = "1";
        int16_t position = 0;
        SongPlayer player{SongParts{songLines(b, c, d), song::view(lists), desde, hasta, position}};
        Sink out;
        player.start(0);
        player.playRow(out, 125);
        for (int k = 1; k < 160; ++k) {
            out.clock = k;
            for (auto* l : std::initializer_list<LineModel*>{&b, &c, &d})
                clockStep(*l);
            QCOMPARE(player.step(out, 125), SongPlayer::Step::Played);
            QCOMPARE(int(player.bar().step), (k + 1) % 16);
        }
        for (auto [track, length] :
             {std::pair{int(kBassTrack), 16}, {int(kChordTrack), 7}, {int(kPercussionTrack), 12}}) {
            const auto struck = out.struck(track);
            QCOMPARE(struck.size(), size_t{160});
            for (int k = 0; k < 160; ++k) {
                const Event& e = struck[static_cast<size_t>(k)];
                const bool second = (k / 16) % 2 == 1;
                QCOMPARE(e.clock, k);
                if (track == kPercussionTrack) {
                    QCOMPARE(e.velocity, k % length + 1 + (second ? 100 : 0));
                } else {
                    QCOMPARE(stepOf(e), k % length);
                    QCOMPARE(e.velocity, second ? 127 : 80);
                }
            }
        }
    }

    void tripletGrid_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("bajo") << int(kBass);
        QTest::newRow("acordes") << int(kChords);
        QTest::newRow("percusion") << int(kDrums);
    }
    // A triplet line's steps lie two thirds of a sixteenth apart: 24 of them in 16 clock
    // steps, the sixteen of its pattern in turn, step j at tick 80 j of the file. The lamps
    // light the first step of each clock step.
    void tripletGrid() {
        QFETCH(int, which);
        Lines f;
        f.setTriplet(which);
        f.begin(0);
        const auto lit = f.play(which, 32);
        const auto struck = f.out.struck(f.track(which));
        QCOMPARE(struck.size(), size_t{48});
        for (size_t j = 0; j < struck.size(); ++j) {
            QVERIFY(std::abs(Sink::time(struck[j]) - 2.0 * double(j) / 3.0) < kEps);
            QCOMPARE(struck[j].tick, 80LL * static_cast<long long>(j));
            QCOMPARE(stepOf(struck[j]), told(struck[j], int(j)));
        }
        for (size_t k = 0; k < lit.size(); ++k)
            QCOMPARE(lit[k], int((3 * k + 1) / 2 % 16));
    }

    void chance_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("percent");
        for (int percent : {1, 30, 50, 99})
            for (auto [name, which] : {std::pair{"bajo", int(kBass)},
                                       {"acordes", int(kChords)},
                                       {"percusion", int(kDrums)}})
                QTest::addRow("%s, %d %%", name, percent) << which << percent;
    }
    // A step of chance p sounds in about p of 1000 passes (within five standard deviations
    // of the binomial count); the same seed plays the same passes, another seed others.
    void chance() {
        QFETCH(int, which);
        QFETCH(int, percent);
        auto run = [&](uint32_t seed) {
            Lines f;
            f.setPasos(which, 1);
            f.var(which).Probabilidad[0] = uint8_t(percent);
            f.begin(seed);
            return f.sounded(which, 1000);
        };
        const QString once = run(7);
        const double n = 1000, p = percent / 100.0;
        const double sd = std::sqrt(n * p * (1 - p));
        const auto count = static_cast<double>(once.count(QLatin1Char('1')));
        QVERIFY2(std::abs(count - n * p) <= 5 * sd, qPrintable(QString::number(count)));
        QCOMPARE(run(7), once);
        if (percent >= 30 && percent <= 50) QVERIFY(run(8) != once);
    }

    void conditions_data() {
        QTest::addColumn<int>("condition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("passes");
        QTest::newRow("siempre") << int(cond::kAlways) << ""
                                 << "11111111";
        QTest::newRow("1:2") << int(cond::kFirstOfTwo) << "1:2"
                             << "10101010";
        QTest::newRow("2:2") << int(cond::kSecondOfTwo) << "2:2"
                             << "01010101";
        QTest::newRow("1:4") << int(cond::kFirstOfFour) << "1:4"
                             << "10001000";
        QTest::newRow("2:4") << int(cond::kSecondOfFour) << "2:4"
                             << "01000100";
        QTest::newRow("3:4") << int(cond::kThirdOfFour) << "3:4"
                             << "00100010";
        QTest::newRow("4:4") << int(cond::kFourthOfFour) << "4:4"
                             << "00010001";
        QTest::newRow("no en el primero") << int(cond::kNotFirst) << "no en el primero"
                                          << "01111111";
    }
    // Each condition over eight passes of a pattern of three steps, on every line, counted
    // from the line's start; its text reads back as the condition.
    void conditions() {
        QFETCH(int, condition);
        QFETCH(QString, text);
        QFETCH(QString, passes);
        QCOMPARE(QString::fromUtf8(cond::text(uint8_t(condition)).data()), text);
        QCOMPARE(cond::fromText(text.toStdString()), std::optional<uint8_t>(uint8_t(condition)));
        for (int which : {kBass, kChords, kDrums}) {
            Lines f;
            f.setPasos(which, 3);
            f.var(which).Condicion[1] = uint8_t(condition);
            // A start begins the count anew.
            f.begin(0);
            f.play(which, 5);
            f.line(which).step = 0;
            f.begin(0);
            f.out.events.clear();
            f.play(which, 24);
            QString got(8, QLatin1Char('0'));
            for (const Event& e : f.out.struck(f.track(which)))
                if (stepOf(e) == 1) got[e.clock / 3] = QLatin1Char('1');
            QCOMPARE(got, passes);
        }
    }

    // A line started in the middle of its pattern is in its first pass until its step 0.
    void aStartInTheMiddleIsTheFirstPass() {
        Lines f;
        f.setPasos(kDrums, 4);
        f.var(kDrums).Condicion[2] = cond::kNotFirst;
        f.d.step = 1;
        f.begin(0);
        QCOMPARE(f.sounded(kDrums, 7), QString("1011111"));
    }

    void repeats_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("triplet");
        for (int count : {2, 3, 4})
            for (bool triplet : {false, true})
                for (auto [name, which] : {std::pair{"bajo", int(kBass)},
                                           {"acordes", int(kChords)},
                                           {"percusion", int(kDrums)}})
                    QTest::addRow("%s, %d%s", name, count, triplet ? ", tresillo" : "")
                        << which << count << triplet;
    }
    // A step struck n times sounds every n-th of its span from its place, each time at its
    // velocity; a pitched line ends its note before each repeat, and no note is left on.
    void repeats() {
        QFETCH(int, which);
        QFETCH(int, count);
        QFETCH(bool, triplet);
        Lines f;
        if (triplet) f.setTriplet(which);
        f.var(which).Repeticiones[1] = uint8_t(count);
        f.begin(0);
        f.play(which, 4);
        const double span = triplet ? 2.0 / 3 : 1.0;
        std::vector<double> times;
        for (const Event& e : f.out.struck(f.track(which)))
            if (stepOf(e) == 1) times.push_back(Sink::time(e));
        QCOMPARE(times.size(), size_t(count));
        for (size_t k = 0; k < times.size(); ++k)
            QVERIFY(std::abs(times[k] - span * (1 + double(k) / count)) < kEps);
        // The file keeps them at their ticks.
        for (const Event& e : f.out.struck(f.track(which)))
            QCOMPARE(e.tick, std::llround(Sink::time(e) * 120));
        if (which != kDrums) QCOMPARE(f.out.sounding.size(), size_t{1});
    }

    void nudges_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("nudge");
        QTest::addColumn<bool>("triplet");
        for (int nudge : {-50, -25, 25, 50})
            for (bool triplet : {false, true})
                for (auto [name, which] : {std::pair{"bajo", int(kBass)},
                                           {"acordes", int(kChords)},
                                           {"percusion", int(kDrums)}})
                    QTest::addRow("%s, %d%s", name, nudge, triplet ? ", tresillo" : "")
                        << which << nudge << triplet;
    }
    // A nudged step sounds its share of a step from its place, earlier or later, the step
    // before it and after it where they were; one moved earlier than its clock step's place
    // is handed over with the clock step before. The lamps stay on the grid, and the file
    // keeps every event at its moved tick.
    void nudges() {
        QFETCH(int, which);
        QFETCH(int, nudge);
        QFETCH(bool, triplet);
        Lines f;
        if (triplet) f.setTriplet(which);
        for (int s : {3, 4, 6})
            f.var(which).Desplazamiento[static_cast<size_t>(s)] = int8_t(nudge);
        f.begin(0);
        const auto lit = f.play(which, 12);
        const double span = triplet ? 2.0 / 3 : 1.0;
        const auto struck = f.out.struck(f.track(which));
        QCOMPARE(struck.size(), size_t(triplet ? 18 : 12));
        for (size_t j = 0; j < struck.size(); ++j) {
            const Event& e = struck[j];
            const int s = int(j);
            QCOMPARE(stepOf(e), told(e, s));
            const double moved = s == 3 || s == 4 || s == 6 ? nudge / 100.0 * span : 0;
            QVERIFY2(std::abs(Sink::time(e) - (s * span + moved)) < kEps,
                     qPrintable(QString("step %1 at %2").arg(s).arg(Sink::time(e))));
            QCOMPARE(e.tick, std::llround((s * span + moved) * 120));
            QVERIFY(e.at >= 0);
        }
        for (size_t k = 0; k < lit.size(); ++k)
            QCOMPARE(lit[k], triplet ? int((3 * k + 1) / 2 % 16) : int(k));
        // A pitched line leaves at most its last note on.
        if (which == kBass) QCOMPARE(f.out.sounding.size(), size_t{1});
    }

    // A step moved earlier at the start of play has no clock step before it: it sounds at
    // its place.
    void anEarlyFirstStepSoundsAtTheStart() {
        Lines f;
        f.var(kDrums).Desplazamiento[0] = -40;
        f.begin(0);
        f.play(kDrums, 1);
        QCOMPARE(f.out.struck(kPercussionTrack).front().at, 0.0);
    }

    // Repeats end where the step after them begins: a step moved later keeps only the
    // repeats before the next step's place, one before a step moved earlier only those before
    // it; a pitched line never leaves a repeat sounding under the next note.
    void repeatsEndWhereTheNextStepBegins_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("nudge1");
        QTest::addColumn<int>("nudge2");
        QTest::addColumn<QList<double>>("times");
        for (auto [name, which] : {std::pair{"bajo", int(kBass)}, {"percusion", int(kDrums)}}) {
            QTest::addRow("%s, later", name) << which << 50 << 0 << QList<double>{1.5, 1.75};
            QTest::addRow("%s, next earlier", name)
                << which << 0 << -30 << QList<double>{1, 1.25, 1.5};
        }
    }
    void repeatsEndWhereTheNextStepBegins() {
        QFETCH(int, which);
        QFETCH(int, nudge1);
        QFETCH(int, nudge2);
        QFETCH(QList<double>, times);
        Lines f;
        f.var(which).Repeticiones[1] = 4;
        f.var(which).Desplazamiento[1] = int8_t(nudge1);
        f.var(which).Desplazamiento[2] = int8_t(nudge2);
        f.begin(0);
        f.play(which, 4);
        QList<double> got;
        for (const Event& e : f.out.struck(f.track(which)))
            if (stepOf(e) == 1) got.push_back(Sink::time(e));
        QCOMPARE(got, times);
        if (which == kBass) QCOMPARE(f.out.sounding.size(), size_t{1});
    }

    // A step that is left out still ends the line's note, as a muted step does.
    void aStepLeftOutRests() {
        Lines f;
        f.var(kBass).Condicion[1] = cond::kSecondOfTwo;
        f.begin(0);
        f.play(kBass, 2);
        QCOMPARE(f.out.sounding.size(), size_t{0});
    }
};

QTEST_GUILESS_MAIN(TestVariations)
#include "test_variations.moc"
