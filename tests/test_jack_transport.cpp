#include <jack/jack.h>
#include <jack/transport.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "live_fixture.h"
#include "one_row_song.h"
#include "platform/jack_transport.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/sincronizacion.h"

using namespace tamborel;

namespace {

// A JACK client of the test's own that works the transport as jack_transport does.
struct TransportControl {
    jack_client_t* client = nullptr;
    TransportControl() {
        jack_status_t status{};
        client = jack_client_open("mando", JackNoStartServer, &status);
        if (client) jack_activate(client);
    }
    ~TransportControl() {
        if (!client) return;
        jack_deactivate(client);
        jack_client_close(client);
    }
    void start() { jack_transport_start(client); }
    void stop() { jack_transport_stop(client); }
    jack_position_t position(bool* rolling = nullptr) {
        jack_position_t pos{};
        jack_transport_state_t s = jack_transport_query(client, &pos);
        if (rolling) *rolling = s == JackTransportRolling;
        return pos;
    }
};

// A transport follower: at every cycle its process callback keeps the server's frame, the
// transport's frame and whether it rolls (kept in place, never more than it has room for).
struct Follower {
    struct Cycle {
        uint32_t server = 0;
        uint32_t transport = 0;
        bool rolling = false;
        int64_t ticks = -1;  // the master's position in ticks from the start; -1: none
    };
    jack_client_t* client = nullptr;
    std::vector<Cycle> cycles = std::vector<Cycle>(1 << 16);
    std::atomic<size_t> count{0};
    Follower() {
        jack_status_t status{};
        client = jack_client_open("seguidor", JackNoStartServer, &status);
        if (!client) return;
        jack_set_process_callback(client, &Follower::process, this);
        jack_activate(client);
    }
    ~Follower() {
        if (!client) return;
        jack_deactivate(client);
        jack_client_close(client);
    }
    static int process(jack_nframes_t, void* data) {
        auto* self = static_cast<Follower*>(data);
        const size_t n = self->count.load(std::memory_order_relaxed);
        if (n >= self->cycles.size()) return 0;
        jack_position_t pos{};
        const bool rolling = jack_transport_query(self->client, &pos) == JackTransportRolling;
        int64_t ticks = -1;
        if (pos.valid & JackPositionBBT)
            ticks = (int64_t(pos.bar - 1) * pos.beats_per_bar + pos.beat - 1) *
                        int64_t(pos.ticks_per_beat) +
                    pos.tick;
        self->cycles[n] = {jack_last_frame_time(self->client), pos.frame, rolling, ticks};
        self->count.store(n + 1, std::memory_order_release);
        return 0;
    }
    size_t rollingCycles() const {
        const size_t n = count.load(std::memory_order_acquire);
        return static_cast<size_t>(std::count_if(cycles.begin(), cycles.begin() + n,
                                                 [](const Cycle& c) { return c.rolling; }));
    }
};

// The program with its desk ready to play a one-row song into a JACK capture port.
struct Program {
    LiveFixture f;
    Mesa& m = f.app->mesa();
    Sincronizacion& w = f.app->sincronizacion();
    std::unique_ptr<JackCapture> capture = std::make_unique<JackCapture>("captura");
    explicit Program() {
        f.app->services.makeTransport = []() -> std::unique_ptr<Transport> {
            return JackTransport::connect();
        };
        readyOneRowSong(*f.app);
        f.pick(f.entry("JACK: " + capture->portName()));
    }
    bool playing() { return !m.Inicio.enabled() && f.output().openState() > 0; }
};

}  // namespace

// The transport of a private dummy JACK server, followed and led.
class TestJackTransport : public QObject {
    Q_OBJECT

    std::unique_ptr<JackServer> server_;

    void rollFromTheFirstStep(int bpm, QString& notJudged) {
        Program p;
        Follower follower;
        QVERIFY(follower.client);
        p.m.tempo.HScroll2.setValue(static_cast<int16_t>(bpm));
        p.f.output().setMidiClock(true);
        p.w.Maestro_jack.setValue(1);
        QCOMPARE(p.w.Maestro_jack.value(), int16_t(1));
        const int xrunsBefore = p.capture->xruns();
        p.m.Inicio.click();
        QVERIFY(p.playing());
        QVERIFY(LiveFixture::waitFor([&] { return follower.rollingCycles() >= 40; }));
        p.m.Fin.click();
        notJudged = p.f.notJudged(p.capture->xruns() - xrunsBefore, p.capture->sampleRate(),
                                  p.capture->period());
        if (!notJudged.isEmpty()) return;
        const auto got = p.capture->events();
        const auto start = std::find_if(got.begin(), got.end(), [](const JackCapture::Event& e) {
            return e.status() == clockmsg::kStart;
        });
        QVERIFY(start != got.end());
        const auto first = static_cast<uint32_t>(start->frame);
        int compared = 0;
        const size_t n = follower.count.load();
        for (size_t i = 0; i < n && compared < 40; ++i) {
            const Follower::Cycle& c = follower.cycles[i];
            if (!c.rolling) continue;
            QCOMPARE(c.transport, c.server - first);
            ++compared;
        }
        QCOMPARE(compared, 40);
    }

