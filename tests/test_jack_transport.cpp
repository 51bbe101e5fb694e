#include <jack/jack.h>
#include <jack/transport.h>

#include <QTest>
#include <memory>

#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "live_fixture.h"
#include "one_row_song.h"
#include "platform/jack_transport.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "windows/mdiform.h"
#include "windows/sincronizacion.h"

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
        QTest::addColumn<QList<double>>("tempos");
        QTest::addColumn<QList<int>>("moved");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("beat");
        QTest::addColumn<int>("tick");
        QTest::newRow("two bars and a beat and a half at 120")
            << QList<int>{0, 48000, 96000, 228000} << QList<double>{120, 120, 120, 120}
            << QList<int>{1, 0, 0, 0} << 3 << 2 << 960;
        QTest::newRow("a bar at 120, then a beat at 60")
            << QList<int>{0, 96000, 96000, 144000} << QList<double>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 0} << 2 << 2 << 0;
        QTest::newRow("changed between two calls: the beats before at the old tempo")
            << QList<int>{0, 72000, 120000} << QList<double>{120, 240, 240} << QList<int>{1, 0, 0}
            << 2 << 4 << 0;
        QTest::newRow("the tempo changed while stopped, asked to stand where it stands")
            << QList<int>{0, 96000, 96000, 144000} << QList<double>{120, 120, 60, 60}
            << QList<int>{1, 0, 1, 0} << 2 << 2 << 0;
        QTest::newRow("moved back to the start after a change")
            << QList<int>{0, 96000, 96000, 0} << QList<double>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 1} << 1 << 1 << 0;
        QTest::newRow("moved elsewhere: counted from the start at the tempo then")
            << QList<int>{0, 96000, 96000, 48000} << QList<double>{120, 120, 60, 60}
            << QList<int>{1, 0, 0, 1} << 1 << 2 << 0;
    }
    void masterCountsBeatsAcrossTempoChanges() {
        QFETCH(QList<int>, frames);
        QFETCH(QList<double>, tempos);
        QFETCH(QList<int>, moved);
        TransportBeats beats;
        jack_position_t pos{};
        for (qsizetype i = 0; i < frames.size(); ++i) {
            pos.frame = static_cast<jack_nframes_t>(frames[i]);
            pos.frame_rate = 48000;
            beats.fill(&pos, tempos[i], moved[i] != 0);
        }
        QCOMPARE(pos.valid & JackPositionBBT, JackPositionBBT);
        QTEST(static_cast<int>(pos.bar), "bar");
        QTEST(static_cast<int>(pos.beat), "beat");
        QTEST(static_cast<int>(pos.tick), "tick");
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
};

QTEST_MAIN(TestJackTransport)
#include "test_jack_transport.moc"
