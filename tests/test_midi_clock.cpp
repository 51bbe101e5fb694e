#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "live_fixture.h"
#include "testing/fake_ports.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

// MIDI beat clock through a JACK port, captured at a port of the test's own on a private
// dummy server: every clock on its frame, Start with the first note, Stop at Fin, nothing
// while stopped.
class TestMidiClock : public QObject {
    Q_OBJECT

    std::unique_ptr<JackServer> server_;

    // Plays steps at `tempos` (one a step) through the capture port with the clock on, then
    // Fin.
    // `fromRow` >= 0 starts the desk's song at that row instead of a line.
    void play(const QList<int>& tempos, int fromRow, QString& notJudged) {
        server_->makeDefault();
        JackCapture capture("captura");
        QVERIFY(capture.ok());
        LiveFixture f;
        int entry = f.entry("JACK: " + capture.portName());
        QVERIFY(entry > 0);
        f.pick(entry);
        f.output().setMidiClock(true);
        const int steps = static_cast<int>(tempos.size());
        const int xrunsBefore = capture.xruns();
        f.setTempo(tempos[0]);
        f.step = [&](int k) {
            if (k + 1 < steps) f.setTempo(tempos[k + 1]);
            if (k < steps)
                f.comun().Toca_nota(static_cast<int16_t>(36 + k % 4), 100, 10,
                                    f.app->percusion().tempo.stepLength());
        };
        if (fromRow >= 0) {
            f.app->mdi().Load();
            Mesa& m = f.app->mesa();
            for (auto& list : m.List1)
                for (int r = 0; r <= fromRow; ++r)
                    list.addItem("1");
            m.Desde.setText(std::to_string(fromRow));
            m.Hasta.setText(std::to_string(fromRow));
            f.app->clock.step(PlayMode::Song) = [&] { f.step(f.steps++); };
            f.app->percusion().Combo2.setText("0");
            f.app->bajo1().Combo2.setText("0");
            f.app->bajo2().Combo2.setText("0");
            f.app->bajo1().Combo1.setText("1");
            f.app->bajo2().Combo1.setText("1");
            m.Inicio.click();
            QVERIFY2(!m.Inicio.enabled(),
                     f.dialogs.shown.empty() ? "" : f.dialogs.shown[0].text.c_str());
        } else {
            f.inicio();
        }
        QVERIFY(LiveFixture::waitFor([&] { return f.steps > steps + 1; }, 10000));
        if (fromRow >= 0)
            f.app->mesa().Fin.click();
        else
            f.fin();
        auto isStop = [](const JackCapture::Event& e) { return e.status() == clockmsg::kStop; };
        auto stopped = [&] {
            auto got = capture.events();
            return std::any_of(got.begin(), got.end(), isStop);
        };
        // The Stop, or the server's word of a cycle it missed (which may have carried the
        // Stop, and is told on another thread than the cycles, later): a server that stalls
        // on a busy machine is given time.
        LiveFixture::waitFor([&] { return stopped() || capture.xruns() != xrunsBefore; }, 10000);
        // Three steps later still nothing new: no clock while stopped.
        const size_t atStop = capture.count();
        QTest::qWait(3 * 15000 / tempos.back() + 1);
        // A cycle the server missed may have lost what it carried, the Stop included.
        notJudged =
            f.notJudged(capture.xruns() - xrunsBefore, capture.sampleRate(), capture.period());
        if (!notJudged.isEmpty()) return;
        QVERIFY(stopped());
        QCOMPARE(capture.count(), atStop);

        auto got = capture.events();
        // Left out: the program changes the desk sends at once, the notes a stop ends.
        std::erase_if(got, [](const JackCapture::Event& e) {
            return (e.status() & 0xF0) == 0xC0 || (e.status() & 0xF0) == 0x80;
        });
        // The start: where the song begins, then Start or Continue, then the first clock
        // and the first note, all on one frame.
        size_t i = 0;
        if (fromRow > 0) {
            const int pos = fromRow * 16;
            QCOMPARE(got[0].status(), int(clockmsg::kSongPosition));
            QCOMPARE(int(got[0].bytes[1]), pos & 0x7F);
            QCOMPARE(int(got[0].bytes[2]), pos >> 7);
            QCOMPARE(got[1].status(), int(clockmsg::kContinue));
            QCOMPARE(got[1].size, uint8_t(1));
            QCOMPARE(got[1].frame, got[0].frame);
            i = 1;
        } else {
            QCOMPARE(got[0].status(), int(clockmsg::kStart));
            QCOMPARE(got[0].size, uint8_t(1));
        }
        const int64_t frame0 = got[i].frame;
        QCOMPARE(got[i + 1].status(), int(clockmsg::kClock));
        QCOMPARE(got[i + 2].status() & 0xF0, 0x90);
        QCOMPARE(got[i + 2].frame, frame0);

        // Every clock at its ideal frame: six a step, evenly between the step's time and
        // the next one's.
        const double rate = capture.sampleRate();
        const std::vector<double> grid = LiveFixture::gridMs(tempos, steps + 16);
        auto idealMs = [&](int n) {
            const auto k = std::min(static_cast<size_t>(n / clockmsg::kPerStep), grid.size() - 2);
            return grid[k] +
                   (grid[k + 1] - grid[k]) * (n % clockmsg::kPerStep) / double(clockmsg::kPerStep);
        };
        int clocks = 0;
        int64_t worst = 0;
        for (size_t j = i + 1; j < got.size(); ++j) {
            if (got[j].status() != clockmsg::kClock) continue;
            QCOMPARE(got[j].size, uint8_t(1));
            int64_t ideal = frame0 + std::llround(idealMs(clocks) * rate / 1000.0);
            worst = std::max(worst, std::abs(got[j].frame - ideal));
            ++clocks;
        }
        QVERIFY2(worst <= 1, qPrintable(QString("worst clock %1 frames off").arg(worst)));
        QVERIFY2(clocks >= clockmsg::kPerStep * steps, qPrintable(QString::number(clocks)));
        // Stop comes once, after everything else that was timed.
        QCOMPARE(got.back().status(), int(clockmsg::kStop));
        QCOMPARE(std::count_if(got.begin(), got.end(), isStop), 1L);
    }

