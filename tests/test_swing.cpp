// Swing: the off-beat sixteenths of a bar come late by their share of half a step, on the
// output's own grid; the grid, and so every tick and every other step, stays straight.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "fixture.h"
#include "midi_readback.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

enum class Who { Perc, Bajo, Acordes, Cancion };

struct Playing : Fixture {
    std::vector<double> ticks;
    explicit Playing(const std::string& dir = ".") : Fixture(dir) {
        app->mdi().Load();
        output().Tick.connect([this] { ticks.push_back(out->now()); });
        for (auto& list : app->mesa().List1)
            for (int r = 0; r < 2; ++r)
                list.addItem("1");
        app->mesa().Desde.setText("0");
        app->mesa().Hasta.setText("1");
    }
    SwingControls& swing(Who w) {
        switch (w) {
            case Who::Perc:
                return app->percusion().swing;
            case Who::Bajo:
                return app->bajo1().swing;
            case Who::Acordes:
                return app->bajo2().swing;
            case Who::Cancion:
                break;
        }
        return app->mesa().swing;
    }
    ScrollControl& tempo(Who w) {
        switch (w) {
            case Who::Perc:
                return app->percusion().tempo.HScroll2;
            case Who::Bajo:
                return app->bajo1().tempo.HScroll2;
            case Who::Acordes:
                return app->bajo2().tempo.HScroll2;
            case Who::Cancion:
                break;
        }
        return app->mesa().tempo.HScroll2;
    }
    ButtonControl& inicio(Who w) {
        switch (w) {
            case Who::Perc:
                return app->percusion().Inicio;
            case Who::Bajo:
                return app->bajo1().Inicio;
            case Who::Acordes:
                return app->bajo2().Inicio;
            case Who::Cancion:
                break;
        }
        return app->mesa().Inicio;
    }
    // The times of the timed messages handed over from `first` on, one per step mark: the
    // time of the first message after each mark.
    std::vector<double> stepTimes(size_t first = 0) const {
        std::vector<double> times;
        bool marked = false;
        for (size_t i = first; i < out->log.size(); ++i) {
            const auto& e = out->log[i];
            if (e.action == action::kStepMark) marked = true;
            if (e.action == action::kSendTimed && marked) {
                times.push_back(e.at);
                marked = false;
            }
        }
        return times;
    }
};

}  // namespace

