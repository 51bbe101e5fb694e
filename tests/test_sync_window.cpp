#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "fixture.h"
#include "one_row_song.h"
#include "platform/device_input.h"
#include "testing/clock_master.h"
#include "testing/fake_inputs.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"
#include "ui/windows/sincronizacion.h"

using namespace tamborel;

namespace {

// Stand-ins for the Link session and the JACK transport: they note what the window asks
// of them, and the test raises their events as their threads' reports would arrive.
struct FakeTimeline : StepTimeline {
    // Set through the session's setEnabled(), so it also tells the tests whether the program is
    // joined.
    bool on = false;
    bool active() const override { return on; }
    // No test here checks when steps sound, so the timeline hands back its arguments instead of
    // working out real times.
    int64_t begin(int64_t earliestNs) override { return earliestNs; }
    int64_t stepAt(int64_t k) const override { return k; }
    void end() override {}
};

struct FakeSession : SharedSession {
    FakeTimeline line;
    std::vector<double> tempos;  // proposed to the session
    double held = 120;           // the session's tempo: only a joined member sets it
    bool startStop = false;
    int peerCount = 0;
    void setEnabled(bool on) override { line.on = on; }
    void setStartStopSync(bool on) override { startStop = on; }
    void setTempo(double bpm) override {
        tempos.push_back(bpm);
        if (line.on) held = bpm;
    }
    // A peer moves the session's tempo.
    void peerSets(double bpm) {
        held = bpm;
        TempoChanged(bpm);
    }
    double tempo() const override { return held; }
    int peers() const override { return peerCount; }
    StepTimeline& timeline() override { return line; }
};

struct FakeTransport : Transport {
    bool server = true;
    bool following = false;
    bool master = false;
    std::vector<bool> played;
    std::vector<double> tempos;
    bool setFollowing(bool on) override {
        following = on && server;
        return server;
    }
    bool setMaster(bool on) override {
        master = on && server;
        return server;
    }
    void setTempo(double bpm) override { tempos.push_back(bpm); }
    void playing(bool on, std::optional<StartTime>) override { played.push_back(on); }
    // The server ends.
    void lose() {
        server = following = master = false;
        Lost();
    }
};

struct Sync {
    // The MIDI input: one port of a fake system, which the test's master clock plays into.
    FakeInputs inputs{{"reloj"}};
    InputRegistry registry = InputRegistry().add("PRUEBA", inputs.make());
    DeviceInput* input = nullptr;
    Fixture f;
    FakeSession* session = nullptr;
    FakeTransport* transport = nullptr;
    bool jackServer = true;
    int linksMade = 0;
    int transportsMade = 0;
    Sincronizacion& w;
    Mesa& m;

    Sync() : w(f.app->sincronizacion()), m(f.app->mesa()) {
        f.app->services.makeInput = [this]() -> std::unique_ptr<MidiInput> {
            DeviceInputOptions byHand;
            byHand.timer = false;
            auto in = std::make_unique<DeviceInput>(registry, byHand);
            input = in.get();
            return in;
        };
        f.app->services.makeLink = [this](double) {
            ++linksMade;
            auto s = std::make_unique<FakeSession>();
            session = s.get();
            return s;
        };
        f.app->services.makeTransport = [this] {
            auto t = std::make_unique<FakeTransport>();
            t->server = jackServer;
            transport = t.get();
            ++transportsMade;
            return t;
        };
        readyOneRowSong(*f.app);
    }
    bool playing() { return f.output().openState() > 0; }
    // A master's clock at the program's MIDI input: a one-byte message at clock n's time,
    // and clocks from..to - 1; the application's clock stands at the last one.
    ClockMaster master;
    void deliver(const std::vector<uint8_t>& bytes, int64_t ns) {
        if (!inputs.held) f.app->input().listen("PRUEBA: reloj");
        QVERIFY(inputs.held && input);
        QVERIFY(inputs.held->deliver(bytes, ns));
        input->poll();
    }
    void send(uint8_t status, int64_t n) { deliver({status}, master.nsOf(n) - 1'000'000); }
    void clocks(int64_t from, int64_t to) {
        for (int64_t n = from; n < to; ++n) {
            at(master.nsOf(n));
            deliver({0xF8}, master.nsOf(n));
        }
    }
    void position(int sixteenths) {
        deliver(
            {0xF2, static_cast<uint8_t>(sixteenths & 0x7F), static_cast<uint8_t>(sixteenths >> 7)},
            0);
    }
    void at(int64_t ns) {
        f.app->clockMs = [ns] { return static_cast<double>(ns) / 1e6; };
    }
    std::vector<int> bars() {
        return {m.tempo.HScroll2.value(), f.app->bajo1().tempo.HScroll2.value(),
                f.app->bajo2().tempo.HScroll2.value(), f.app->percusion().tempo.HScroll2.value()};
    }
};

}  // namespace

