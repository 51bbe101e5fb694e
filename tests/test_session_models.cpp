#include <QTest>
#include <stdexcept>

#include "engine/comun.h"
#include "io/session_models.h"
#include "model/desk_model.h"
#include "session_sample.h"

using namespace tamborel;

namespace {

// Models with no output behind them: putting a session in plays nothing.
struct Models {
    Comun comun{[]() -> MIDIOutput& { throw std::logic_error("no output"); }};
    DeskModel desk;
};

}  // namespace

// A session put into the models with no window and no application object: what the lines
// then ask the port for, how the chord-type boxes' texts reach the bank, which lines the desk
// lets sound, and what the lines are playing, which a session leaves alone.
class TestSessionModels : public QObject {
    Q_OBJECT
  private slots:
    // A line's program box: the program it begins with is asked for only when the box asked
    // for another one last; one asked for and not heard yet stays asked for.
    void programs_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("heard");
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("pending");
        QTest::newRow("the program the port heard, named otherwise")
            << "5" << true << "5 Bajo" << 5 << -1;
        QTest::newRow("another program") << "5" << true << "7" << 7 << 7;
        QTest::newRow("asked for and not heard yet") << "5" << false << "5" << 5 << 5;
        QTest::newRow("a box that names no program") << "5" << true << "x" << -1 << -1;
        QTest::newRow("a box past the programs") << "5" << true << "128" << -1 << -1;
        QTest::newRow("from no program to one") << "" << true << "0" << 0 << 0;
    }
    void programs() {
        QFETCH(QString, before);
        QFETCH(bool, heard);
        QFETCH(QString, session);
        QFETCH(int, asked);
        QFETCH(int, pending);
        Models m;
        for (LineModel* line : m.comun.lines()) {
            line->programBox = before.toStdString();
            line->programShown(Comun::Programa_del_cuadro(line->programBox));
            if (heard) line->programHeard();
        }
        SessionData d;
        d.drums.program = d.bass.program = d.chords.program = session.toStdString();
        putSession(d, m.comun, m.desk);
        for (LineModel* line : m.comun.lines()) {
            QCOMPARE(line->programBox, session.toStdString());
            QCOMPARE(int{line->asked}, asked);
            QCOMPARE(int{line->program}, pending);
        }
    }

    // A chord-type box holds any text: a type 0 to 255 in it (halves to even) becomes the
    // shown pattern's type at that step, anything else leaves the step unreadable and the
    // record's type as it was; the other patterns keep theirs.
    void chordTypes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<int>("type");
        QTest::newRow("a type") << "3" << false << 3;
        QTest::newRow("a half, to even") << "2.5" << false << 2;
        QTest::newRow("the highest type") << "255" << false << 255;
        QTest::newRow("past the types") << "256" << true << 9;
        QTest::newRow("below the types") << "-1" << true << 9;
        QTest::newRow("no number") << "Maj" << true << 9;
        QTest::newRow("empty") << "" << true << 9;
    }
    void chordTypes() {
        QFETCH(QString, text);
        QFETCH(bool, unreadable);
        QFETCH(int, type);
        SessionData d;
        d.chords.pattern = 4;
        for (auto& p : d.chords.bank)
            p.Acorde.fill(9);
        d.chords.chordTexts.fill("1");
        d.chords.chordTexts[6] = text.toStdString();
        Models m;
        putSession(d, m.comun, m.desk);
        const ChordModel& chords = m.comun.chords;
        QCOMPARE(chords.pattern, int16_t{4});
        QCOMPARE(chords.typeBoxes[6], text.toStdString());
        QCOMPARE(chords.typeUnreadable[6], unreadable);
        QCOMPARE(int{chords.bank[4].Acorde[6]}, type);
        QCOMPARE(int{chords.bank[4].Acorde[5]}, 1);
        QVERIFY(!chords.typeUnreadable[5]);
        QCOMPARE(int{chords.bank[3].Acorde[6]}, 9);
        QCOMPARE(int{chords.bank[0].Acorde[6]}, 9);
    }

    // The desk's Mudo and Solo boxes silence the lines (bass, chords, percussion in the
    // desk's order); the lines' own state of playing is left as it was.
    void silencedAndPlaying_data() {
        QTest::addColumn<int>("mute");
        QTest::addColumn<int>("solo");
        QTest::addColumn<int>("silenced");
        // Bit k for the desk's line k; the result by line as well.
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("bass muted") << 1 << 0 << 1;
        QTest::newRow("percussion alone") << 0 << 4 << 3;
    }
    void silencedAndPlaying() {
        QFETCH(int, mute);
        QFETCH(int, solo);
        QFETCH(int, silenced);
        SessionData d;
        for (size_t k = 0; k < 3; ++k) {
            d.desk.mute[k] = (mute >> k) & 1;
            d.desk.solo[k] = (solo >> k) & 1;
        }
        d.desk.tempo = 97;
        d.bass.tempo = 200;
        d.seed = 41;
        Models m;
        m.comun.bass.step = 7;
        m.comun.bass.last = 43;
        m.comun.bass.sounding = true;
        m.comun.chords.channel = 3;
        putSession(d, m.comun, m.desk);
        QVERIFY(m.desk == d.desk);
        QCOMPARE(m.comun.semilla, 41u);
        QCOMPARE(m.comun.bass.tempo, int16_t{200});
        const LineModel* lines[] = {&m.comun.bass, &m.comun.chords, &m.comun.drums};
        for (int k = 0; k < 3; ++k)
            QCOMPARE(lines[k]->silenced, bool((silenced >> k) & 1));
        QCOMPARE(m.comun.bass.step, int16_t{7});
        QCOMPARE(m.comun.bass.last, int16_t{43});
        QVERIFY(m.comun.bass.sounding);
        QCOMPARE(m.comun.chords.channel, int16_t{3});
    }

    // What a session puts into the lines' models, reading them gives back, every value of
    // every line: a line's entry that forgot one would save something else than it opened.
    void readBack() {
        SessionData d = sampleSession();
        d.drums.swing = 30;
        d.drums.swingEighths = true;
        d.drums.mutedRows[2] = true;
        d.bass.swing = 12;
        d.bass.swingEighths = true;
        d.chords.swing = 75;
        d.chords.swingEighths = true;
        Models m;
        putSession(d, m.comun, m.desk);
        SessionData back;
        captureLines(m.comun, back);
        QVERIFY(back.drums == d.drums);
        QVERIFY(back.bass == d.bass);
        QVERIFY(back.chords == d.chords);
    }

    // A line that shows no pattern yet (before start-up) is read as showing pattern 1, the
    // one it shows once opened.
    void noPatternShown() {
        Models m;
        m.comun.chords.pattern = 0;
        m.comun.bass.pattern = 5;
        SessionData back;
        captureLines(m.comun, back);
        QCOMPARE(back.chords.pattern, 1);
        QCOMPARE(back.drums.pattern, 1);
        QCOMPARE(back.bass.pattern, 5);
    }
};

QTEST_APPLESS_MAIN(TestSessionModels)
#include "test_session_models.moc"