class TestSwing : public QObject {
    Q_OBJECT
  private slots:
    void offBeatsComeLate_data() {
        QTest::addColumn<int>("who");
        QTest::addColumn<int>("swing");
        QTest::addColumn<int>("other");  // the swing of the windows that do not play
        QTest::addColumn<bool>("eighths");
        QTest::addColumn<int>("tempo");
        QTest::newRow("percusion, recta") << int(Who::Perc) << 0 << 60 << false << 120;
        QTest::newRow("percusion, 50 %") << int(Who::Perc) << 50 << 0 << false << 120;
        QTest::newRow("percusion, 75 %") << int(Who::Perc) << 75 << 0 << false << 120;
        QTest::newRow("bajo, 33 %") << int(Who::Bajo) << 33 << 75 << false << 120;
        QTest::newRow("acordes, 75 %") << int(Who::Acordes) << 75 << 10 << false << 120;
        QTest::newRow("bajo, 50 %, tempo 128") << int(Who::Bajo) << 50 << 0 << false << 128;
        // The song swings as the desk says, whatever the lines say.
        QTest::newRow("cancion, 50 %") << int(Who::Cancion) << 50 << 75 << false << 120;
        QTest::newRow("cancion, recta") << int(Who::Cancion) << 0 << 75 << false << 120;
        // On the eighths only the off-beat eighths come late, by the same share; the other
        // windows swing the other way, which changes nothing.
        QTest::newRow("percusion, corcheas 50 %") << int(Who::Perc) << 50 << 40 << true << 120;
        QTest::newRow("percusion, corcheas 75 %, tempo 128")
            << int(Who::Perc) << 75 << 40 << true << 128;
        QTest::newRow("bajo, corcheas 33 %, tempo 128") << int(Who::Bajo) << 33 << 0 << true << 128;
        QTest::newRow("acordes, corcheas 75 %") << int(Who::Acordes) << 75 << 20 << true << 120;
        QTest::newRow("cancion, corcheas 50 %") << int(Who::Cancion) << 50 << 75 << true << 120;
        QTest::newRow("cancion, corcheas 60 %, tempo 128")
            << int(Who::Cancion) << 60 << 75 << true << 128;
        QTest::newRow("cancion, corcheas sin swing") << int(Who::Cancion) << 0 << 75 << true << 128;
    }
    // A step lasts a sixteenth of the tempo (125 ms at 120, 117.1875 ms at 128): step k lies
    // at k steps, later by the swing's share of half a step when it is an off-beat (k odd,
    // or, on the eighths, k = 2, 6, 10 or 14 of its bar). Every tick stays on the straight
    // grid.
    void offBeatsComeLate() {
        QFETCH(int, who);
        QFETCH(int, swing);
        QFETCH(int, other);
        QFETCH(bool, eighths);
        QFETCH(int, tempo);
        Playing f;
        auto w = static_cast<Who>(who);
        f.tempo(w).setValue(static_cast<int16_t>(tempo));
        f.swing(w).Swing.setValue(static_cast<int16_t>(swing));
        f.swing(w).Corcheas.setValue(eighths ? 1 : 0);
        for (Who o : {Who::Perc, Who::Bajo, Who::Acordes, Who::Cancion})
            if (o != w) {
                f.swing(o).Swing.setValue(static_cast<int16_t>(other));
                f.swing(o).Corcheas.setValue(eighths ? 0 : 1);
            }
        QCOMPARE(f.swing(w).TextSwing.text(), std::to_string(swing) + " %");
        f.inicio(w).click();
        for (int k = 1; k < 20; ++k)
            QVERIFY(f.out->nextTick());
        auto times = f.stepTimes();
        QCOMPARE(times.size(), size_t{20});
        const double step = 15000.0 / tempo;
        const double start = times[0];
        for (size_t k = 0; k < times.size(); ++k) {
            const bool offBeat = eighths ? k % 4 == 2 : k % 2 == 1;
            const double late = offBeat ? swing / 100.0 * step / 2 : 0;
            QCOMPARE(times[k] - start, step * static_cast<double>(k) + late);
        }
        QCOMPARE(f.ticks.size(), size_t{19});
        QCOMPARE(f.ticks[0] - start, step);
        for (size_t k = 1; k < f.ticks.size(); ++k)
            QCOMPARE(f.ticks[k] - f.ticks[k - 1], step);
    }

    // The swing follows the step of the bar, not the count of the start: a line started
    // again goes on with the step after the last one, which may be an off-beat.
    void aRestartGoesOnWithTheBarsSteps() {
        Playing f;
        Percusion& p = f.app->percusion();
        p.swing.Swing.setValue(50);
        p.Inicio.click();   // step 0
        f.out->nextTick();  // step 1
        f.out->nextTick();  // step 2
        p.Fin.click();
        size_t from = f.out->log.size();
        f.out->advance(1000);
        p.Inicio.click();   // step 3, an off-beat
        f.out->nextTick();  // step 4
        f.out->nextTick();  // step 5
        auto times = f.stepTimes(from);
        QCOMPARE(times.size(), size_t{3});
        const double base = times[0] - 31.25;
        QCOMPARE(times[1] - base, 125.0);
        QCOMPARE(times[2] - base, 250.0 + 31.25);
    }