class TestSyncWindow : public QObject {
    Q_OBJECT

  private slots:
    // The window object exists from the start but stays hidden until the menu entry is clicked.
    void menuEntryShowsTheWindow() {
        Sync s;
        QCOMPARE(s.w.form.caption(), std::string("Sincronizacion"));
        QVERIFY(!s.w.form.visible());
        s.f.app->mdi().Ver_sincronizacion.click();
        QVERIFY(s.w.form.visible());
        QCOMPARE(s.w.Companeros.text(), std::string("Companeros: 0"));
        // Nothing is joined or made until asked for.
        QCOMPARE(s.linksMade, 0);
        QVERIFY(!s.transport);
    }

    void linkJoinsAndCountsPeers() {
        Sync s;
        s.m.tempo.HScroll2.setValue(97);
        s.w.Link.setValue(1);
        QVERIFY(s.session);
        QVERIFY(s.session->line.on);
        // The session starts from the desk's tempo.
        QCOMPARE(s.session->tempos.back(), 97.0);
        s.session->PeersChanged(3);
        QCOMPARE(s.w.Companeros.text(), std::string("Companeros: 3"));
        // The output takes its steps from the session's timeline.
        s.f.output();
        // Leaving turns the session off and puts the shown count back to 0, but keeps the object:
        // ticking again reuses it, so linksMade stays at 1.
        s.w.Link.setValue(0);
        QVERIFY(!s.session->line.on);
        QCOMPARE(s.w.Companeros.text(), std::string("Companeros: 0"));
        s.w.Link.setValue(1);
        QCOMPARE(s.linksMade, 1);
    }

    // A peer's tempo moves every tempo bar to the nearest whole tempo the bars have, and
    // is not proposed back to the session; beyond the bars the window says so.
    void peerTempoMovesTheBars_data() {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<int>("bar");
        QTest::addColumn<bool>("told");
        QTest::newRow("123.4") << 123.4 << 123 << false;
        QTest::newRow("99.5 rounds up") << 99.5 << 100 << false;
        QTest::newRow("300, above the bars") << 300.0 << 250 << true;
        QTest::newRow("0.4, below the bars") << 0.4 << 1 << true;
    }
    void peerTempoMovesTheBars() {
        QFETCH(double, bpm);
        QFETCH(int, bar);
        QFETCH(bool, told);
        Sync s;
        s.w.Link.setValue(1);
        s.session->peerCount = 1;
        const size_t proposed = s.session->tempos.size();
        s.session->peerSets(bpm);
        QCOMPARE(s.bars(), (std::vector<int>{bar, bar, bar, bar}));
        QCOMPARE(s.session->tempos.size(), proposed);
        QCOMPARE(!s.w.Estado.text().empty(), told);
        if (told)
            QVERIFY(s.w.Estado.text().find("quedan en " + std::to_string(bar)) !=
                    std::string::npos);
        // The musician's own move of any bar goes to the session.
        s.f.app->percusion().tempo.HScroll2.setValue(88);
        QCOMPARE(s.session->tempos.back(), 88.0);
        s.m.tempo.HScroll2.setValue(140);
        QCOMPARE(s.session->tempos.back(), 140.0);
    }

