#include <pthread.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "live_fixture.h"
#include "model/errors.h"
#include "platform/device_input.h"
#include "platform/device_output.h"
#include "platform/input_systems.h"
#include "platform/jack_output.h"
#include "testing/fake_inputs.h"
#include "testing/jack_capture.h"
#include "testing/jack_server.h"
#include "testing/jack_source.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

// Allocations made on one thread that the test names: the JACK process thread of the
// program's client.
namespace {
std::atomic<bool> watching{false};
pthread_t watched;
std::atomic<int> watchedAllocations{0};
void* counted(std::size_t n) {
    if (watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), watched))
        watchedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return counted(n);
}
void* operator new[](std::size_t n) {
    return counted(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<uint8_t>;

// What an input raised, in order.
struct Heard {
    std::vector<IncomingMidi> messages;
    std::vector<std::string> lost;
    explicit Heard(MidiInput& in) {
        in.Received.connect([this](const IncomingMidi& m) { messages.push_back(m); });
        in.Lost.connect([this](const std::string& t) { lost.push_back(t); });
    }
};

// Looked at by the test alone, `perLook` messages at a time.
DeviceInputOptions byHand(size_t perLook = 256) {
    DeviceInputOptions o;
    o.timer = false;
    o.perLook = perLook;
    return o;
}

Bytes bytesOf(const IncomingMidi& m) {
    return Bytes(m.bytes, m.bytes + m.size);
}

}  // namespace

Q_DECLARE_METATYPE(Bytes)

class TestMidiInput : public QObject {
    Q_OBJECT

    std::unique_ptr<JackServer> server_;

  private slots:
    void initTestCase() {
        if (!JackServer::installed()) return;
        server_ = std::make_unique<JackServer>(JackServer::uniqueName("tamborel-entrada"));
        QVERIFY2(server_->start(), server_->error().c_str());
    }
    void cleanupTestCase() { server_.reset(); }

    // What a device delivers is taken as a whole message, or left out without effect.
    void check_data() {
        QTest::addColumn<Bytes>("event");
        QTest::addColumn<bool>("taken");
        QTest::newRow("note-on") << Bytes{0x99, 36, 100} << true;
        QTest::newRow("note-off") << Bytes{0x80, 60, 0} << true;
        QTest::newRow("control change") << Bytes{0xB3, 74, 127} << true;
        QTest::newRow("program change") << Bytes{0xC0, 15} << true;
        QTest::newRow("channel pressure") << Bytes{0xD0, 5} << true;
        QTest::newRow("song position") << Bytes{0xF2, 0x10, 0x01} << true;
        QTest::newRow("clock") << Bytes{0xF8} << true;
        QTest::newRow("start") << Bytes{0xFA} << true;
        QTest::newRow("continue") << Bytes{0xFB} << true;
        QTest::newRow("stop") << Bytes{0xFC} << true;
        QTest::newRow("running status") << Bytes{60, 100} << false;
        QTest::newRow("system exclusive") << Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7} << false;
        QTest::newRow("end of exclusive") << Bytes{0xF7} << false;
        QTest::newRow("active sensing") << Bytes{0xFE} << false;
        QTest::newRow("reset") << Bytes{0xFF} << false;
        QTest::newRow("undefined F4") << Bytes{0xF4} << false;
        QTest::newRow("undefined FD") << Bytes{0xFD} << false;
        QTest::newRow("cut short") << Bytes{0x90, 60} << false;
        QTest::newRow("status alone") << Bytes{0xB0} << false;
        QTest::newRow("program change cut") << Bytes{0xC0} << false;
        QTest::newRow("two messages in one") << Bytes{0x90, 60, 100, 0x90, 62, 100} << false;
        QTest::newRow("byte beyond") << Bytes{0xC0, 3, 4} << false;
        QTest::newRow("status in the data") << Bytes{0x90, 0xF8, 100} << false;
        QTest::newRow("empty") << Bytes{} << false;
    }
    void check() {
        QFETCH(Bytes, event);
        QFETCH(bool, taken);
        FakeInputs fake({"teclado"});
        DeviceInput in(InputRegistry().add("PRUEBA", fake.make()), byHand());
        Heard heard(in);
        in.listen("PRUEBA: teclado");
        QVERIFY(fake.held);
        fake.held->deliver(event, 1234, 77);
        fake.held->deliver({0x90, 1, 2}, 1300);  // what follows is untouched
        in.poll();
        QCOMPARE(heard.messages.size(), taken ? size_t{2} : size_t{1});
        if (taken) {
            QCOMPARE(bytesOf(heard.messages[0]), event);
            QCOMPARE(heard.messages[0].ns, int64_t{1234});
            QCOMPARE(heard.messages[0].frame, std::optional<uint32_t>(77));
        }
        QCOMPARE(bytesOf(heard.messages.back()), (Bytes{0x90, 1, 2}));
        QVERIFY(!heard.messages.back().frame);
    }

    // The list, the choice among its entries and the choice of none.
    void choosing() {
        FakeInputs one({"teclado", "pads"}), two({"pads"});
        DeviceInput in(InputRegistry().add("UNO", one.make()).add("DOS", two.make()), byHand());
        QCOMPARE(in.inputs(), (std::vector<std::string>{MidiInput::kNone, "UNO: teclado",
                                                        "UNO: pads", "DOS: pads"}));
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
        in.listen("DOS: pads");
        QCOMPARE(in.listening(), std::string("DOS: pads"));
        QVERIFY(two.held && !one.held);
        in.listen("UNO: pads");
        QVERIFY(one.held && !two.held);
        QCOMPARE(one.held->port, std::string("pads"));
        in.listen(MidiInput::kNone);
        QVERIFY(!one.held && !two.held);
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
        // A port no longer there, or a name of no system: refused, and nothing listened to.
        in.listen("UNO: teclado");
        one.ports = {"pads"};
        QVERIFY_THROWS_EXCEPTION(ProgramError, in.listen("UNO: teclado"));
        QVERIFY_THROWS_EXCEPTION(ProgramError, in.listen("TRES: pads"));
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
        QVERIFY(!one.held);
    }

    // A flood is taken a bounded number at each look, in arrival order; what does not fit
    // the ring is lost, not waited for.
    void flood() {
        FakeInputs fake({"pads"});
        DeviceInput in(InputRegistry().add("F", fake.make()), byHand(100));
        Heard heard(in);
        in.listen("F: pads");
        const int sent = 5000;
        int queued = 0;
        for (int i = 0; i < sent; ++i)
            if (fake.held->deliver({0xB0, static_cast<uint8_t>(i % 128), 1}, i)) ++queued;
        QCOMPARE(queued, 4096);
        QCOMPARE(fake.held->ring().dropped(), uint64_t(sent - queued));
        QVERIFY(in.poll());
        QCOMPARE(heard.messages.size(), size_t{100});
        int looks = 1;
        while (in.poll())
            ++looks;
        ++looks;
        QCOMPARE(looks, 41);  // 4096 messages at 100 a look
        QCOMPARE(heard.messages.size(), size_t(queued));
        for (size_t i = 0; i < heard.messages.size(); ++i)
            QCOMPARE(heard.messages[i].ns, int64_t(i));
    }

    // Listening on its own, the input leaves the window thread asleep while nothing arrives;
    // what a backend's thread delivers wakes it and is raised at the loop's next turns, more
    // than one look's worth included, with no slow look in between.
    void wakesWhenSomethingArrives() {
        FakeInputs fake({"pads"});
        DeviceInputOptions o;
        o.perLook = 100;
        DeviceInput in(InputRegistry().add("F", fake.make()), o);
        Heard heard(in);
        in.listen("F: pads");
        int wakes = 0;
        const auto counting = connect(QAbstractEventDispatcher::instance(),
                                      &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
        QEventLoop quiet;
        QTimer::singleShot(300, &quiet, &QEventLoop::quit);
        quiet.exec();
        disconnect(counting);
        // Looking every millisecond woke it some 300 times.
        QVERIFY2(wakes < 30, qPrintable(QString::number(wakes) + " wake-ups in 300 ms"));

        std::thread backend([&fake] {
            for (int i = 0; i < 250; ++i)
                fake.held->deliver({0x99, 36, static_cast<uint8_t>(1 + i % 127)}, i);
        });
        backend.join();
        // Turns of the loop that wait for nothing: only the wake can bring the messages.
        for (int turn = 0; turn < 50 && heard.messages.size() < 250; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(heard.messages.size(), size_t{250});
        for (size_t i = 0; i < heard.messages.size(); ++i)
            QCOMPARE(heard.messages[i].ns, int64_t(i));
        // A port gone away is still told, at a slow look.
        fake.held->lose("desenchufado");
        QVERIFY(QTest::qWaitFor([&heard] { return !heard.lost.empty(); }, 5000));
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
    }

    // A port that goes away: what came before it went is still taken, then one message, and
    // the input listens to nothing since.
    void portGone() {
        FakeInputs fake({"pads"});
        DeviceInput in(InputRegistry().add("F", fake.make()), byHand());
        Heard heard(in);
        in.listen("F: pads");
        fake.held->deliver({0x99, 36, 90});
        fake.held->lose("desenchufado");
        in.poll();
        in.poll();
        QCOMPARE(heard.messages.size(), size_t{1});
        QCOMPARE(heard.lost, (std::vector<std::string>{"desenchufado"}));
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
        QVERIFY(!fake.held);
        // Listened to again, it is heard again.
        in.listen("F: pads");
        fake.held->deliver({0x99, 38, 90});
        in.poll();
        QCOMPARE(heard.messages.size(), size_t{2});
    }

    // A JACK server: the program's own port and the other clients' output ports, each
    // message stamped with the frame it arrived at, the process cycle allocating nothing,
    // a source port that goes away.
    void jack() {
        if (!server_) QSKIP("jackd is not installed");
        server_->makeDefault();
        JackLoan loan;
        DeviceOutputOptions quiet;
        quiet.offlineSynth = true;
        DeviceOutput out(quiet, defaultOutputs(loan));
        DeviceInput in(defaultInputs(loan), byHand());
        Heard heard(in);
        out.deviceCount();
        JackSource keys("teclas");
        QVERIFY(keys.ok());
        const std::vector<std::string> names = in.inputs();
        const std::string own = "JACK: Tamborel:entrada";
        QVERIFY(names.size() >= 3);
        QCOMPARE(names[1], own);
        QVERIFY(std::find(names.begin(), names.end(), "JACK: " + keys.portName()) != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "JACK: Tamborel:salida") == names.end());

        JackOutput* client = loan.client();
        QVERIFY(client);
        watched = client->processThread();
        watchedAllocations = 0;
        watching = true;

        // Through its own port, which the source connects to itself.
        in.listen(own);
        QVERIFY(keys.connectTo("Tamborel:entrada"));
        const uint32_t at = keys.frameNow() + 4 * static_cast<uint32_t>(keys.period()) + 17;
        const std::vector<Bytes> played{{0x99, 36, 100}, {0xF0, 1, 2, 0xF7}, {0x90, 60},
                                        {0xFE},          {0x89, 36, 0},      {0xF8}};
        for (size_t i = 0; i < played.size(); ++i)
            QVERIFY(keys.send(played[i], at + static_cast<uint32_t>(i) * 10));
        QVERIFY(QTest::qWaitFor(
            [&] {
                in.poll();
                return heard.messages.size() >= 3;
            },
            5000));
        QCOMPARE(heard.messages.size(), size_t{3});
        const std::vector<uint32_t> frames = keys.writtenFrames();
        const size_t kept[] = {0, 4, 5};
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(bytesOf(heard.messages[i]), played[kept[i]]);
            QCOMPARE(heard.messages[i].frame, std::optional<uint32_t>(frames[kept[i]]));
        }
        // The monotonic stamps follow the frames: 10 frames apart at the server's rate.
        const double apartNs = 10.0 * 1e9 / keys.sampleRate();
        QVERIFY(std::abs(heard.messages[1].ns - heard.messages[0].ns - 4 * apartNs) < 1000);

        // A flood through the process cycle: still nothing allocated there.
        const uint32_t later = keys.frameNow() + 4 * static_cast<uint32_t>(keys.period());
        for (uint32_t i = 0; i < 2000; ++i)
            keys.send({0xB0, 1, static_cast<uint8_t>(i % 128)}, later + i / 4);
        QVERIFY(QTest::qWaitFor(
            [&] {
                in.poll();
                return heard.messages.size() >= 2003;
            },
            5000));
        watching = false;
        QCOMPARE(watchedAllocations.load(), 0);

        // Through another client's port, which the program connects to.
        JackSource pads("pads");
        QVERIFY(pads.ok());
        in.listen("JACK: " + pads.portName());
        heard.messages.clear();
        QVERIFY(pads.send({0x99, 38, 64}, pads.frameNow()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                in.poll();
                return !heard.messages.empty();
            },
            5000));
        QCOMPARE(bytesOf(heard.messages[0]), (Bytes{0x99, 38, 64}));
        // Not listened to any more: its connection is let go.
        QCOMPARE(pads.connections(), 1);
        in.listen(own);
        QCOMPARE(pads.connections(), 0);
        in.listen("JACK: " + pads.portName());
        pads.removePort();
        QVERIFY(QTest::qWaitFor(
            [&] {
                in.poll();
                return !heard.lost.empty();
            },
            5000));
        in.poll();
        QCOMPARE(heard.lost.size(), size_t{1});
        QVERIFY(heard.lost[0].find("pads:salida") != std::string::npos);
        QCOMPARE(in.listening(), std::string(MidiInput::kNone));
    }

    // The program as the musician runs it at JACK, the percussion line playing with
    // "Grabar desde MIDI" set: a drum note sent into Tamborel:entrada by a client of the
    // test, a share of a step after a step's frame, sets the cell of the nearest step.
    void drumNotesAtTheirStepOverJack_data() {
        QTest::addColumn<int>("quarters");  // after the step's frame
        QTest::addColumn<int>("later");     // the step set, counted from that step
        QTest::newRow("a quarter late") << 1 << 0;
        QTest::newRow("a quarter early for the next") << 3 << 1;
    }
    void drumNotesAtTheirStepOverJack() {
        QFETCH(int, quarters);
        QFETCH(int, later);
        if (!server_) QSKIP("jackd is not installed");
        server_->makeDefault();
        JackCapture capture("captura");
        QVERIFY(capture.ok());
        JackLoan loan;
        LiveFixture f({}, ".", defaultOutputs(loan));
        f.app->services.makeInput = [&loan]() -> std::unique_ptr<MidiInput> {
            return std::make_unique<DeviceInput>(defaultInputs(loan));
        };
        f.app->mdi().Load();
        f.pick(f.entry("JACK: " + capture.portName()));
        Devices& d = f.devices();
        for (int i = 0; i < d.Combo3.count(); ++i)
            if (d.Combo3.item(i) == "JACK: Tamborel:entrada") d.Combo3.setListIndex(i);
        QCOMPARE(d.entrada(), std::string("JACK: Tamborel:entrada"));
        JackSource pads("pads");
        QVERIFY(pads.ok());
        QVERIFY(pads.connectTo("Tamborel:entrada"));

        Percusion& p = f.app->percusion();
        // The line's own steps, not the fixture's stand-in.
        f.app->clock.step(PlayMode::Percussion) = [&p] { p.Toca_local_perc(); };
        p.midi.Grabar.setValue(1);
        p.Inicio_Click();
        QVERIFY(QTest::qWaitFor([&] { return f.output().startTime().has_value(); }, 5000));
        const std::optional<uint32_t> first = f.output().startTime()->serverFrame;
        QVERIFY(first);
        const uint32_t stepFrames = capture.sampleRate() / 8;  // a sixteenth at 120
        // Step 0 may still lie ahead when the start is told.
        const int32_t since = static_cast<int32_t>(pads.frameNow() - *first);
        const uint32_t k = static_cast<uint32_t>(std::max(since, 0)) / stepFrames + 4;
        QVERIFY(pads.send({0x99, 38, 77}, *first + k * stepFrames +
                                              static_cast<uint32_t>(quarters) * stepFrames / 4));
        const size_t step = (k + static_cast<uint32_t>(later)) % 16;
        QVERIFY(QTest::qWaitFor([&] { return p.Inst(3)[step].value() == 1; }, 5000));
        QCOMPARE(p.velocity(3, static_cast<int16_t>(step)), 77);
        int set = 0;
        for (size_t i = 0; i < 16; ++i)
            set += p.Inst(3)[i].value();
        QCOMPARE(set, 1);
        p.Fin_Click();
    }
};

QTEST_GUILESS_MAIN(TestMidiInput)
#include "test_midi_input.moc"
