#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "live_fixture.h"
#include "platform/device_input.h"
#include "platform/input_systems.h"
#include "testing/clock_master.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "testing/jack_source.h"
#include "ui/windows/sincronizacion.h"

using namespace tamborel;

namespace {

// The program as it runs, on a private JACK server: its output to a capture port, its input
// listening to a master clock of the test's own, "Seguir reloj MIDI" set, the desk's song
// (a bass walk, a new pitch every step) ready for the master's Start.
struct Rig {
    JackLoan loan;
    OutputRegistry outputs = defaultOutputs(loan);
    InputRegistry inputs = defaultInputs(loan);
    std::unique_ptr<JackCapture> capture;
    std::unique_ptr<JackSource> source;
    std::unique_ptr<LiveFixture> f;
    std::string error;

    bool start() {
        capture = std::make_unique<JackCapture>("captura");
        source = std::make_unique<JackSource>("maestro", "reloj");
        if (!capture->ok() || !source->ok()) {
            error = "the capture or the master did not join the server";
            return false;
        }
        f = std::make_unique<LiveFixture>(DeviceOutputOptions{}, ".", outputs);
        f->app->services.makeInput = [this]() -> std::unique_ptr<MidiInput> {
            return std::make_unique<DeviceInput>(inputs);
        };
        f->melodicLines();
        const int entry = f->entry("JACK: " + capture->portName());
        if (entry <= 0) {
            error = "the capture port is not listed";
            return false;
        }
        f->pick(entry);
        f->app->input().listen("JACK: " + source->portName());
        f->app->sincronizacion().Seguir_reloj.setValue(1);
        return true;
    }
    bool playing() { return f->output().openState() > 0; }
    // The bass notes that reached the capture port: one a step.
    std::vector<JackCapture::Event> steps() const {
        std::vector<JackCapture::Event> out;
        for (const JackCapture::Event& e : capture->events())
            if (e.bytes[0] == 0x90 && e.bytes[2] > 0) out.push_back(e);
        return out;
    }
    // The bass note step k of the pattern plays.
    static int pitchOf(int k) { return 36 + k * 7 % 24; }
    // The master: `before` clocks, then Start (or a song position and Continue) just after
    // the last of them (with none before, `lead` periods before the first), then `clocks`
    // clocks; all handed to the master's port at once.
    ClockMaster master;
    void play(int before, int clocks, int continueAt = -1, int lead = 1) {
        master.rate = source->sampleRate();
        master.first = source->frameNow() + static_cast<int64_t>(master.rate / 4);
        for (int n = 0; n < before; ++n)
            source->send({0xF8}, static_cast<uint32_t>(master.frameOf(n)));
        const auto startFrame =
            static_cast<uint32_t>(before > 0 ? master.frameOf(before - 1) + 64
                                             : master.frameOf(0) - lead * capture->period());
        if (continueAt >= 0) {
            source->send({0xF2, static_cast<uint8_t>(continueAt & 0x7F),
                          static_cast<uint8_t>(continueAt >> 7)},
                         startFrame - 32);
            source->send({0xFB}, startFrame);
        } else {
            source->send({0xFA}, startFrame);
        }
        for (int n = before; n < before + clocks; ++n)
            source->send({0xF8}, static_cast<uint32_t>(master.frameOf(n)));
    }
    void stopMaster(int atClock) {
        source->send({0xFC}, static_cast<uint32_t>(master.frameOf(atClock) - 64));
    }
};

}  // namespace

class TestClockFollowLive : public QObject {
    Q_OBJECT

    std::unique_ptr<JackServer> server_;

    bool ready() {
        if (!server_) return false;
        server_->makeDefault();
        return true;
    }

  private slots:
    void initTestCase() {
        if (!JackServer::installed()) return;
        server_ = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-reloj"));
        QVERIFY2(server_->start(), server_->error().c_str());
    }
    void cleanupTestCase() { server_.reset(); }