    // A change of swing while playing is heard from the next step.
    void aChangeCountsFromTheNextStep() {
        Playing f;
        Bajo1& b = f.app->bajo1();
        b.Inicio.click();
        f.out->nextTick();  // step 1, straight
        b.swing.Swing.setValue(40);
        f.out->nextTick();  // step 2
        f.out->nextTick();  // step 3, late by 25 ms
        auto times = f.stepTimes();
        QCOMPARE(times[1] - times[0], 125.0);
        QCOMPARE(times[3] - times[0], 375.0 + 25.0);
    }

    void recordedFileCarriesTheSwungTimes_data() {
        QTest::addColumn<int>("swing");
        QTest::addColumn<int>("late");  // ticks of an off-beat after its place
        QTest::addColumn<bool>("eighths");
        QTest::addColumn<int>("tempo");
        QTest::newRow("recta") << 0 << 0 << false << 120;
        QTest::newRow("50 %") << 50 << 30 << false << 120;
        QTest::newRow("75 %") << 75 << 45 << false << 120;
        QTest::newRow("33 %") << 33 << 20 << false << 120;
        QTest::newRow("corcheas 50 %") << 50 << 30 << true << 120;
        QTest::newRow("corcheas 75 %, tempo 128") << 75 << 45 << true << 128;
        QTest::newRow("corcheas 33 %, tempo 128") << 33 << 20 << true << 128;
    }
    // The song recorded with the desk's swing, read back with midicsv: step k of every
    // track at tick 1 + 120 k, whatever the tempo, later by the swing's share of 60 ticks
    // when k is an off-beat (odd, or on the eighths 2, 6, 10 or 14).
    void recordedFileCarriesTheSwungTimes() {
        QFETCH(int, swing);
        QFETCH(int, late);
        QFETCH(bool, eighths);
        QFETCH(int, tempo);
        QTemporaryDir dir;
        Playing f(dir.path().toStdString());
        Mesa& m = f.app->mesa();
        Percusion& p = f.app->percusion();
        for (int k = 0; k < 16; ++k)
            p.Inst(1)[static_cast<size_t>(k)].setValue(1);
        m.Hasta.setText("0");
        m.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
        m.swing.Swing.setValue(static_cast<int16_t>(swing));
        m.swing.Corcheas.setValue(eighths ? 1 : 0);
        // The lines' own swing is not the song's.
        p.swing.Corcheas.setValue(eighths ? 0 : 1);
        p.swing.Swing.setValue(60);
        m.Text1.setText("swing");
        m.Option1.setValue(1);
        m.Inicio.click();
        f.out->runTicks(100);
        QVERIFY(m.Inicio.enabled());
        auto csv = readback::midicsv(dir.filePath("swing.mid"));
        QVERIFY2(csv.ok, qPrintable(csv.error));
        for (int track : {2, 3, 4}) {
            std::vector<long long> steps;
            for (const auto& e : csv.ofType(track, "Note_on_c"))
                if (steps.empty() || steps.back() != e.tick) steps.push_back(e.tick);
            QVERIFY2(steps.size() >= 16, qPrintable(QString("track %1").arg(track)));
            for (size_t k = 0; k < 16; ++k) {
                const bool offBeat = eighths ? k % 4 == 2 : k % 2 == 1;
                QCOMPARE(steps[k], 1 + 120LL * static_cast<long long>(k) + (offBeat ? late : 0));
            }
        }
        // The file's tempo is the desk's.
        const auto tempos = csv.ofType(1, "Tempo");
        QVERIFY(!tempos.empty());
        QCOMPARE(tempos.front().args[0].toLongLong(), 60000000LL / tempo);
        // The drums' kick sounds on every step.
        int kicks = 0;
        for (const auto& e : csv.ofType(4, "Note_on_c"))
            kicks += e.args[1] == "35" && e.args[2] == "127";
        QCOMPARE(kicks, 16);
    }

