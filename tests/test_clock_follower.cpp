#include <QTest>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/clock_follower.h"
#include "testing/clock_master.h"

using namespace tamborel;

namespace {
constexpr double kRate = 48000;
// How far ahead of its time the output asks where a step lies: its tick's margin (30 ms)
// and one period of 256 frames.
constexpr int64_t kLead = 1440 + 256;

IncomingMidi message(uint8_t status, int64_t ns, std::optional<uint32_t> frame = {}) {
    IncomingMidi m;
    m.bytes[0] = status;
    m.size = 1;
    m.ns = ns;
    m.frame = frame;
    return m;
}

IncomingMidi songPosition(int sixteenths, int64_t ns) {
    IncomingMidi m;
    m.bytes[0] = 0xF2;
    m.bytes[1] = static_cast<uint8_t>(sixteenths & 0x7F);
    m.bytes[2] = static_cast<uint8_t>(sixteenths >> 7);
    m.size = 3;
    m.ns = ns;
    return m;
}

// A master's clock played into the follower in the order it arrives, and the program's
// steps placed as the output places them: each when the time is its lead before where the
// follower says it lies, with what the follower knows by then. Started starts the program.
struct Following {
    ClockFollower follower;
    ClockMaster master;
    bool framed = true;
    // Where each step of the program's start was placed: frames, or ns without frames.
    std::vector<int64_t> placed;
    std::vector<int> starts;
    bool firstOwed = false;
    int stops = 0, losses = 0;

    explicit Following(ClockMaster m) : master(std::move(m)) {
        master.rate = kRate;
        follower.Started.connect([this](int position) {
            starts.push_back(position);
            placed.clear();
            follower.begin(now_);
            // A start still waiting for its first clock has its first step placed on it.
            firstOwed = follower.awaitingFirst();
            if (!firstOwed) placed.push_back(place(0));
        });
        follower.Moved.connect([this] {
            if (!firstOwed || follower.awaitingFirst()) return;
            firstOwed = false;
            placed.push_back(place(0));
        });
        follower.Stopped.connect([this] {
            firstOwed = false;
            ++stops;
        });
        follower.Lost.connect([this] { ++losses; });
    }

    int64_t place(int64_t k) const {
        if (!framed) return follower.stepAt(k);
        // Where no frame is told, the output takes the time across to its frames.
        if (const std::optional<int64_t> f = follower.frameAt(k)) return *f;
        return master.first +
               std::llround(static_cast<double>(follower.stepAt(k) - master.firstNs) * kRate / 1e9);
    }
    int64_t leadOf() const { return framed ? kLead : kLead * 1'000'000'000 / 48000; }
    int64_t timeOf(int64_t n) const { return framed ? master.frameOf(n) : master.nsOf(n); }

    // Start (or another one-byte message) half a period before clock n.
    void send(uint8_t status, int64_t n) {
        now_ = master.nsOf(n) - 2'666'667;
        IncomingMidi m = message(status, now_);
        if (framed) m.frame = static_cast<uint32_t>(master.frameOf(n) - 128);
        follower.take(m);
    }
    // Clocks from..to - 1.
    void clocks(int64_t from, int64_t to) {
        for (int64_t n = from; n < to; ++n) {
            while (follower.running() && !placed.empty() &&
                   place(static_cast<int64_t>(placed.size())) - leadOf() < timeOf(n))
                placed.push_back(place(static_cast<int64_t>(placed.size())));
            now_ = master.nsOf(n);
            follower.take(master.clock(n, framed));
        }
    }
    // How far step k was placed from the master's clock that begins its sixteenth.
    int64_t error(size_t k, int64_t firstClock = 0) const {
        return placed[k] - timeOf(firstClock + static_cast<int64_t>(k) * 6);
    }

  private:
    int64_t now_ = 0;
};

ClockMaster steady(double bpm) {
    ClockMaster m;
    m.first = 4'000'000'000LL;  // beyond 31 bits of frames
    m.firstNs = 7'000'000'000LL;
    m.tempos = {{0, bpm}};
    return m;
}
}  // namespace

class TestClockFollower : public QObject {
    Q_OBJECT
  private slots:
    void stepsOnTheMastersClocks_data() {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<bool>("framed");
        for (double bpm : {90.0, 120.0, 128.0, 174.0}) {
            QTest::newRow(qPrintable(QString("%1 frames").arg(bpm))) << bpm << true;
            QTest::newRow(qPrintable(QString("%1 time only").arg(bpm))) << bpm << false;
        }
    }
    // A steady master: every step of the start lies on its clock within a frame (or, for an
    // input that stamps only the time, within a frame's time), though each is placed before
    // its clock has come; the frames run on across the server's 32 bits.
    void stepsOnTheMastersClocks() {
        QFETCH(double, bpm);
        QFETCH(bool, framed);
        Following f(steady(bpm));
        f.framed = framed;
        f.send(0xFA, 0);
        // Heard on frames the program starts at once, its first step waiting for the first
        // clock; heard on time alone the start itself waits for it.
        QCOMPARE(f.starts.size(), size_t(framed ? 1 : 0));
        QVERIFY(!f.follower.frameAt(0));
        f.clocks(0, 24 * 16);
        QCOMPARE(f.starts, std::vector<int>{0});
        QVERIFY(f.placed.size() > 60);
        const int64_t within = framed ? 1 : 1'000'000'000 / 48000;
        for (size_t k = 0; k < f.placed.size(); ++k)
            QVERIFY2(std::llabs(f.error(k)) <= within,
                     qPrintable(QString("step %1 off by %2").arg(k).arg(f.error(k))));
        QCOMPARE(f.follower.shownTempo(), static_cast<int>(bpm));
    }