  private slots:
    void initTestCase() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        server_ = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-clock"));
        QVERIFY2(server_->start(), server_->error().c_str());
    }
    void cleanupTestCase() { server_.reset(); }

    void clocksFollowTheSteps_data() {
        QTest::addColumn<QList<int>>("tempos");  // one a step
        QTest::addColumn<int>("fromRow");        // -1: a line plays
        QTest::newRow("line, tempo 120") << QList<int>(8, 120) << -1;
        QList<int> change(4, 120);
        change << QList<int>(4, 140) << QList<int>(6, 250);
        QTest::newRow("line, tempo 120, 140, 250") << change << -1;
        QTest::newRow("line, tempo 133") << QList<int>(8, 133) << -1;
        QTest::newRow("song from row 0") << QList<int>(6, 120) << 0;
        QTest::newRow("song from row 2") << QList<int>(6, 120) << 2;
    }
    void clocksFollowTheSteps() {
        QFETCH(QList<int>, tempos);
        QFETCH(int, fromRow);
        // A cycle the dummy server missed moves its clock and says nothing of the program,
        // nor does a busy machine that keeps the window thread from its tick: such a run is
        // played again.
        LiveFixture::playUntilJudged([&](QString& why) { play(tempos, fromRow, why); });
    }

    // The clocks of a step go out with the step's tick, as its notes do: none waits for the
    // event loop to come round again, which a busy machine may delay past the clock's time.
    void aStepsClocksGoOutWithItsTick() {
        FakePorts ports;
        ports.ports = {"a"};
        DeviceOutputOptions options;
        options.offlineSynth = true;
        OutputRegistry outputs;
        outputs.add("UNO", ports.make());
        LiveFixture f(options, ".", outputs);
        f.step = [&](int) { f.comun().Toca_nota(36, 100, 10, 125); };
        f.pick(f.entry("UNO: a"));
        f.output().setMidiClock(true);
        f.inicio();
        QCoreApplication::sendPostedEvents();
        QVERIFY(ports.held.count("a"));
        FakePort* port = ports.held.at("a");
        auto clocks = [&] {
            return std::count_if(port->sent.begin(), port->sent.end(), [](const FakePort::Sent& s) {
                return s.message.status == clockmsg::kClock;
            });
        };
        QCOMPARE(clocks(), long(clockmsg::kPerStep));
        for (long k = 1; k <= 3; ++k) {
            port->advance(125);
            // The tick that fell due, and nothing posted while it ran.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(clocks(), clockmsg::kPerStep * (k + 1));
        }
        QCoreApplication::processEvents();
        QCOMPARE(clocks(), long(clockmsg::kPerStep) * 4);
        f.fin();
    }

    // Without the clock asked for, the device gets the notes alone.
    void noClockUnlessAsked() {
        server_->makeDefault();
        JackCapture capture("captura");
        QVERIFY(capture.ok());
        LiveFixture f;
        f.pick(f.entry("JACK: " + capture.portName()));
        f.step = [&](int k) { f.comun().Toca_nota(static_cast<int16_t>(36 + k % 4), 100, 10, 60); };
        f.inicio();
        QVERIFY(LiveFixture::waitFor([&] { return f.steps >= 4; }));
        f.fin();
        QVERIFY(LiveFixture::waitFor([&] { return capture.count() >= 4; }));
        for (const auto& e : capture.events())
            QVERIFY(e.status() < 0xF0);
    }
};

QTEST_MAIN(TestMidiClock)
#include "test_midi_clock.moc"