    // A session tempo beyond the bars is told while a peer holds it; once no peer is left,
    // however that comes about, the session plays at the desk's bar again and the window
    // says nothing more of it.
    void peerLeavesTheSessionAtATempoBeyondTheBars_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the peer leaves") << "leaves";
        QTest::newRow("the peer leaves, Link off and on") << "off and on";
        QTest::newRow("news of the tempo after the peer left") << "late news";
    }
    void peerLeavesTheSessionAtATempoBeyondTheBars() {
        QFETCH(QString, how);
        Sync s;
        s.w.Link.setValue(1);
        s.session->peerCount = 1;
        s.session->PeersChanged(1);
        s.session->peerSets(540);
        QCOMPARE(s.bars(), (std::vector<int>{250, 250, 250, 250}));
        QVERIFY(s.w.Estado.text().find("540") != std::string::npos);
        QCOMPARE(s.session->tempo(), 540.0);

        s.session->peerCount = 0;
        if (how == "leaves") {
            s.session->PeersChanged(0);
        } else if (how == "off and on") {
            s.w.Link.setValue(0);
            s.w.Link.setValue(1);
        } else {
            s.session->peerSets(540);
        }
        QCOMPARE(s.session->tempo(), 250.0);
        QCOMPARE(s.bars(), (std::vector<int>{250, 250, 250, 250}));
        QCOMPARE(s.w.Estado.text(), std::string());
    }

    // Another clock's start and stop act as the desk's Inicio and Fin, only when asked.
    void otherClocksStartAndStopTheSong_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("asked");
        QTest::newRow("Link, start/stop sync") << "link" << true;
        QTest::newRow("Link, no start/stop sync") << "link" << false;
        QTest::newRow("JACK transport followed") << "jack" << true;
        QTest::newRow("JACK transport not followed") << "jack" << false;
    }
    void otherClocksStartAndStopTheSong() {
        QFETCH(QString, source);
        QFETCH(bool, asked);
        Sync s;
        // Lets one test body serve both sources; the functions stored here refer to the local s
        // and must not outlive it.
        std::function<void(bool)> raise;
        if (source == "link") {
            // The box is set before the session exists, so the choice has to be passed on when
            // Link makes it.
            s.w.Inicio_fin.setValue(asked ? 1 : 0);
            s.w.Link.setValue(1);
            QCOMPARE(s.session->startStop, asked);
            raise = [&](bool on) { s.session->PlayingChanged(on); };
        } else {
            // Ticked in both JACK rows, because that is what makes the transport; the row that
            // does not follow unticks it afterwards and still has an object to raise events on.
            s.w.Seguir_jack.setValue(1);
            QVERIFY(s.transport->following);
            if (!asked) s.w.Seguir_jack.setValue(0);
            QCOMPARE(s.transport->following, asked);
            raise = [&](bool on) { s.transport->Rolling(on); };
        }
        raise(true);
        QCOMPARE(s.playing(), asked);
        QCOMPARE(s.m.Inicio.enabled(), !asked);
        // A second start while the song plays changes nothing.
        const auto modo = s.f.comun().Modo;
        // A repeated start must not restart the song or change its mode.
        raise(true);
        QCOMPARE(s.f.comun().Modo, modo);
        // In the rows that were not asked, nothing ever started, and the stop must leave it that
        // way.
        raise(false);
        QVERIFY(!s.playing());
        QVERIFY(s.m.Inicio.enabled());
    }

    void jackTempoMovesTheBars() {
        Sync s;
        s.w.Seguir_jack.setValue(1);
        s.transport->TempoChanged(133.3);
        QCOMPARE(s.bars(), (std::vector<int>{133, 133, 133, 133}));
        // 400 is above the bars, so they stop at 250 as with a peer's tempo, and the status text
        // names JACK as the source.
        s.transport->TempoChanged(400);
        QCOMPARE(s.bars()[0], 250);
        QVERIFY(s.w.Estado.text().find("JACK") != std::string::npos);
    }

    // Following the transport and leading it exclude each other; the master reports the
    // desk's tempo and the program's starts and stops.
    void followingAndLeadingJack() {
        Sync s;
        // Following is turned on first so that the next line has something to switch off, both the
        // box and the transport's own flag.
        s.w.Seguir_jack.setValue(1);
        s.w.Maestro_jack.setValue(1);
        QCOMPARE(s.w.Seguir_jack.value(), int16_t(0));
        QVERIFY(!s.transport->following);
        QVERIFY(s.transport->master);
        s.m.tempo.HScroll2.setValue(111);
        QCOMPARE(s.transport->tempos.back(), 111.0);
        s.m.Inicio.click();
        s.m.Fin.click();
        // The list opens with a false ahead of the true and false of the two clicks: the transport
        // is told of the stopped state before the song starts.
        QCOMPARE(s.transport->played, (std::vector<bool>{false, true, false}));
        // The exclusion works the other way round as well.
        s.w.Seguir_jack.setValue(1);
        QCOMPARE(s.w.Maestro_jack.value(), int16_t(0));
    }

    void noJackServer() {
        Sync s;
        s.jackServer = false;
        s.w.Seguir_jack.setValue(1);
        // The box goes back by itself, so it never shows a following that is not happening; the
        // reason goes to the status text and not to a message box.
        QCOMPARE(s.w.Seguir_jack.value(), int16_t(0));
        QCOMPARE(s.w.Estado.text(), std::string("No hay ningun servidor JACK en marcha"));
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // The JACK server ends, the clock sent to one of its ports and its transport followed
    // or led: every box that needed the server clears itself, the song that played through
    // it shows stopped, and the window says so in one text, whichever report (the
    // transport's, the device's) comes first. A port gone with the server still there takes
    // only the clock with it. A box set again looks for a server anew.
    void boxesThatNeedALostServerOrDeviceClear_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("clockStays");
        QTest::addColumn<bool>("jackStays");
        const QString sinServidor = "No hay ningun servidor JACK en marcha";
        const QString sinPuerto =
            "Se perdio el dispositivo que recibia el reloj MIDI; el reloj queda desactivado";
        QTest::newRow("followed, the device told first")
            << "seguir"
            << "device first" << sinServidor << false << false;
        QTest::newRow("followed, the transport told first")
            << "seguir"
            << "transport first" << sinServidor << false << false;
        QTest::newRow("led, the device told first")
            << "maestro"
            << "device first" << sinServidor << false << false;
        QTest::newRow("led, the transport told first")
            << "maestro"
            << "transport first" << sinServidor << false << false;
        QTest::newRow("followed, nothing playing")
            << "seguir"
            << "transport only" << sinServidor << true << false;
        QTest::newRow("followed, a port gone") << "seguir"
                                               << "device only" << sinPuerto << false << true;
    }
    void boxesThatNeedALostServerOrDeviceClear() {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, estado);
        QFETCH(bool, clockStays);
        QFETCH(bool, jackStays);
        Sync s;
        CheckControl& jack = box == "seguir" ? s.w.Seguir_jack : s.w.Maestro_jack;
        s.w.Reloj_midi.setValue(1);
        jack.setValue(1);
        QCOMPARE(s.transportsMade, 1);
        FakeTransport* transport = s.transport;
        if (how != "transport only") {
            s.m.Inicio.click();
            QVERIFY(s.playing());
        }
        auto device = [&] { s.f.out->lose("Se perdio la conexion con el servidor JACK"); };
        if (how == "device first" || how == "device only") device();
        if (how != "device only") transport->lose();
        if (how == "transport first") device();

        QVERIFY(!s.playing());
        QVERIFY(s.m.Inicio.enabled());
        if (how != "transport only") QVERIFY(!s.m.Fin.enabled());
        QCOMPARE(s.w.Reloj_midi.value(), int16_t(clockStays ? 1 : 0));
        QCOMPARE(jack.value(), int16_t(jackStays ? 1 : 0));
        QCOMPARE(QString::fromStdString(s.w.Estado.text()), estado);
        // The device's loss is told once, in its message; the window adds no box of its own.
        QCOMPARE(s.f.dialogs.shown.size(), size_t(how == "transport only" ? 0 : 1));
        if (jackStays) return;

        s.f.app->services.makeTransport = [] { return std::unique_ptr<Transport>(); };
        jack.setValue(1);
        QCOMPARE(jack.value(), int16_t(0));
        QCOMPARE(QString::fromStdString(s.w.Estado.text()), QString(estado));
        s.f.app->services.makeTransport = [&s] {
            auto t = std::make_unique<FakeTransport>();
            s.transport = t.get();
            ++s.transportsMade;
            return t;
        };
        jack.setValue(1);
        QCOMPARE(jack.value(), int16_t(1));
        QCOMPARE(s.transportsMade, 2);
        QVERIFY(box == "seguir" ? s.transport->following : s.transport->master);
    }

    // The window's boxes live in the session file; a file without them leaves the window
    // as it is, and a bad value is refused with its place.
    // Following a master's clock: Start starts the desk's song from its first row, Stop
    // stops it; a position then Continue starts it at that row and step; the active line
    // window is started instead of the song. Without the box, the same messages do nothing.
    void masterClockStartsAndStops_data() {
        QTest::addColumn<bool>("following");
        QTest::addColumn<QString>("window");
        QTest::newRow("desk") << true << "mesa";
        QTest::newRow("percussion window") << true << "percusion";
        QTest::newRow("bass window") << true << "bajo1";
        QTest::newRow("not following") << false << "mesa";
    }
    void masterClockStartsAndStops() {
        QFETCH(bool, following);
        QFETCH(QString, window);
        Sync s;
        for (auto& list : s.m.List1)
            for (const char* p : {"1", "1"})
                list.addItem(p);
        s.m.Hasta.setText("2");
        App& app = *s.f.app;
        WindowState& form = window == "mesa"        ? s.m.form
                            : window == "percusion" ? app.percusion().form
                                                    : app.bajo1().form;
        form.Activate();
        s.w.Seguir_reloj.setValue(following ? 1 : 0);
        s.master.tempos = {{0, 128}};
        s.clocks(0, 12);
        QVERIFY(!s.playing());
        s.send(0xFA, 12);
        s.clocks(12, 13);
        QCOMPARE(s.playing(), following);
        if (!following) return;
        const PlayMode mode = window == "mesa"        ? PlayMode::Song
                              : window == "percusion" ? PlayMode::Percussion
                                                      : PlayMode::Bass;
        QCOMPARE(app.comun.Modo, mode);
        if (mode == PlayMode::Song) QCOMPARE(app.comun.Posicion, int16_t(0));
        s.clocks(13, 30);
        s.send(0xFC, 30);
        QVERIFY(!s.playing());
        QVERIFY(s.m.Inicio.enabled());
        // Row 2, step 5; the clock kept running, so the start comes with the Continue.
        s.position(2 * 16 + 5);
        s.clocks(30, 40);
        s.send(0xFB, 40);
        QVERIFY(s.playing());
        QCOMPARE(app.comun.Modo, mode);
        const LineModel& line = mode == PlayMode::Song ? app.comun.bass
                                : mode == PlayMode::Percussion
                                    ? static_cast<LineModel&>(app.comun.drums)
                                    : app.comun.bass;
        // The first step played was step 5: the counter stands at the next one.
        QCOMPARE(line.step, int16_t(6));
        if (mode == PlayMode::Song) QCOMPARE(app.comun.Posicion, int16_t(2));
        s.send(0xFC, 41);
        QVERIFY(!s.playing());
    }

    // The master's tempo moves the bars and is shown, whole; while it is followed, Link's
    // and JACK's tempos and starts move nothing.
    void masterClockIsTheOneSourceOfTime() {
        Sync s;
        s.w.Link.setValue(1);
        s.session->peerCount = 1;
        s.w.Inicio_fin.setValue(1);
        QVERIFY(s.w.Fuente.text().find("Link") != std::string::npos);
        s.w.Seguir_reloj.setValue(1);
        QVERIFY(s.w.Fuente.text().find("reloj MIDI") != std::string::npos);
        s.master.tempos = {{0, 131.4}};
        s.clocks(0, 30);
        QCOMPARE(s.bars(), (std::vector<int>{131, 131, 131, 131}));
        QVERIFY(s.w.Fuente.text().find("reloj MIDI recibido, tempo 131") != std::string::npos);
        s.session->peerSets(90);
        s.session->PlayingChanged(true);
        QCOMPARE(s.bars(), (std::vector<int>{131, 131, 131, 131}));
        QVERIFY(!s.playing());
        // The box cleared, Link is the source again.
        s.w.Seguir_reloj.setValue(0);
        QVERIFY(s.w.Fuente.text().find("Link") != std::string::npos);
        s.session->peerSets(90);
        QCOMPARE(s.bars(), (std::vector<int>{90, 90, 90, 90}));
    }

    // A clock that stops coming while the song plays by it stops the song, with one
    // message, shown after the tick it was found in.
    void masterClockThatStops() {
        Sync s;
        s.w.Seguir_reloj.setValue(1);
        s.master.tempos = {{0, 120}};
        s.clocks(0, 6);
        s.send(0xFA, 6);
        s.clocks(6, 30);
        QVERIFY(s.playing());
        const int64_t last = s.master.nsOf(29);
        // Steps come on: within a quarter note of the last clock nothing is said.
        s.at(last + 400'000'000);
        s.f.output().nextTick();
        QVERIFY(s.playing());
        QVERIFY(s.f.dialogs.shown.empty());
        s.at(last + 510'000'000);
        s.f.output().nextTick();
        QVERIFY(!s.playing());
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].text, std::string(Sincronizacion::kRelojPerdido));
        QCOMPARE(s.w.Estado.text(), std::string(Sincronizacion::kRelojPerdido));
        s.f.output().nextTick();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
    }

    // The window's boxes live in the session file; a file without them leaves the window
    // as it is, and a bad value is refused with its place.
    void savedInSessions() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("s.tamborel").toStdString();
        {
            // The block ends the first program before the second opens the file, so the settings
            // can only have come from there.
            Sync s;
            s.w.Reloj_midi.setValue(1);
            s.w.Inicio_fin.setValue(1);
            s.w.Maestro_jack.setValue(1);
            QVERIFY(saveSession(*s.f.app, path));
        }
        Sync s;
        QVERIFY(openSession(*s.f.app, path));
        // The three true values are the boxes ticked above; link and following JACK were left off
        // and must come back off.
        QCOMPARE(s.w.settings(), (Sincronizacion::Settings{false, true, true, false, true}));

        SessionData d = captureSession(*s.f.app);
        // Without these settings the encoder leaves the key out altogether, and the decoder
        // reports them as absent, not as all false.
        d.sync.reset();
        QByteArray old = encodeSession(d);
        QVERIFY(!old.contains("sincronizacion"));
        QCOMPARE(decodeSession(old).sync, std::nullopt);
        d.sync = Sincronizacion::Settings{true, false, false, true, false};
        // link was set to true so that this text is there to replace. If the encoder wrote it
        // differently, nothing would be replaced, the decoding would succeed and QFAIL would show
        // it.
        QByteArray bad = encodeSession(d).replace("\"link\": true", "\"link\": \"si\"");
        try {
            decodeSession(bad);
            QFAIL("a text for a box was taken");
        } catch (const SessionError& e) {
            // The error names the section and the key, so a user can find the bad value in the
            // file.
            QCOMPARE(e.where, std::string("sincronizacion.link"));
        }
    }
};

QTEST_MAIN(TestSyncWindow)
#include "test_sync_window.moc"
