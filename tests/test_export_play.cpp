// The exports play a session over models of their own, built from the session with no
// window: those models must be the ones opening the same session in the program leaves,
// field by field, or an export would play something else than the program.
#include <QDir>
#include <QTest>
#include <stdexcept>

#include "app/export_play.h"
#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

Q_DECLARE_METATYPE(tamborel::SessionData)

namespace {

SessionData example() {
    return readSessionFile(
        QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") + "/../../data/ejemplo.tamborel")
            .toStdString());
}

void compareLine(const LineModel& made, const LineModel& opened) {
    QCOMPARE(made.step, opened.step);
    QCOMPARE(made.delta, opened.delta);
    QCOMPARE(made.heldDelta, opened.heldDelta);
    QCOMPARE(made.sounding, opened.sounding);
    QCOMPARE(made.channel, opened.channel);
    QCOMPARE(made.program, opened.program);
    QCOMPARE(made.asked, opened.asked);
    QCOMPARE(made.pattern, opened.pattern);
    QCOMPARE(made.programBox, opened.programBox);
    QCOMPARE(made.tempo, opened.tempo);
    QCOMPARE(made.swing, opened.swing);
    QCOMPARE(made.silenced, opened.silenced);
}

void comparePitched(const PitchedLineModel& made, const PitchedLineModel& opened) {
    compareLine(made, opened);
    QCOMPARE(made.octaveBox, opened.octaveBox);
    QCOMPARE(made.channelBox, opened.channelBox);
}

}  // namespace

class TestExportPlay : public QObject {
    Q_OBJECT
  private slots:
    void modelsAsOpened_data() {
        QTest::addColumn<SessionData>("session");
        const SessionData base = example();
        QTest::newRow("the example") << base;
        SessionData programs = base;
        programs.bass.program = "33 Fingered Bass";
        programs.chords.program = "sin numero";
        programs.drums.program = "0";
        QTest::newRow("programs with a name, with none, the first one") << programs;
        SessionData unchanged = base;
        unchanged.bass.program = "0";
        unchanged.chords.program = "0";
        unchanged.drums.program = "25";
        QTest::newRow("programs the windows start with") << unchanged;
        // A type in a box is the shown pattern's type; anything else leaves the step
        // unreadable and the pattern as it was.
        SessionData types = base;
        types.chords.pattern = 3;
        types.chords.chordTexts[0] = "3";
        types.chords.chordTexts[1] = "2.5";
        types.chords.chordTexts[2] = "acorde";
        types.chords.chordTexts[3] = "300";
        types.chords.chordTexts[4] = "";
        types.chords.chordTexts[5] = "-1";
        types.chords.chordTexts[6] = "255";
        QTest::newRow("chord-type boxes") << types;
        SessionData patterns = base;
        patterns.bass.pattern = 16;
        patterns.drums.pattern = 2;
        patterns.bass.octave = "x";
        patterns.chords.channel = "17";
        QTest::newRow("other patterns, boxes that hold no channel or octave") << patterns;
        SessionData quiet = base;
        quiet.desk.mute[0] = true;
        quiet.desk.solo[2] = true;
        quiet.drums.mutedRows[3] = true;
        QTest::newRow("mute, solo and a muted drum row") << quiet;
        SessionData times = base;
        times.desk.tempo = 97;
        times.desk.swing = 50;
        times.bass.tempo = 200;
        times.bass.swing = 75;
        times.chords.tempo = 1;
        times.drums.swing = 10;
        QTest::newRow("tempos and swings") << times;
        SessionData varied = base;
        varied.bass.bank[1].Pasos = 7;
        varied.chords.bank[1].Tresillo = true;
        varied.drums.bank[1].Var[3].Repeticiones[5] = 2;
        varied.seed = 977;
        QTest::newRow("a pattern's length, triplets and repeats, a seed") << varied;
    }
    void modelsAsOpened() {
        QFETCH(SessionData, session);
        Fixture f;
        f.app->mdi().Load();
        f.output();
        applySession(*f.app, session);
        const Comun& opened = f.comun();

        // Nothing is played: the output is never made.
        Comun made([]() -> MIDIOutput& { throw std::logic_error("no output"); });
        DeskModel desk;
        loadSessionModels(session, made, desk);
        const BassModel& bass = made.bass;
        const ChordModel& chords = made.chords;
        const DrumModel& drums = made.drums;
        QCOMPARE(made.semilla, opened.semilla);

        compareLine(drums, opened.drums);
        QCOMPARE(drums.bank, opened.drums.bank);
        QCOMPARE(drums.mutedRows, opened.drums.mutedRows);
        comparePitched(bass, opened.bass);
        QCOMPARE(bass.bank, opened.bass.bank);
        QCOMPARE(bass.last, opened.bass.last);
        comparePitched(chords, opened.chords);
        QCOMPARE(chords.bank, opened.chords.bank);
        QCOMPARE(chords.last, opened.chords.last);
        QCOMPARE(chords.typeUnreadable, opened.chords.typeUnreadable);
        QCOMPARE(chords.typeBoxes, opened.chords.typeBoxes);
        QVERIFY(desk == f.app->mesa().model());
    }
};

QTEST_MAIN(TestExportPlay)
#include "test_export_play.moc"