    void stepsOnTheMastersFrames_data() {
        QTest::addColumn<QList<double>>("tempos");  // the first; the second from `change` on
        QTest::addColumn<int>("before");            // clocks before the Start
        QTest::addColumn<int>("lead");  // with none, periods from the Start to the first clock
        QTest::newRow("90") << QList<double>{90} << 24 << 0;
        QTest::newRow("120") << QList<double>{120} << 24 << 0;
        QTest::newRow("128") << QList<double>{128} << 24 << 0;
        QTest::newRow("174") << QList<double>{174} << 24 << 0;
        QTest::newRow("128, Start 4 periods before the first clock")
            << QList<double>{128} << 0 << 4;
        QTest::newRow("128, Start in the cycle before the first clock")
            << QList<double>{128} << 0 << 1;
        QTest::newRow("120 to 128") << QList<double>{120, 128} << 24 << 0;
        QTest::newRow("174 to 90") << QList<double>{174, 90} << 24 << 0;
    }
    // Every step on the frame of the master's clock that begins its sixteenth, within one
    // frame; after a change of tempo, from a quarter note after it. The first step is on its
    // frame too, whether the master's clock ran before its Start or its first clock comes
    // after the Start: the output holds the step and places it on that clock itself. With
    // the first clock in the very next cycle the program's thread has one period to start;
    // on a busy machine it may take longer, and the step is late by what it took beyond.
    void stepsOnTheMastersFrames() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        QFETCH(QList<double>, tempos);
        QFETCH(int, before);
        QFETCH(int, lead);
        QVERIFY(ready());
        const int change = before + 51;
        const int clocks = 6 * 24;
        LiveFixture::playUntilJudged([&](QString& notJudged) {
            Rig rig;
            QVERIFY2(rig.start(), rig.error.c_str());
            rig.master.tempos = {{0, tempos[0]}};
            if (tempos.size() > 1) rig.master.tempos.push_back({change, tempos[1]});
            const int xruns = rig.capture->xruns();
            rig.play(before, clocks, -1, lead);
            rig.stopMaster(before + clocks);
            const size_t expected = clocks / 6;
            QVERIFY(LiveFixture::waitFor([&] { return rig.steps().size() >= expected; }, 15000));
            QVERIFY(LiveFixture::waitFor([&] { return !rig.playing(); }));
            notJudged = rig.f->notJudged(rig.capture->xruns() - xruns, rig.capture->sampleRate(),
                                         rig.capture->period());
            if (!notJudged.isEmpty()) return;
            QVERIFY(rig.f->dialogs.shown.empty());
            // The step on the master's last clock may be handed over before its Stop comes.
            std::vector<JackCapture::Event> steps = rig.steps();
            QVERIFY(steps.size() <= expected + 1);
            steps.resize(expected);
            for (size_t k = 0; k < steps.size(); ++k) {
                const int clock = before + 6 * static_cast<int>(k);
                const int64_t off = steps[k].frame - rig.master.frameOf(clock);
                if (tempos.size() > 1 && clock < change + 24) continue;
                if (k == 0 && lead == 1) {
                    QVERIFY2(off >= -1 && off < 2 * rig.capture->period(),
                             qPrintable(QString("the first step off by %1").arg(off)));
                    continue;
                }
                QVERIFY2(std::llabs(off) <= 1,
                         qPrintable(QString("step %1 off by %2 frames").arg(k).arg(off)));
            }
        });
    }

    // A song position and Continue: the song starts at that step, on the master's clock;
    // the master's Stop stops it.
    void continueAtTheSongPosition() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        QVERIFY(ready());
        LiveFixture::playUntilJudged([&](QString& notJudged) {
            Rig rig;
            QVERIFY2(rig.start(), rig.error.c_str());
            rig.master.tempos = {{0, 128}};
            const int xruns = rig.capture->xruns();
            rig.play(24, 36, 5);
            rig.stopMaster(24 + 36);
            QVERIFY(LiveFixture::waitFor([&] { return rig.steps().size() >= 6; }, 10000));
            QVERIFY(LiveFixture::waitFor([&] { return !rig.playing(); }));
            notJudged = rig.f->notJudged(rig.capture->xruns() - xruns, rig.capture->sampleRate(),
                                         rig.capture->period());
            if (!notJudged.isEmpty()) return;
            const std::vector<JackCapture::Event> steps = rig.steps();
            QVERIFY(steps.size() == 6 || steps.size() == 7);
            for (int k = 0; k < 6; ++k) {
                QCOMPARE(int(steps[static_cast<size_t>(k)].bytes[1]), rig.pitchOf(5 + k));
                QVERIFY(std::llabs(steps[static_cast<size_t>(k)].frame -
                                   rig.master.frameOf(24 + 6 * k)) <= 1);
            }
        });
    }

    // A master whose clock stops without a Stop: the program stops a quarter note after its
    // last clock, with one message.
    void clockThatStops() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        QVERIFY(ready());
        Rig rig;
        QVERIFY2(rig.start(), rig.error.c_str());
        rig.master.tempos = {{0, 120}};
        rig.play(0, 48);
        QVERIFY(LiveFixture::waitFor([&] { return rig.steps().size() >= 8; }, 10000));
        QVERIFY(LiveFixture::waitFor([&] { return !rig.playing(); }, 5000));
        // Two quarter notes of steps, and the ones predicted within the quarter after.
        QVERIFY(rig.steps().size() <= 8 + 5);
        QCOMPARE(rig.f->dialogs.shown.size(), size_t(1));
        QCOMPARE(rig.f->dialogs.shown[0].text, std::string(Sincronizacion::kRelojPerdido));
    }
};

QTEST_MAIN(TestClockFollowLive)
#include "test_clock_follow_live.moc"