  private slots:
    void initTestCase() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        server_ = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-transporte"));
        QVERIFY2(server_->start(), server_->error().c_str());
        server_->makeDefault();
    }
    void cleanupTestCase() { server_.reset(); }

    // Starting and stopping the transport starts and stops the song, and the master's
    // tempo moves the bars; not followed, the transport leaves the desk alone.
    void followingStartsAndStopsTheSong() {
        Program p;
        TransportControl mando;
        QVERIFY(mando.client);
        p.w.Seguir_jack.setValue(1);
        QCOMPARE(p.w.Seguir_jack.value(), int16_t(1));
        mando.start();
        QVERIFY(LiveFixture::waitFor([&] { return p.playing(); }));
        QVERIFY(LiveFixture::waitFor([&] { return p.capture->count() > 0; }));
        mando.stop();
        QVERIFY(LiveFixture::waitFor([&] { return !p.playing(); }));
        QVERIFY(p.m.Inicio.enabled());

        p.w.Seguir_jack.setValue(0);
        mando.start();
        // However long it rolls, the song stays stopped: the transport is not looked at.
        bool rolling = false;
        QVERIFY(LiveFixture::waitFor([&] {
            mando.position(&rolling);
            return rolling;
        }));
        QTest::qWait(50);
        QVERIFY(!p.playing());
        mando.stop();
        QVERIFY(p.f.dialogs.shown.empty());
    }

    // The master's bar, beat and tick as the transport rolls (48 kHz) and the tempo
    // changes: each call of the server, its frame, the tempo then and whether the transport
    // was moved there; the position of the last one.
    void masterCountsBeatsAcrossTempoChanges_data() {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<QList<int>>("tempos");
        QTest::addColumn<QList<int>>("moved");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("beat");
        QTest::addColumn<int>("tick");
        QTest::newRow("two bars and a beat and a half at 120")
            << QList<int>{0, 48000, 96000, 228000} << QList<int>{120, 120, 120, 120}
            << QList<int>{1, 0, 0, 0} << 3 << 2 << 960;
        QTest::newRow("a bar at 120, then a beat at 60")
            << QList<int>{0, 96000, 96000, 144000} << QList<int>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 0} << 2 << 2 << 0;
        QTest::newRow("changed between two calls: the beats before at the old tempo")
            << QList<int>{0, 72000, 120000} << QList<int>{120, 240, 240} << QList<int>{1, 0, 0} << 2
            << 4 << 0;
        QTest::newRow("the tempo changed while stopped, asked to stand where it stands")
            << QList<int>{0, 96000, 96000, 144000} << QList<int>{120, 120, 60, 60}
            << QList<int>{1, 0, 1, 0} << 2 << 2 << 0;
        QTest::newRow("moved back to the start after a change")
            << QList<int>{0, 96000, 96000, 0} << QList<int>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 1} << 1 << 1 << 0;
        QTest::newRow("moved elsewhere: counted from the start at the tempo then")
            << QList<int>{0, 96000, 96000, 48000} << QList<int>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 1} << 1 << 2 << 0;
    }
    void masterCountsBeatsAcrossTempoChanges() {
        QFETCH(QList<int>, frames);
        QFETCH(QList<int>, tempos);
        QFETCH(QList<int>, moved);
        TransportBeats beats;
        jack_position_t pos{};
        for (qsizetype i = 0; i < frames.size(); ++i) {
            pos.frame = static_cast<jack_nframes_t>(frames[i]);
            pos.frame_rate = 48000;
            beats.fill(&pos, Tempo(tempos[i]), moved[i] != 0);
        }
        QCOMPARE(pos.valid & JackPositionBBT, JackPositionBBT);
        QTEST(static_cast<int>(pos.bar), "bar");
        QTEST(static_cast<int>(pos.beat), "beat");
        QTEST(static_cast<int>(pos.tick), "tick");
    }

    // As master the transport rolls from the program's first step: at every cycle a
    // follower sees, the transport's frame is the server's frame less the first step's
    // (where the MIDI clock's Start lands), whatever the period.
    void masterRollsFromTheFirstStep_data() {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("bpm");
        QTest::newRow("period 256, tempo 120") << 256 << 120;
        QTest::newRow("period 256, tempo 133") << 256 << 133;
        QTest::newRow("period 1024, tempo 128") << 1024 << 128;
    }
    void masterRollsFromTheFirstStep() {
        QFETCH(int, period);
        QFETCH(int, bpm);
        std::unique_ptr<JackServer> own;
        if (period != 256) {
            // A busy machine now and then keeps a second server from starting: asked again.
            for (int attempt = 0; attempt < 3 && !own; ++attempt) {
                own = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-periodo"),
                                                   48000, period);
                if (!own->start()) own.reset();
            }
            if (!own) QSKIP("a second JACK server did not start on this machine");
            own->makeDefault();
        }
        LiveFixture::playUntilJudged([&](QString& why) { rollFromTheFirstStep(bpm, why); });
        own.reset();
        server_->makeDefault();
    }

    // A tempo moved while the transport rolls counts from the program's next step there
    // too: at every cycle the follower sees, the master's position is where the program's
    // steps put it, within a tick, before the change and after.
    void masterBeatsChangeTempoWithTheSteps() {
        LiveFixture::playUntilJudged([&](QString& why) {
            Program p;
            Follower follower;
            QVERIFY(follower.client);
            p.m.tempo.HScroll2.setValue(120);
            p.f.output().setMidiClock(true);
            p.w.Maestro_jack.setValue(1);
            const int xrunsBefore = p.capture->xruns();
            p.m.Inicio.click();
            QVERIFY(p.playing());
            QVERIFY(LiveFixture::waitFor([&] { return follower.rollingCycles() >= 30; }));
            p.m.tempo.HScroll2.setValue(150);
            QVERIFY(LiveFixture::waitFor([&] { return follower.rollingCycles() >= 200; }));
            p.m.Fin.click();
            why = p.f.notJudged(p.capture->xruns() - xrunsBefore, p.capture->sampleRate(),
                                p.capture->period());
            if (!why.isEmpty()) return;
            std::vector<int64_t> clocks;
            int64_t first = -1;
            for (const auto& e : p.capture->events()) {
                if (e.status() == clockmsg::kStart) first = e.frame;
                if (e.status() == clockmsg::kClock) clocks.push_back(e.frame);
            }
            QVERIFY(first >= 0);
            // The step from which the program plays at 150: the first a 4800-frame step.
            int64_t change = -1;
            for (size_t k = 0; (k + 1) * clockmsg::kPerStep < clocks.size() && change < 0; ++k)
                if (std::abs(clocks[(k + 1) * clockmsg::kPerStep] - clocks[k * clockmsg::kPerStep] -
                             4800) <= 1)
                    change = int64_t(k);
            QVERIFY(change > 0);
            const double changeFrame = double(clocks[size_t(change) * clockmsg::kPerStep] - first);
            auto expectedTicks = [&](double f) {
                const double perFrame120 = 120.0 / 60 / 48000 * 1920;
                const double perFrame150 = 150.0 / 60 / 48000 * 1920;
                return f < changeFrame
                           ? f * perFrame120
                           : changeFrame * perFrame120 + (f - changeFrame) * perFrame150;
            };
            double worst = 0;
            const size_t n = follower.count.load();
            int judged = 0;
            for (size_t i = 0; i < n; ++i) {
                const Follower::Cycle& c = follower.cycles[i];
                if (!c.rolling || c.ticks < 0) continue;
                worst = std::max(worst, std::abs(double(c.ticks) - expectedTicks(c.transport)));
                ++judged;
            }
            QVERIFY(judged >= 150);
            QVERIFY2(worst <= 1,
                     qPrintable(QString("the master's position %1 ticks off").arg(worst)));
        });
    }

    // As master the program serves bar, beat and tick at its tempo, and its starts and
    // stops roll and halt the transport.
    void masterServesTempoAndRolls() {
        Program p;
        TransportControl mando;
        p.m.tempo.HScroll2.setValue(90);
        p.w.Maestro_jack.setValue(1);
        QCOMPARE(p.w.Maestro_jack.value(), int16_t(1));
        QVERIFY(LiveFixture::waitFor([&] {
            jack_position_t pos = mando.position();
            return (pos.valid & JackPositionBBT) && pos.beats_per_minute == 90.0;
        }));
        p.m.tempo.HScroll2.setValue(140);
        QVERIFY(LiveFixture::waitFor([&] { return mando.position().beats_per_minute == 140.0; }));
        bool rolling = false;
        p.m.Inicio.click();
        QVERIFY(p.playing());
        QVERIFY(LiveFixture::waitFor([&] {
            mando.position(&rolling);
            return rolling;
        }));
        jack_position_t pos = mando.position();
        QVERIFY(pos.bar >= 1 && pos.beat >= 1 && pos.beat <= 4);
        p.m.Fin.click();
        QVERIFY(LiveFixture::waitFor([&] {
            mando.position(&rolling);
            return !rolling;
        }));
        // Following a master of its own is refused: the two boxes exclude each other.
        p.w.Seguir_jack.setValue(1);
        QCOMPARE(p.w.Maestro_jack.value(), int16_t(0));
    }

    // A server that ends while the desk plays into one of its ports, the clock sent there
    // and the transport followed: the desk shows stopped, the boxes that needed the server
    // clear themselves and the window says so in one text; the loss is told once.
    void aServerThatEndsLeavesNothingSayingItPlays() {
        JackServer own(JackServer::uniqueName("tamborel-perdido"));
        QVERIFY2(own.start(), own.error().c_str());
        own.makeDefault();
        {
            Program p;
            p.w.Reloj_midi.setValue(1);
            p.w.Seguir_jack.setValue(1);
            QCOMPARE(p.w.Seguir_jack.value(), int16_t(1));
            p.m.Inicio.click();
            QVERIFY(p.playing());
            QVERIFY(LiveFixture::waitFor([&] { return p.capture->count() > 0; }));

            own.kill();
            QVERIFY(LiveFixture::waitFor([&] { return !p.f.dialogs.shown.empty(); }, 5000));
            QVERIFY(LiveFixture::waitFor([&] { return p.w.Seguir_jack.value() == 0; }, 5000));
            QTest::qWait(200);
            QCOMPARE(p.f.output().openState(), int16_t(0));
            QVERIFY(p.m.Inicio.enabled());
            QVERIFY(!p.m.Fin.enabled());
            QCOMPARE(p.m.filaEnCurso(), -1);
            QCOMPARE(p.w.Reloj_midi.value(), int16_t(0));
            QCOMPARE(p.w.Estado.text(), std::string("No hay ningun servidor JACK en marcha"));
            QCOMPARE(p.f.dialogs.shown.size(), size_t(1));

            // "Reinicializar Puerto" leaves it so, and following asked for again finds no
            // server. The test's own client goes first: libjack frees a client left open
            // at the next client's opening after its server ended.
            p.capture.reset();
            p.f.app->mdi().Reinicializar_Puerto.click();
            QVERIFY(p.m.Inicio.enabled());
            p.w.Seguir_jack.setValue(1);
            QCOMPARE(p.w.Seguir_jack.value(), int16_t(0));
            QCOMPARE(p.f.dialogs.shown.size(), size_t(1));
        }
        if (server_) server_->makeDefault();
    }

    // A server that ends while nothing plays through it: its transport asked for then, the
    // device list read again and the program's end all go well (libjack frees, at the next
    // client's opening after a server ended, every client still open).
    void aServerThatEndsWhileNothingPlaysThroughIt_data() {
        QTest::addColumn<bool>("portGoneFirst");
        QTest::newRow("nothing played") << false;
        QTest::newRow("the port played to went away before") << true;
    }
    void aServerThatEndsWhileNothingPlaysThroughIt() {
        QFETCH(bool, portGoneFirst);
        JackServer own(JackServer::uniqueName("tamborel-callado"));
        QVERIFY2(own.start(), own.error().c_str());
        own.makeDefault();
        {
            Program p;
            QVERIFY(p.f.entry("JACK: Tamborel (virtual)") > 0);
            if (portGoneFirst) {
                p.m.Inicio.click();
                QVERIFY(LiveFixture::waitFor([&] { return p.capture->count() > 0; }));
            }
            p.capture.reset();
            const size_t told = portGoneFirst ? 1 : 0;
            QVERIFY(LiveFixture::waitFor([&] { return p.f.dialogs.shown.size() == told; }));
            own.kill();
            // Its clients hear of it on threads of their own.
            QTest::qWait(500);
            p.w.Seguir_jack.setValue(1);
            QCOMPARE(p.w.Seguir_jack.value(), int16_t(0));
            QCOMPARE(p.w.Estado.text(), std::string("No hay ningun servidor JACK en marcha"));
            p.f.app->mdi().Reinicializar_Puerto.click();
            QCOMPARE(p.f.entry("JACK: Tamborel (virtual)"), -1);
            QCOMPARE(p.f.dialogs.shown.size(), told);
        }
        if (server_) server_->makeDefault();
    }
};

QTEST_MAIN(TestJackTransport)
#include "test_jack_transport.moc"
