#include <QTest>

#include "fixture.h"
#include "model/errors.h"
#include "ui/play_buttons.h"

using namespace tamborel;

namespace {
// A stand-in line: a check box whose value is the velocity of the note it sends each step,
// so the test also shows controls raising their events only on real changes.
struct FakeLine {
    Comun& comun;
    CheckControl cell{"Inst1(0)"};
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    int clicks = 0;
    int steps = 0;
    // Makes step() throw, to imitate an error in a line's own code.
    bool fail = false;
    explicit FakeLine(Comun& c) : comun(c) {
        // The handler captures this, so a FakeLine must stay where it was built and not be copied.
        cell.Click.connect([this] { ++clicks; });
    }
    void step() {
        // Counted before the throw, so a failing step still shows that the clock called it.
        ++steps;
        if (fail) throw err::typeMismatch();
        comun.Toca_nota(35, Comun::Velocidad_perc(cell.value()), 10, 125);
    }
};
}  // namespace

class TestStepClock : public QObject {
    Q_OBJECT
  private slots:
    void controlsRaiseEventsOnlyOnRealChange() {
        Fixture f;
        FakeLine line(f.comun());
        line.cell.setValue(1);
        // Repeats the value already held: 0 to 1 and 1 to 0 raise Click, 1 to 1 does not, which
        // makes two clicks.
        line.cell.setValue(1);
        line.cell.setValue(0);
        QCOMPARE(line.clicks, 2);
        ScrollControl bar;
        bar.setRange(0, 23);
        int changes = 0;
        bar.Change.connect([&] { ++changes; });
        bar.setValue(5);
        bar.setValue(5);
        QCOMPARE(changes, 1);
        // The range includes its upper end, 23, so 24 is the first value refused; the bar throws
        // and keeps the 5 it had.
        QVERIFY_THROWS_EXCEPTION(ProgramError, bar.setValue(24));
        QCOMPARE(bar.value(), int16_t(5));
    }

    void tickSetsDeltasMarksThenDispatches_data() {
        QTest::addColumn<int>("modo");
        // For the modes that play, this equals the mode number, since each step function below
        // stores its own number in called.
        QTest::addColumn<int>("which");  // -1: nothing plays
        QTest::newRow("0 percussion") << 0 << 0;
        QTest::newRow("1 bass") << 1 << 1;
        QTest::newRow("2 chords") << 2 << 2;
        QTest::newRow("3 nothing") << 3 << -1;
        QTest::newRow("4 song") << 4 << 4;
        QTest::newRow("5 nothing") << 5 << -1;
        QTest::newRow("-1 nothing") << -1 << -1;
    }
    void tickSetsDeltasMarksThenDispatches() {
        QFETCH(int, modo);
        QFETCH(int, which);
        Fixture f;
        auto& out = f.output();
        int called = -1;
        auto& clock = f.app->clock;
        // Each of the four functions sends exactly one note, so a tick that dispatches leaves two
        // log entries, the mark and the note, and one that does not leaves the mark alone.
        clock.step(PlayMode::Percussion) = [&] {
            called = 0;
            f.comun().Toca_nota(35, 0, 10, 125);
        };
        clock.step(PlayMode::Bass) = [&] {
            called = 1;
            f.comun().Toca_nota(36, 0, 1, 125);
        };
        clock.step(PlayMode::Chords) = [&] {
            called = 2;
            f.comun().Toca_nota(37, 0, 2, 125);
        };
        clock.step(PlayMode::Song) = [&] {
            called = 4;
            f.comun().Toca_nota(38, 0, 3, 125);
        };
        // The cast lets in numbers with no step function registered, such as 3, 5 and -1, which
        // must pass without a call or an error.
        f.comun().Modo = static_cast<PlayMode>(modo);
        f.comun().Abrir_salida();
        // Drops the entries made by opening, so that log[0] is the first thing the tick itself
        // did.
        out.clearLog();
        clock.MIDIOutput1_Tick();
        // All three deltas are set whatever the mode, even when nothing plays.
        QCOMPARE(f.comun().bass.delta, 120);
        QCOMPARE(f.comun().chords.delta, 120);
        QCOMPARE(f.comun().drums.delta, 120);
        QCOMPARE(called, which);
        QVERIFY(!out.log.empty());
        QCOMPARE(out.log[0].action, action::kStepMark);
        QCOMPARE(out.log.size(), size_t(which < 0 ? 1 : 2));
    }

    void startProtocolOrderAndTicks() {
        Fixture f;
        auto& out = f.output();
        FakeLine line(f.comun());
        line.cell.setValue(1);
        f.app->clock.step(PlayMode::Percussion) = [&] { line.step(); };
        f.comun().Modo = PlayMode::Chords;
        PlayMode modoAtFirstStep = PlayMode::Percussion;
        out.clearLog();
        f.app->clock.startLine(playButtons(line.Inicio, line.Fin), PlayMode::Percussion, [&] {
            modoAtFirstStep = f.comun().Modo;
            line.step();
        });
        std::vector<int16_t> actions;
        for (auto& e : out.log)
            actions.push_back(e.action);
        QCOMPARE(actions, (std::vector<int16_t>{action::kStop, action::kOpen, action::kStepMark,
                                                action::kSendTimed}));
        QCOMPARE(modoAtFirstStep, PlayMode::Chords);  // Modo is set only after the first step
        QCOMPARE(f.comun().Modo, PlayMode::Percussion);
        QVERIFY(!line.Inicio.enabled());
        QVERIFY(line.Fin.enabled());

        // One tick per step length, each on the grid from the first step.
        out.advance(124);
        QCOMPARE(line.steps, 1);
        out.advance(1);
        QCOMPARE(line.steps, 2);
        out.advance(125 * 10);
        QCOMPARE(line.steps, 12);
        auto notes = out.notes();
        for (size_t i = 0; i < notes.size(); ++i)
            QCOMPARE(notes[i].at, 125.0 * double(i));

        f.app->clock.stop(playButtons(line.Inicio, line.Fin));
        QVERIFY(line.Inicio.enabled());
        QVERIFY(!line.Fin.enabled());
        QCOMPARE(f.comun().Modo, PlayMode::Percussion);
        out.advance(1000);
        QCOMPARE(line.steps, 12);  // no ticks once closed
    }

