#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "live_fixture.h"
#include "platform/cycle_tie.h"
#include "platform/jack_output.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "ui/desk/mesa.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

// A message the stand-in line hands over, and the step it belongs to.
struct Sent {
    int step;
    uint8_t bytes[3];
};

// A capture port of the test's own on a private JACK server, which is the default server
// of every client this process makes: the server shared by the test program, or one of
// the bench's own (for a test that ends it).
struct JackBench {
    std::unique_ptr<JackServer> own;
    JackServer* server = nullptr;
    std::unique_ptr<JackCapture> capture;
    std::string error;
    bool start(JackServer* shared) {
        server = shared;
        if (!server) {
            own = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-test"));
            server = own.get();
            if (!own->start()) {
                error = own->error();
                return false;
            }
        }
        server->makeDefault();
        capture = std::make_unique<JackCapture>("captura");
        if (!capture->ok()) error = "the capture client did not join the server";
        return capture->ok();
    }
    ~JackBench() { capture.reset(); }
};

// The notes sounding at the end of a stream: started and not ended since, by channel and key.
std::set<std::pair<int, int>> soundingAt(const std::vector<JackCapture::Event>& events) {
    std::set<std::pair<int, int>> on;
    for (const auto& e : events) {
        std::pair<int, int> key{e.bytes[0] & 0x0F, e.bytes[1]};
        if (e.noteOn()) on.insert(key);
        if (e.noteEnd()) on.erase(key);
    }
    return on;
}

// An opener whose first tries fail with a given answer before it opens for real.
struct FailingOpener {
    static inline int failures = 0;
    static inline jack_status_t answer{};
    static inline int tries = 0;
    static jack_client_t* open(const char* name, jack_options_t options, jack_status_t* status) {
        ++tries;
        if (failures > 0) {
            --failures;
            *status = answer;
            return nullptr;
        }
        return jack_client_open(name, options, status);
    }
};

struct NoListener : BackendListener {
    void deviceLost(OutputBackend*, const std::string&) override {}
    void clockMoved(OutputBackend*) override {}
};

}  // namespace

#define REQUIRE_JACK(bench, shared)                                    \
    do {                                                               \
        if (!JackServer::installed()) QSKIP("jackd is not installed"); \
        QVERIFY2((bench).start(shared), (bench).error.c_str());        \
    } while (0)

class TestJackOutput : public QObject {
    Q_OBJECT