    void backOnTheGridWithinAQuarter_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("framed");
        for (bool framed : {true, false}) {
            const char* how = framed ? "frames" : "time only";
            QTest::newRow(qPrintable(QString("120 to 128, %1").arg(how)))
                << 120.0 << 128.0 << framed;
            QTest::newRow(qPrintable(QString("128 to 90, %1").arg(how))) << 128.0 << 90.0 << framed;
            QTest::newRow(qPrintable(QString("90 to 174, %1").arg(how))) << 90.0 << 174.0 << framed;
            QTest::newRow(qPrintable(QString("174 to 90, %1").arg(how))) << 174.0 << 90.0 << framed;
            QTest::newRow(qPrintable(QString("174 to 120, %1").arg(how)))
                << 174.0 << 120.0 << framed;
            QTest::newRow(qPrintable(QString("128 to 131, %1").arg(how)))
                << 128.0 << 131.0 << framed;
        }
    }
    // The master changes its tempo at a clock between two sixteenths: the steps whose clock
    // comes a quarter note after the change or later are on it within a frame again, and
    // the tempo shown is the new one. The change is taken up at the clocks that show it, not
    // only once the last quarter's clocks are all at the new tempo: half a quarter after it
    // the steps are within two frames already.
    void backOnTheGridWithinAQuarter() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, framed);
        ClockMaster m = steady(from);
        const int64_t change = 51;
        m.tempos.push_back({change, to});
        Following f(m);
        f.framed = framed;
        const int64_t frame = framed ? 1 : 1'000'000'000 / 48000;
        f.send(0xFA, 0);
        f.clocks(0, 24 * 12);
        QVERIFY(f.placed.size() > 40);
        for (size_t k = 0; k < f.placed.size(); ++k) {
            const int64_t clock = static_cast<int64_t>(k) * 6;
            if (clock < change + 12) continue;
            QVERIFY2(std::llabs(f.error(k)) <= (clock < change + 24 ? 2 : 1) * frame,
                     qPrintable(QString("step %1 off by %2").arg(k).arg(f.error(k))));
        }
        QCOMPARE(f.follower.shownTempo(), static_cast<int>(std::lround(to)));
    }

    // Start, Stop, Song Position Pointer and Continue: where the program starts, and that a
    // Continue resumes on the master's sixteenth.
    void transport() {
        Following f(steady(128));
        f.send(0xFA, 0);
        f.clocks(0, 40);
        QCOMPARE(f.starts, std::vector<int>{0});
        f.send(0xFC, 40);
        QCOMPARE(f.stops, 1);
        QVERIFY(!f.follower.running());
        QVERIFY(!f.follower.active());
        // Stopped after 40 clocks: 6 sixteenths and a part of the seventh; a Continue goes
        // on from the eighth.
        QCOMPARE(f.follower.position(), 7);
        // Clocks while stopped start nothing, and a Stop while stopped says nothing.
        f.clocks(40, 50);
        f.send(0xFC, 50);
        QCOMPARE(f.stops, 1);
        QCOMPARE(f.starts.size(), size_t(1));

        // The position told while stopped, then Continue: the next clock is that sixteenth.
        f.follower.take(songPosition(16 * 3 + 5, 0));
        QCOMPARE(f.follower.position(), 53);
        f.clocks(50, 96);
        f.send(0xFB, 96);
        // The clock kept running while stopped, so the run's first step is placed at once,
        // on the clock to come.
        QCOMPARE(f.starts, (std::vector<int>{0, 53}));
        f.clocks(96, 96 + 48);
        for (size_t k = 0; k < f.placed.size(); ++k)
            QVERIFY(std::llabs(f.error(k, 96)) <= 1);
        // A position told while the master plays moves nothing; a second Continue neither.
        f.follower.take(songPosition(2, 0));
        f.send(0xFB, 144);
        QCOMPARE(f.starts.size(), size_t(2));
        f.send(0xFC, 144);
        QCOMPARE(f.follower.position(), 53 + 8);

        // Start is the beginning, wherever the master stood.
        f.clocks(144, 150);
        f.send(0xFA, 150);
        QCOMPARE(f.starts.back(), 0);
        // Messages that are not the clock's, and a truncated position, change nothing.
        IncomingMidi note = message(0x99, 0);
        note.size = 3;
        f.follower.take(note);
        f.follower.take(IncomingMidi{});
        QVERIFY(f.follower.running());
    }

    // A start the program makes itself while the master plays lies on the master's next
    // sixteenth it can still make.
    void ownStartOnTheNextSixteenth() {
        Following f(steady(120));
        f.send(0xFA, 0);
        f.clocks(0, 31);
        const int64_t earliest = f.master.nsOf(33);
        const int64_t at = f.follower.begin(earliest);
        QCOMPARE(at, f.follower.stepAt(0));
        QVERIFY(at >= earliest);
        QVERIFY(std::llabs(*f.follower.frameAt(0) - f.master.frameOf(36)) <= 1);
        QVERIFY(std::llabs(*f.follower.frameAt(2) - f.master.frameOf(48)) <= 1);
    }

    void clockThatStops_data() {
        QTest::addColumn<double>("bpm");
        QTest::newRow("90") << 90.0;
        QTest::newRow("174") << 174.0;
    }
    // A clock missing for more than a quarter note at the master's last tempo ends the run,
    // once; less than that is waited for.
    void clockThatStops() {
        QFETCH(double, bpm);
        Following f(steady(bpm));
        f.send(0xFA, 0);
        f.clocks(0, 30);
        const int64_t last = f.master.nsOf(29);
        const int64_t quarter = f.master.nsOf(53) - last;
        f.follower.watch(last + quarter - 100'000);
        QCOMPARE(f.losses, 0);
        QVERIFY(f.follower.running());
        f.follower.watch(last + quarter + 1'000'000);
        f.follower.watch(last + 2 * quarter);
        QCOMPARE(f.losses, 1);
        QVERIFY(!f.follower.running());
        QCOMPARE(f.stops, 0);
        // A master that starts again after its pause is followed from its first clock.
        ClockMaster later = f.master;
        f.master.first += 48000 * 3;
        f.master.firstNs += 3'000'000'000LL;
        f.send(0xFA, 0);
        f.clocks(0, 48);
        QCOMPARE(f.starts.size(), size_t(2));
        for (size_t k = 1; k < f.placed.size(); ++k)
            QVERIFY2(std::llabs(f.error(k)) <= 1,
                     qPrintable(QString("step %1 off by %2").arg(k).arg(f.error(k))));
    }

    // A master that starts with no clock before its Start: nothing is owed to the watch until
    // a tempo is known, and the program's own start plays on its own grid meanwhile.
    void noClockYet() {
        ClockFollower f;
        int lost = 0;
        f.Lost.connect([&] { ++lost; });
        f.take(message(0xFA, 1'000'000'000));
        QVERIFY(f.running());
        QVERIFY(!f.active());
        f.watch(60'000'000'000LL);
        QCOMPARE(lost, 0);
        QVERIFY(!f.tempo());
    }
};

QTEST_APPLESS_MAIN(TestClockFollower)
#include "test_clock_follower.moc"