    void errorInAStepEndsThatTickOnly() {
        Fixture f;
        auto& out = f.output();
        FakeLine line(f.comun());
        f.app->clock.step(PlayMode::Percussion) = [&] { line.step(); };
        f.app->clock.startLine(playButtons(line.Inicio, line.Fin), PlayMode::Percussion,
                               [&] { line.step(); });
        line.fail = true;
        out.advance(125);
        QCOMPARE(line.steps, 2);
        line.fail = false;
        out.advance(125);
        QCOMPARE(line.steps, 3);
        QVERIFY(f.dialogs.shown.empty());
    }

    void failedStartShowsTheErrorAndLeavesStopped() {
        Fixture f;
        auto& out = f.output();
        out.failOpenWith = "El dispositivo no responde";
        FakeLine line(f.comun());
        f.comun().Modo = PlayMode::Bass;
        f.app->clock.startLine(playButtons(line.Inicio, line.Fin), PlayMode::Percussion,
                               [&] { line.step(); });
        QCOMPARE(line.steps, 0);
        QVERIFY(line.Inicio.enabled());
        QVERIFY(!line.Fin.enabled());
        QCOMPARE(f.comun().Modo, PlayMode::Bass);
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0].text, std::string("El dispositivo no responde"));
        QCOMPARE(f.dialogs.shown[0].icon, Icon::Exclamation);
        // The plain protocol hands the failure to its caller instead.
        QVERIFY_THROWS_EXCEPTION(
            ProgramError,
            f.app->clock.start(playButtons(line.Inicio, line.Fin), PlayMode::Percussion, [] {}));
    }

    // A first step that fails leaves nothing playing: the previous mode does not come back
    // behind buttons that show the line stopped.
    void failedFirstStepLeavesNothingPlaying() {
        Fixture f;
        auto& out = f.output();
        FakeLine line(f.comun());
        int oldSteps = 0;
        f.app->clock.step(PlayMode::Percussion) = [&] { ++oldSteps; };
        f.comun().Modo = PlayMode::Percussion;
        line.fail = true;
        f.app->clock.startLine(playButtons(line.Inicio, line.Fin), PlayMode::Bass,
                               [&] { line.step(); });
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(out.openState(), int16_t(0));
        out.advance(1000);
        QCOMPARE(oldSteps, 0);
        QVERIFY(line.Inicio.enabled());
        QCOMPARE(f.comun().Modo, PlayMode::Percussion);
    }

    void errorEvent_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0 ignored") << 0 << false;
        QTest::newRow("8 ignored") << 8 << false;
        QTest::newRow("1 shown") << 1 << true;
        QTest::newRow("9 shown") << 9 << true;
    }
    void errorEvent() {
        QFETCH(int, code);
        QFETCH(bool, shown);
        Fixture f;
        f.output().raiseError(int16_t(code), "Se perdio el dispositivo");
        QCOMPARE(f.dialogs.shown.size(), size_t(shown ? 1 : 0));
        if (shown)
            QCOMPARE(f.dialogs.shown[0], (MessageBox{"Se perdio el dispositivo", Buttons::Ok,
                                                     Icon::None, kProgramTitle}));
    }

    void noBoxOpensInsideATick() {
        Fixture f;
        auto& out = f.output();
        // A value that no correct run gives, so the test also fails if the step is never called.
        size_t shownDuringTick = 99;
        f.app->clock.step(PlayMode::Percussion) = [&] {
            out.raiseError(3, "Sin salida de audio");
            shownDuringTick = f.dialogs.shown.size();
        };
        f.comun().Abrir_salida();
        f.app->clock.MIDIOutput1_Tick();
        // The box is held back while the step runs and shown once the tick has ended, neither lost
        // nor opened in the middle.
        QCOMPARE(shownDuringTick, size_t(0));
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
    }

    void noTickRunsInsideAnother() {
        Fixture f;
        f.output();
        int depth = 0, maxDepth = 0, runs = 0;
        f.app->clock.step(PlayMode::Percussion) = [&] {
            ++depth;
            ++runs;
            maxDepth = std::max(maxDepth, depth);
            // The guard lets the first run alone ask for another tick; without it every run would
            // ask for one more and the test would not end.
            if (runs == 1) f.app->clock.MIDIOutput1_Tick();
            --depth;
        };
        f.comun().Abrir_salida();
        f.app->clock.MIDIOutput1_Tick();
        // Two runs at depth one mean the inner tick was put off until the outer one ended:
        // dropping it would give one run, nesting it a depth of two.
        QCOMPARE(runs, 2);
        QCOMPARE(maxDepth, 1);
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStepClock)
#include "test_step_clock.moc"