    void playOnTheGrid(const QList<int>& tempos, QString& notJudged) {
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        LiveFixture f;
        int entry = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(entry > 0);
        f.pick(entry);

        std::vector<Sent> sent;
        auto hand = [&](int k, int note, int velocity, int channel) {
            f.comun().Toca_nota(static_cast<int16_t>(note), static_cast<int16_t>(velocity),
                                static_cast<int16_t>(channel),
                                f.app->percusion().tempo.stepLength());
            if (note <= 127 && velocity <= 127)
                sent.push_back({k,
                                {static_cast<uint8_t>(channel + 143), static_cast<uint8_t>(note),
                                 static_cast<uint8_t>(velocity)}});
        };
        const int steps = static_cast<int>(tempos.size());
        f.setTempo(tempos[0]);
        f.step = [&](int k) {
            if (k >= steps) return;
            // A tempo moved during a step is heard from the next one.
            if (k + 1 < steps) f.setTempo(tempos[k + 1]);
            if (k > 0) hand(k, 36 + (k - 1) % 4, 0, 10);
            hand(k, 36 + k % 4, 100, 10);
            // High octaves of a bass line: a data byte above 127 is not sent.
            if (k % 3 == 1) hand(k, 140 + k, 80, 1);
            if (k % 5 == 2) hand(k, 40, 200, 2);
        };
        const int xrunsBefore = bench.capture->xruns();
        f.inicio();
        QVERIFY(!f.Inicio.enabled());
        QVERIFY(LiveFixture::waitFor([&] { return f.steps > steps; }, 10000));
        bool all = LiveFixture::waitFor([&] { return bench.capture->count() >= sent.size(); });
        f.fin();
        QVERIFY(f.dialogs.shown.empty());
        notJudged = f.notJudged(bench.capture->xruns() - xrunsBefore, bench.capture->sampleRate(),
                                bench.capture->period());
        if (!notJudged.isEmpty()) return;
        QVERIFY(all);

        auto got = bench.capture->events();
        QVERIFY(got.size() >= sent.size());
        const double rate = bench.capture->sampleRate();
        const std::vector<double> start = LiveFixture::gridMs(tempos, steps);
        const int64_t frame0 = got[0].frame;
        int64_t worst = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(got[i].size, uint8_t(3));
            for (int b = 0; b < 3; ++b)
                QCOMPARE(got[i].bytes[b], sent[i].bytes[b]);
            int64_t ideal = frame0 + std::llround(start[sent[i].step] * rate / 1000.0);
            worst = std::max(worst, std::abs(got[i].frame - ideal));
        }
        QVERIFY2(worst <= 1, qPrintable(QString("worst error %1 frames").arg(worst)));
    }

    // The percussion window itself plays through the port: every note of step k lands on
    // frame k x 6000 after the first (tempo 120 at 48 kHz), and the sounding ones are the
    // cells set. With swing, the off-beat steps land their share of half a step (3000
    // frames) after their place on the grid, within a frame; the other steps on the grid.
    void playPercussion(int swing, QString& notJudged) {
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        LiveFixture f;
        int entry = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(entry > 0);
        f.pick(entry);
        Percusion& perc = f.app->percusion();
        f.app->clock.step(PlayMode::Percussion) = [&] { perc.Toca_local_perc(); };
        perc.Load();
        for (int k : {0, 3, 6})
            perc.Inst(1)[static_cast<size_t>(k)].setValue(1);
        perc.swing.Swing.setValue(static_cast<int16_t>(swing));
        const int xrunsBefore = bench.capture->xruns();
        perc.Inicio.click();
        QVERIFY(!perc.Inicio.enabled());
        const size_t expected = 8 * 11;
        bool all = LiveFixture::waitFor([&] { return bench.capture->count() >= expected; });
        perc.Fin.click();
        notJudged = f.notJudged(bench.capture->xruns() - xrunsBefore, bench.capture->sampleRate(),
                                bench.capture->period());
        if (!notJudged.isEmpty()) return;
        QVERIFY(all);
        QVERIFY(f.dialogs.shown.empty());
        auto got = bench.capture->events();
        const int64_t late = std::llround(swing / 100.0 * 3000);
        std::set<int64_t> sounding;
        for (size_t i = 0; i < expected; ++i) {
            const auto step = static_cast<int64_t>(i / 11);
            const int64_t ideal = step * 6000 + (step % 2 == 1 ? late : 0);
            const int64_t offset = got[i].frame - got[0].frame;
            QVERIFY2(std::abs(offset - ideal) <= 1,
                     qPrintable(QString("message %1 (step %2) at frame %3, not %4")
                                    .arg(i)
                                    .arg(step)
                                    .arg(offset)
                                    .arg(ideal)));
            QCOMPARE(got[i].bytes[0], uint8_t(0x99));
            if (got[i].noteOn()) sounding.insert(step);
        }
        QCOMPARE(sounding, (std::set<int64_t>{0, 3, 6}));
    }

    // Every bass and chord step struck four times, every third moved earlier or later by
    // up to half a step; the chords in triplets.
    static void vary(Comun& c) {
        for (size_t n = 1; n <= kPatterns; ++n) {
            c.chords.bank[n].Tresillo = true;
            for (Variaciones* v : {&c.bass.bank[n].Var, &c.chords.bank[n].Var}) {
                v->Repeticiones.fill(4);
                for (size_t k = 0; k < kSteps; k += 3)
                    v->Desplazamiento[k] = static_cast<int8_t>(k % 2 == 0 ? -50 + 5 * k : 40);
            }
        }
    }

    // The percussion window with a triplet pattern, repeats and nudges: each strike lands on
    // its own frame, 4000 frames a step (two thirds of 6000 at tempo 120 and 48 kHz), the
    // repeats a quarter of that apart, the nudged steps their share of a step away.
    void playVariedPercussion(QString& notJudged) {
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        LiveFixture f;
        int entry = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(entry > 0);
        f.pick(entry);
        Percusion& perc = f.app->percusion();
        f.app->clock.step(PlayMode::Percussion) = [&] { perc.Toca_local_perc(); };
        perc.Load();
        for (int k : {0, 3, 6, 9})
            perc.Inst(1)[static_cast<size_t>(k)].setValue(1);
        PatronPerc& p = f.comun().drums.bank[static_cast<size_t>(f.comun().drums.pattern)];
        p.Tresillo = true;
        p.Pasos = 12;
        p.Var[1].Repeticiones[3] = 4;
        p.Var[1].Desplazamiento[6] = -30;
        p.Var[1].Desplazamiento[9] = 25;
        const int xrunsBefore = bench.capture->xruns();
        perc.Inicio.click();
        // Two passes of twelve triplet steps: sixteen clock steps.
        const std::vector<int64_t> pass{0, 12000, 13000, 14000, 15000, 24000 - 1200, 36000 + 1000};
        std::vector<int64_t> ideal;
        for (int64_t from : {int64_t{0}, int64_t{48000}})
            for (int64_t at : pass)
                ideal.push_back(from + at);
        bool all = LiveFixture::waitFor([&] {
            size_t on = 0;
            for (const auto& e : bench.capture->events())
                on += e.noteOn();
            return on >= ideal.size();
        });
        perc.Fin.click();
        notJudged = f.notJudged(bench.capture->xruns() - xrunsBefore, bench.capture->sampleRate(),
                                bench.capture->period());
        if (!notJudged.isEmpty()) return;
        QVERIFY(all);
        QVERIFY(f.dialogs.shown.empty());
        std::vector<int64_t> got;
        const auto events = bench.capture->events();
        for (const auto& e : events)
            if (e.noteOn()) got.push_back(e.frame - events[0].frame);
        got.resize(ideal.size());
        for (size_t i = 0; i < ideal.size(); ++i)
            QVERIFY2(
                std::abs(got[i] - ideal[i]) <= 1,
                qPrintable(
                    QString("strike %1 at frame %2, not %3").arg(i).arg(got[i]).arg(ideal[i])));
    }

    std::unique_ptr<JackServer> server_;

  private slots:
    void initTestCase() {
        if (!JackServer::installed()) return;
        server_ = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-test"));
        QVERIFY2(server_->start(), server_->error().c_str());
    }
    void cleanupTestCase() { server_.reset(); }

    // A test server leaves JACK's registry of servers (eight on a machine) as it found it,
    // also when something else killed it outright, which leaves its slot taken.
    void anEndedServerLeavesNoSlot_data() {
        QTest::addColumn<bool>("killedOutright");
        QTest::newRow("stopped") << false;
        QTest::newRow("killed outright by another process") << true;
    }
    void anEndedServerLeavesNoSlot() {
        QFETCH(bool, killedOutright);
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        JackServer server(JackServer::uniqueName("tamborel-test"));
        QVERIFY2(server.start(), server.error().c_str());
        QVERIFY(server.registered());
        if (killedOutright) QCOMPARE(::kill(static_cast<pid_t>(server.processId()), SIGKILL), 0);
        server.stop();
        QVERIFY(!server.running());
        QVERIFY(!server.registered());
    }

    void listsPortsOfARunningServer() {
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        DeviceOutputOptions options;
        options.offlineSynth = true;
        LiveFixture f(options);
        QCOMPARE(f.devices().Combo2.item(0), std::string(DeviceOutput::kBuiltInName));
        int capture = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(capture > 0);
        // The virtual output comes last; the program's own ports are not offered.
        QCOMPARE(f.devices().Combo2.item(f.devices().Combo2.count() - 1),
                 std::string("JACK: Tamborel (virtual)"));
        for (int i = 0; i < f.devices().Combo2.count(); ++i)
            QVERIFY(f.devices().Combo2.item(i).rfind("JACK: Tamborel:", 0) != 0);
    }

    // A running server that fails the exchange with a new client (a busy machine) is asked
    // again, a few times at most; where no server answers at all, once and no more.
    void connectsThroughAFailedExchange_data() {
        QTest::addColumn<int>("answer");    // what each failed try is told
        QTest::addColumn<int>("failures");  // how many tries fail before one would open
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("tries");
        const int exchange = JackFailure | JackServerError;
        const int attempts = JackOutput::kOpenAttempts;
        QTest::newRow("one failed exchange") << exchange << 1 << true << 2;
        QTest::newRow("the last try answered") << exchange << attempts - 1 << true << attempts;
        QTest::newRow("every try failed") << exchange << attempts << false << attempts;
        QTest::newRow("no server answered")
            << int(JackFailure | JackServerFailed) << 1 << false << 1;
    }
    void connectsThroughAFailedExchange() {
        QFETCH(int, answer);
        QFETCH(int, failures);
        QFETCH(bool, connected);
        if (!server_) QSKIP("jackd is not installed");
        server_->makeDefault();
        FailingOpener::failures = failures;
        FailingOpener::answer = static_cast<jack_status_t>(answer);
        FailingOpener::tries = 0;
        NoListener listener;
        auto out = JackOutput::connect(listener, &FailingOpener::open);
        QCOMPARE(out != nullptr, connected);
        QTEST(FailingOpener::tries, "tries");
    }

    // The program's client lists the server's ports without ports of its own and without
    // a process cycle (a client in the cycle wakes every period, also while the built-in
    // synthesizer plays); its ports and its cycle come with its first use, as the output or
    // as the input.
    void portsComeWithTheFirstUse_data() {
        QTest::addColumn<QString>("use");
        QTest::newRow("the virtual output") << "virtual";
        QTest::newRow("a port of another client") << "port";
        QTest::newRow("the input") << "input";
    }
    void portsComeWithTheFirstUse() {
        QFETCH(QString, use);
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        NoListener listener;
        auto out = JackOutput::connect(listener);
        QVERIFY(out);
        const std::string own = out->inputName().substr(0, out->inputName().find(':') + 1);
        jack_status_t status{};
        std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> look(
            jack_client_open("mirada", JackNoStartServer, &status), &jack_client_close);
        QVERIFY(look);
        auto ownPorts = [&] {
            std::set<std::string> names;
            const char** ports = jack_get_ports(look.get(), ("^" + own).c_str(), nullptr, 0);
            for (const char** p = ports; p && *p; ++p)
                names.insert(*p);
            if (ports) jack_free(ports);
            return names;
        };
        const std::vector<std::string> listed = out->inputPorts();
        QVERIFY(std::find(listed.begin(), listed.end(), bench.capture->portName()) != listed.end());
        QCOMPARE(ownPorts(), std::set<std::string>{});
        QVERIFY(!out->serverFrameAt(0));
        if (use == "virtual")
            out->useVirtual();
        else if (use == "port")
            out->useTarget(bench.capture->portName());
        else
            out->listenTo("");
        const std::set<std::string> all{own + JackOutput::kPortName,
                                        own + JackOutput::kVirtualPortName,
                                        own + JackOutput::kInputPortName};
        QCOMPARE(ownPorts(), all);
        QVERIFY(out->serverFrameAt(0));
        // Connectable from outside, as a running client's ports are.
        QCOMPARE(jack_connect(look.get(), (own + JackOutput::kVirtualPortName).c_str(),
                              bench.capture->portName().c_str()),
                 0);
    }

    void noMidiSystemListsOnlyTheBuiltInSynthesizer() {
        // A server name nobody runs: no JACK; this machine's tests have no ALSA sequencer
        // either, or its ports come first.
        qputenv("JACK_DEFAULT_SERVER", QByteArray::fromStdString(JackServer::uniqueName("nadie")));
        LiveFixture f;
        auto& list = f.devices().Combo2;
        QCOMPARE(list.item(0), std::string(DeviceOutput::kBuiltInName));
        for (int i = 1; i < list.count(); ++i)
            QVERIFY(list.item(i).rfind("ALSA: ", 0) == 0);
        QVERIFY(f.dialogs.shown.empty());
    }

    // The messages of a played line arrive in order, each at its ideal frame: the frame of
    // the first step plus the exact lengths of the steps before it at their tempos, also
    // where a step is no whole number of milliseconds. Bytes out of range never arrive.
    void messagesLandOnTheGrid_data() {
        QTest::addColumn<QList<int>>("tempos");  // one per step
        QTest::newRow("tempo 120") << QList<int>(10, 120);
        QList<int> change(4, 120);
        change << QList<int>(4, 140) << QList<int>(6, 250);
        QTest::newRow("tempo 120, 140, 250") << change;
        QTest::newRow("tempo 133") << QList<int>(10, 133);
    }
    void messagesLandOnTheGrid() {
        QFETCH(QList<int>, tempos);
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        // The dummy server now and then misses a cycle (an xrun), which moves its clock and
        // says nothing of the program, nor does a busy machine that keeps the window thread
        // from its tick: such a run is played again.
        LiveFixture::playUntilJudged([&](QString& why) { playOnTheGrid(tempos, why); });
    }

    void percussionWindowPlaysOnTheGrid() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        LiveFixture::playUntilJudged([&](QString& why) { playPercussion(0, why); });
    }

    void swungStepsAtThePort_data() {
        QTest::addColumn<int>("swing");
        QTest::newRow("0 %") << 0;
        QTest::newRow("50 %") << 50;
        QTest::newRow("75 %") << 75;
    }
    void swungStepsAtThePort() {
        QFETCH(int, swing);
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        LiveFixture::playUntilJudged([&](QString& why) { playPercussion(swing, why); });
    }

    void variedStepsAtThePort() {
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        LiveFixture::playUntilJudged([&](QString& why) { playVariedPercussion(why); });
    }

    // However the output stops, every note it started ends, and nothing comes after.
    void stopEndsEverySoundingNote_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Fin") << "fin";
        QTest::newRow("stop action") << "stop";
        QTest::newRow("close action") << "close";
        QTest::newRow("another device picked") << "pick";
    }
    void stopEndsEverySoundingNote() {
        QFETCH(QString, how);
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        LiveFixture f;
        int entry = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(entry > 0);
        f.pick(entry);
        // A held chord, then a new held note every step, none ever ended by the line.
        f.step = [&](int k) {
            if (k == 0)
                for (int n : {60, 64, 67})
                    f.comun().Toca_nota(static_cast<int16_t>(n), 100, 3, 60);
            f.comun().Toca_nota(static_cast<int16_t>(40 + k), 90, 1, 60);
        };
        f.inicio();
        QVERIFY(LiveFixture::waitFor([&] { return bench.capture->count() >= 6; }));
        MIDIOutput& out = f.output();
        if (how == "fin") f.fin();
        if (how == "stop") out.action(action::kStop);
        if (how == "close") out.action(action::kClose);
        if (how == "pick") f.pick(0);
        const int stepsAtStop = f.steps;

        auto sounding = [&] { return soundingAt(bench.capture->events()).size(); };
        QVERIFY(LiveFixture::waitFor([&] { return sounding() == 0; }, 2000));
        // Three step lengths later: no tick came, nothing more was sent.
        size_t count = bench.capture->count();
        QTest::qWait(180);
        QCOMPARE(f.steps, stepsAtStop);
        QCOMPARE(bench.capture->count(), count);
        QVERIFY(f.dialogs.shown.empty());
    }

    // A melodic line stopped again and again at a random point within its step: however
    // the play ends, no note is left sounding at the port, and the next start ends none
    // that the port never got. A stop within the margin before a step finds that step
    // handed over and not yet delivered.
    void randomStopsLeaveNothingSounding_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("stops");
        QTest::addColumn<bool>("varied");
        using L = LiveFixture::Line;
        QTest::newRow("bass line, Fin") << int(L::Bass) << "fin" << 16 << false;
        QTest::newRow("chord line, Fin") << int(L::Chords) << "fin" << 16 << false;
        QTest::newRow("desk song, Fin") << int(L::Song) << "fin" << 16 << false;
        QTest::newRow("bass line, another device picked") << int(L::Bass) << "pick" << 8 << false;
        QTest::newRow("chord line, the program left") << int(L::Chords) << "exit" << 8 << false;
        // Every step struck four times, some moved earlier or later, the chords in triplets:
        // a stop in the middle of a step's repeats sends none of those still to come.
        QTest::newRow("bass line with repeats, Fin") << int(L::Bass) << "fin" << 16 << true;
        QTest::newRow("desk song with repeats, Fin") << int(L::Song) << "fin" << 16 << true;
        QTest::newRow("chord line in triplets with repeats, another device picked")
            << int(L::Chords) << "pick" << 8 << true;
    }
    void randomStopsLeaveNothingSounding() {
        QFETCH(int, line);
        QFETCH(QString, how);
        QFETCH(int, stops);
        QFETCH(bool, varied);
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        DeviceOutputOptions options;
        options.audioDrivers = {};  // the built-in synthesizer, picked away to, is silent
        std::mt19937 random(14);
        std::unique_ptr<LiveFixture> f;
        int entry = -1;
        int stuck = 0, judged = 0;
        std::set<std::pair<int, int>> left;  // sounding after the stop before
        std::set<std::pair<int, int>> lost;  // left sounding by rounds not judged
        for (int stop = 0; stop < stops; ++stop) {
            if (!f) {
                f = std::make_unique<LiveFixture>(options);
                f->melodicLines();
                if (varied) vary(f->comun());
                entry = f->entry("JACK: " + bench.capture->portName());
                QVERIFY(entry > 0);
            }
            f->pick(entry);
            const int xruns = bench.capture->xruns();
            f->play(LiveFixture::Line(line));
            const int until = f->ticks + 1 + int(random() % 2);
            QVERIFY(LiveFixture::waitFor([&] { return f->ticks >= until; }));
            QTest::qWait(int(random() % 125));
            if (how == "fin") f->stopPlaying(LiveFixture::Line(line));
            if (how == "pick") f->pick(0);
            if (how == "exit") {
                f->app->mdi().Salir_Click();
                f.reset();
            }
            auto added = [&] {
                std::vector<std::pair<int, int>> notes;
                for (const auto& key : soundingAt(bench.capture->events()))
                    if (!left.count(key)) notes.push_back(key);
                return notes;
            };
            // The server tells of a cycle it missed on another thread than its cycles,
            // and later: a note still sounding is waited on until its end arrives or a
            // missed cycle is told.
            LiveFixture::waitFor([&] { return added().empty() || bench.capture->xruns() != xruns; },
                                 3000);
            if (bench.capture->xruns() != xruns) {
                // A missed cycle may have lost what it carried, the end of a note included:
                // the round is not judged, and what it left sounding at the port is not
                // held against the rounds after it.
                left = soundingAt(bench.capture->events());
                lost.insert(left.begin(), left.end());
                qInfo("stop %d not judged: the server missed cycles; %zu notes sound at the port",
                      stop, left.size());
                continue;
            }
            ++judged;
            for (const auto& key : added()) {
                ++stuck;
                qInfo("stop %d left channel %d key %d sounding", stop, key.first, key.second);
            }
            left = soundingAt(bench.capture->events());
        }
        qInfo("%d of %d stops left a note sounding", stuck, judged);
        if (judged == 0) QSKIP("the dummy server missed a cycle in every round");
        QCOMPARE(stuck, 0);
        for (const auto& key : left)
            QVERIFY(lost.count(key));
        if (f) QVERIFY(f->dialogs.shown.empty());
    }

    // A recorded song ends by itself once its last step has sounded: every step of its rows
    // reaches the port, as many as the file holds, and the last step's notes end one step
    // length after it.
    void recordedSongEndsAfterItsLastStep_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("one row") << 1;
        QTest::newRow("two rows") << 2;
    }
    void recordedSongEndsAfterItsLastStep() {
        QFETCH(int, rows);
        JackBench bench;
        REQUIRE_JACK(bench, server_.get());
        QTemporaryDir dir;
        LiveFixture f({}, dir.path().toStdString());
        f.melodicLines();
        Mesa& desk = f.app->mesa();
        for (int r = 1; r < rows; ++r)
            for (auto& list : desk.List1)
                list.addItem("1");
        desk.Hasta.setText(std::to_string(rows - 1));
        desk.Option1.setValue(1);
        desk.Text1.setText("cancion");
        f.pick(f.entry("JACK: " + bench.capture->portName()));
        const int xruns = bench.capture->xruns();
        desk.Inicio.click();
        QVERIFY(!desk.Inicio.enabled());
        QVERIFY(LiveFixture::waitFor([&] { return desk.Inicio.enabled(); }, 10000));
        const bool silent =
            LiveFixture::waitFor([&] { return soundingAt(bench.capture->events()).empty(); }, 1000);
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(QFileInfo(dir.filePath("cancion.mid")).size() > 0);
        const QString notJudged = f.notJudged(bench.capture->xruns() - xruns,
                                              bench.capture->sampleRate(), bench.capture->period());
        if (!notJudged.isEmpty()) QSKIP(qPrintable(notJudged));
        // The bass: a note-on on channel 1 at every step, then the end of the last.
        std::vector<int64_t> starts;
        int64_t lastEnd = -1;
        for (const auto& e : bench.capture->events()) {
            if ((e.bytes[0] & 0x0F) != 0) continue;
            if (e.noteOn()) starts.push_back(e.frame);
            if (e.noteEnd() && !starts.empty() && e.frame > starts.back()) lastEnd = e.frame;
        }
        QCOMPARE(int(starts.size()), 16 * rows);
        QVERIFY(silent);
        const int64_t step = 6000;  // 125 ms at 48 kHz
        QVERIFY2(
            std::abs(lastEnd - starts.back() - step) <= 1,
            qPrintable(QString("the last note lasted %1 frames").arg(lastEnd - starts.back())));
    }

    // The built-in synthesizer sounds through JACK's audio when that is the output that
    // opens, and keeps time by its audio stream; when the stream stops (the server ends),
    // one message and no more ticks.
    void builtInSynthesizerOnJackAudio() {
        JackBench bench;
        REQUIRE_JACK(bench, nullptr);
        DeviceOutputOptions options;
        options.audioDrivers = {"jack"};
        options.systemPorts = false;
        LiveFixture f(options);
        f.step = [&](int k) { f.comun().Toca_nota(static_cast<int16_t>(36 + k % 4), 100, 10, 60); };
        f.inicio();
        QCOMPARE(f.output().builtInAudioDriver(), std::string("jack"));
        QVERIFY(LiveFixture::waitFor([&] { return f.steps >= 6; }, 3000));
        QVERIFY(f.dialogs.shown.empty());

        bench.server->kill();
        QVERIFY(LiveFixture::waitFor([&] { return !f.dialogs.shown.empty(); }, 5000));
        const int stepsAtLoss = f.steps;
        QTest::qWait(200);
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QVERIFY(f.dialogs.shown[0].text.find("se ha detenido") != std::string::npos);
        QCOMPARE(f.steps, stepsAtLoss);
        QCOMPARE(f.output().openState(), int16_t(0));
        f.fin();
    }

    // No audio output when the program started (no server ran), one later: "Reinicializar
    // Puerto", or simply the next Inicio, finds it, and the built-in synthesizer sounds and
    // keeps time by its audio stream from then on.
    void audioThatStartsLater_data() {
        QTest::addColumn<bool>("reinicializar");
        QTest::newRow("Reinicializar Puerto") << true;
        QTest::newRow("the next Inicio") << false;
    }
    void audioThatStartsLater() {
        QFETCH(bool, reinicializar);
        if (!JackServer::installed()) QSKIP("jackd is not installed");
        JackServer server(JackServer::uniqueName("tamborel-tarde"));
        server.makeDefault();
        DeviceOutputOptions options;
        options.audioDrivers = {"jack"};
        options.systemPorts = false;
        {
            LiveFixture f(options);
            f.step = [&](int k) { f.comun().Toca_nota(int16_t(36 + k % 4), 100, 10, 60); };
            f.inicio();
            QCOMPARE(f.output().builtInAudioDriver(), std::string());
            QVERIFY(LiveFixture::waitFor([&] { return f.steps >= 3; }, 3000));
            f.fin();
            QVERIFY2(server.start(), server.error().c_str());
            if (reinicializar) {
                f.app->mdi().Reinicializar_Puerto.click();
                QCOMPARE(f.output().builtInAudioDriver(), std::string("jack"));
            }
            const int before = f.steps;
            f.inicio();
            QCOMPARE(f.output().builtInAudioDriver(), std::string("jack"));
            QVERIFY(LiveFixture::waitFor([&] { return f.steps >= before + 4; }, 3000));
            f.fin();
        }
        server.stop();
    }

    // The server ends while a line plays: one message, no more ticks, nothing hangs, and
    // the next start on a working device plays.
    // The tie of the server's frames to the monotonic clock, from the moments its cycles
    // are processed (period 256 at 48 kHz): each cycle's wake-up lateness in microseconds,
    // and where the tie stands after the last one, against the cycles' schedule at the end.
    // A cycle woken late must not move it; a schedule that really moved must be followed.
    void tiesTheFramesToTheMonotonicClock_data() {
        QTest::addColumn<QList<int>>("lateUs");
        QTest::addColumn<int>("tieUs");
        QTest::newRow("on time") << QList<int>(40, 60) << 60;
        QTest::newRow("the last cycle woken 8 ms late") << (QList<int>(40, 60) << 8000) << 60;
        QTest::newRow("ten cycles in a row late")
            << (QList<int>(40, 60) << QList<int>(10, 3000)) << 60;
        QTest::newRow("the schedule 2 ms later for good")
            << (QList<int>(20, 60) << QList<int>(CycleTie::kCycles, 2060)) << 2060;
        QTest::newRow("the schedule 3 ms earlier for good") << (QList<int>(20, 3060) << 60) << 60;
    }
    void tiesTheFramesToTheMonotonicClock() {
        QFETCH(QList<int>, lateUs);
        const int64_t base = 5'000'000'000;
        const int64_t period = 256;
        CycleTie tie;
        int64_t at = 0;
        for (int k = 0; k < lateUs.size(); ++k)
            at = tie.cycle(base + k * period * 1'000'000'000 / 48000 + lateUs[k] * 1000, k * period,
                           48000);
        QTEST(static_cast<int>(std::lround(static_cast<double>(at - base) / 1000)), "tieUs");
    }

    void serverLostWhilePlaying() {
        JackBench bench;
        REQUIRE_JACK(bench, nullptr);
        DeviceOutputOptions options;
        options.audioDrivers = {};  // the built-in synthesizer, silent
        LiveFixture f(options);
        int entry = f.entry("JACK: " + bench.capture->portName());
        QVERIFY(entry > 0);
        f.pick(entry);
        f.step = [&](int k) { f.comun().Toca_nota(static_cast<int16_t>(36 + k % 8), 100, 10, 60); };
        f.inicio();
        QVERIFY(LiveFixture::waitFor([&] { return bench.capture->count() >= 3; }));

        bench.server->kill();
        QVERIFY(LiveFixture::waitFor([&] { return !f.dialogs.shown.empty(); }, 5000));
        const int stepsAtLoss = f.steps;
        QTest::qWait(200);
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0].text,
                 std::string("Se perdio la conexion con el servidor JACK; la reproduccion se ha "
                             "detenido"));
        QVERIFY(f.steps <= stepsAtLoss + 1);
        QCOMPARE(f.output().openState(), int16_t(0));

        QElapsedTimer t;
        t.start();
        f.fin();
        f.pick(0);
        f.inicio();
        QVERIFY(t.elapsed() < 3000);
        const int before = f.steps;
        QVERIFY(LiveFixture::waitFor([&] { return f.steps >= before + 3; }, 3000));
        f.fin();
        // The silent synthesizer says so once.
        QCOMPARE(f.dialogs.shown.size(), size_t(2));
        QCOMPARE(f.dialogs.shown[1].text, std::string(DeviceOutput::kNoAudioText));
    }
};

QTEST_GUILESS_MAIN(TestJackOutput)
#include "test_jack_output.moc"