    // Sessions keep each window's swing under an optional key: written only when there is
    // swing, and a file without it opens straight.
    void sessionsKeepTheSwing() {
        QTemporaryDir dir;
        Playing f;
        const QString path = dir.filePath("s.tamborel");
        QVERIFY(saveSession(*f.app, path.toStdString()));
        QFile plain(path);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray straight = plain.readAll();
        plain.close();
        QVERIFY(!straight.contains("\"swing\""));
        QVERIFY(!straight.contains("\"corcheas\""));

        const std::array<int, 4> values{10, 25, 50, 75};
        const std::array<Who, 4> order{Who::Perc, Who::Bajo, Who::Acordes, Who::Cancion};
        for (size_t i = 0; i < order.size(); ++i)
            f.swing(order[i]).Swing.setValue(static_cast<int16_t>(values[i]));
        f.swing(Who::Acordes).Corcheas.setValue(1);
        f.swing(Who::Cancion).Corcheas.setValue(1);
        QVERIFY(saveSession(*f.app, path.toStdString()));
        QJsonObject saved;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            saved = QJsonDocument::fromJson(file.readAll()).object();
        }
        QCOMPARE(saved["percusion"].toObject()["swing"].toInt(), 10);
        QCOMPARE(saved["mesa"].toObject()["swing"].toInt(), 75);
        QCOMPARE(saved["acordes"].toObject()["corcheas"], QJsonValue(true));
        QCOMPARE(saved["mesa"].toObject()["corcheas"], QJsonValue(true));
        QVERIFY(!saved["percusion"].toObject().contains("corcheas"));
        QVERIFY(!saved["bajos"].toObject().contains("corcheas"));

        Playing g;
        g.app->bajo1().Check1[2].setValue(1);
        QVERIFY(openSession(*g.app, path.toStdString()));
        // What the window could undo belonged to what it held before.
        QVERIFY(!g.app->bajo1().edits.history().canUndo());
        for (size_t i = 0; i < order.size(); ++i) {
            QCOMPARE(int(g.swing(order[i]).Swing.value()), values[i]);
            const bool eighths = order[i] == Who::Acordes || order[i] == Who::Cancion;
            QCOMPARE(g.swing(order[i]).eighths(), eighths);
        }
        QCOMPARE(g.comun().chords.swingEighths, true);
        QCOMPARE(g.app->mesa().model().swingEighths, true);
        // A file of a session without swing puts every window back to straight time.
        QFile again(path);
        QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        again.write(straight);
        again.close();
        QVERIFY(openSession(*g.app, path.toStdString()));
        for (Who w : order) {
            QCOMPARE(int(g.swing(w).Swing.value()), 0);
            QVERIFY(!g.swing(w).eighths());
        }
        // A swing beyond 75 % is no session, and nothing changes.
        g.swing(Who::Bajo).Swing.setValue(20);
        saved["bajos"] = [&] {
            QJsonObject b = saved["bajos"].toObject();
            b["swing"] = 80;
            return b;
        }();
        QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        again.write(QJsonDocument(saved).toJson());
        again.close();
        QVERIFY(!openSession(*g.app, path.toStdString()));
        QCOMPARE(int(g.swing(Who::Bajo).Swing.value()), 20);
        QVERIFY(!g.dialogs.shown.empty());
        QVERIFY(g.dialogs.shown.back().text.find("bajos.swing") != std::string::npos);
        // Nor is a Corcheas box that is not true or false.
        saved["bajos"] = [&] {
            QJsonObject b = saved["bajos"].toObject();
            b["swing"] = 20;
            b["corcheas"] = 1;
            return b;
        }();
        QVERIFY(again.open(QIODevice::WriteOnly | QIODevice::Truncate));
        again.write(QJsonDocument(saved).toJson());
        again.close();
        g.swing(Who::Bajo).Corcheas.setValue(1);
        QVERIFY(!openSession(*g.app, path.toStdString()));
        QVERIFY(g.swing(Who::Bajo).eighths());
        QVERIFY(g.dialogs.shown.back().text.find("bajos.corcheas") != std::string::npos);
        QVERIFY(g.dialogs.shown.back().text.find("true o false") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(TestSwing)
#include "test_swing.moc"
