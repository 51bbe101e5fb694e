#include <QTest>
#include <set>

#include "fixture.h"
#include "model/errors.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/percussion/percusion.h"

using namespace tamborel;

namespace {

// Random numbers from a fixed list that also write down, in order, every re-seed ('S') and
// every draw ('D'), so a test sees where each generator re-seeds.
struct TraceRandom : Random {
    // Until `set()` is called every draw gives 0.0, so a test that ignores randomness still gets
    // repeatable results.
    std::vector<double> values{0.0};
    size_t pos = 0;
    std::string trace;
    void reseedFromClock() override { trace += 'S'; }
    // The list starts again at its end, so a single value serves any number of draws. It must
    // never be empty, because the position is taken modulo its size.
    double next() override {
        trace += 'D';
        double v = values[pos % values.size()];
        ++pos;
        return v;
    }
    // Also rewinds and empties the trace, so a call just before a click makes the trace show that
    // click alone.
    void set(std::vector<double> v) {
        values = std::move(v);
        pos = 0;
        trace.clear();
    }
};

// The bass window of a fresh application as it stands after start-up: loaded, pattern 1
// current, the recording output made.
struct Bass {
    // The services are declared before `app` and so are destroyed after it. Moving them below
    // would let the application outlive the objects it works with.
    RecordingDialogs dialogs;
    TraceRandom random;
    RecordingFileOpener opener;
    // Borrowed pointer to the output that the application owns. It is null until the factory in
    // the constructor has run and is valid only while `app` lives.
    RecordingOutput* out = nullptr;
    std::unique_ptr<App> app;

    // The factory lambda keeps `this` and writes `out` through it, so a fixture has to stay at the
    // address where it was built.
    Bass() {
        app = std::make_unique<App>(AppServices{dialogs,
                                                random,
                                                opener,
                                                [this] {
                                                    auto o = std::make_unique<RecordingOutput>();
                                                    out = o.get();
                                                    return o;
                                                },
                                                ".",
                                                {}});
        // The window is shown before a pattern is named. Without the "1" in Patron, moving a bar
        // or ticking a box raises `ProgramError`, as a test below shows.
        b().Show();
        b().Patron.setText("1");
        // Asking for the devices makes the output exist before the log is cleared. After this, a
        // test's log starts empty and `out` can be used.
        app->devices();
        out->clearLog();
    }
    Bajo1& b() { return app->bajo1(); }
    Comun& c() { return app->comun; }
    // The index is the pattern number as shown in Patron, not the button index. Button 6 selects
    // pattern 7, which is `bank(7)`.
    Patron_bajo1& bank(int n) { return c().bass.bank[static_cast<size_t>(n)]; }
    std::vector<int> pitches() {
        std::vector<int> v;
        for (auto& bar : b().VScroll1)
            v.push_back(bar.value());
        return v;
    }
    std::vector<int> mutes() {
        std::vector<int> v;
        for (auto& box : b().Check1)
            v.push_back(box.value());
        return v;
    }
    std::vector<int> accents() {
        std::vector<int> v;
        for (auto& box : b().Check2)
            v.push_back(box.value());
        return v;
    }
    // Goes through the bars rather than the bank, so the window's change handling runs and the
    // current pattern is stored too. `p` needs at least 16 entries.
    void setPitches(const std::vector<int>& p) {
        for (size_t i = 0; i < 16; ++i)
            b().VScroll1[i].setValue(int16_t(p[i]));
    }
    // What the controls show, as a record.
    Patron_bajo1 shown() {
        // Built only from the controls. Comparing it with `bank(n)` therefore checks that the
        // screen and the stored pattern agree.
        Patron_bajo1 r;
        for (size_t i = 0; i < 16; ++i) {
            r.Nota[i] = uint8_t(b().VScroll1[i].value());
            r.Mudo[i] = uint8_t(b().Check1[i].value());
            r.Acento[i] = uint8_t(b().Check2[i].value());
        }
        return r;
    }
    // The notes handed over, as (note, velocity, channel, time).
    std::vector<std::array<int, 4>> notes() {
        std::vector<std::array<int, 4>> v;
        // A note-on status is 0x90 plus the channel counted from 0, so subtracting 143 gives the
        // channel as the user sees it: 144 gives 1 and 159 gives 16. Velocity 0 marks the end of a
        // note.
        for (auto& e : out->notes())
            v.push_back({e.message.data1, e.message.data2, e.message.status - 143, int(e.time)});
        return v;
    }
    std::vector<int> lamps() {
        std::vector<int> v;
        // Gives 1 for a red lamp and 0 for any other colour, so the result can be compared with
        // `lit()`.
        for (auto& l : b().Shape1)
            v.push_back(l.fillColor() == ShapeControl::kRed ? 1 : 0);
        return v;
    }
};

using Notes = std::vector<std::array<int, 4>>;
using Ints = std::vector<int>;

// Sixteen zeros with a single 1 at `step`, which must be 0 to 15. It serves for lamps, mutes and
// accents alike.
std::vector<int> lit(int step) {
    std::vector<int> v(16, 0);
    v[static_cast<size_t>(step)] = 1;
    return v;
}

// A draw of k that gives exactly i.
double drawing(int i, int k) {
    // Aims at the middle of the i-th of k equal parts, so rounding cannot push the result into a
    // neighbour. `drawing(4, 6)` is 0.75, and 6 x 0.75 = 4.5, which cuts down to 4.
    return (i + 0.5) / k;
}

}  // namespace

// Lets `QTest::addColumn` and `QFETCH` carry a vector of ints. It has to stand at global scope and
// before the first test that uses such a column.
Q_DECLARE_METATYPE(std::vector<int>)

class TestBass : public QObject {
    Q_OBJECT
  private slots:
    // ---- The step editor --------------------------------------------------------------

    void noteNames_data() {
        QTest::addColumn<int>("pitch");
        QTest::addColumn<QString>("name");
        const char* names[] = {"C", "C#", "D", "Eb#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
        // The range of 24 pitches covers two octaves, and the name repeats after 12: pitches 1 and
        // 13 both read "C#".
        for (int v = 0; v < 24; ++v)
            QTest::addRow("%d", v) << v << QString(names[v % 12]);
    }
    void noteNames() {
        QFETCH(int, pitch);
        QFETCH(QString, name);
        Bass t;
        auto& bar = t.b().VScroll1[6];
        // An untouched step reads "C1". The plain name appears only once its bar has moved.
        QCOMPARE(t.b().Text1[6].text(), std::string("C1"));
        // For pitch 0 this matters most: the bar already stands at 0, so it goes to 23 and back
        // before "C" can replace "C1".
        bar.setValue(pitch == 23 ? 22 : 23);  // make sure the value really changes
        bar.setValue(int16_t(pitch));
        QCOMPARE(QString::fromStdString(t.b().Text1[6].text()), name);
        QCOMPARE(int(t.bank(1).Nota[6]), pitch);
        // The neighbouring step still has its starting text, so a move of bar 6 wrote to its own
        // name only.
        QCOMPARE(t.b().Text1[5].text(), std::string("C1"));
    }

    void pitchBarRunsDownwardFrom0To23() {
        Bass t;
        for (auto& bar : t.b().VScroll1) {
            QCOMPARE(bar.min(), int16_t(0));
            QCOMPARE(bar.max(), int16_t(23));
            QCOMPARE(bar.value(), int16_t(0));
            // A value past the end is refused with an error and is not cut back to 23.
            QVERIFY_THROWS_EXCEPTION(ProgramError, bar.setValue(24));
        }
    }

    void loadShowsTheDefaults() {
        Bass t;
        auto& b = t.b();
        QCOMPARE(b.Combo1.text(), std::string("1"));
        QCOMPARE(b.Combo2.text(), std::string("0"));
        QCOMPARE(b.Combo3.text(), std::string("1"));
        QCOMPARE(b.Combo1.items().front(), std::string("0"));
        QCOMPARE(b.Combo1.items().back(), std::string("10"));
        QCOMPARE(b.Combo3.count(), 16);
        QCOMPARE(b.Combo3.listIndex(), 0);
        // Loading lights lamp 0 although nothing plays. The playback tests below have to count
        // this lamp in.
        QCOMPARE(t.lamps(), lit(0));
        QVERIFY(b.Inicio.enabled());
        QVERIFY(!b.Fin.enabled());
        QCOMPARE(b.form.caption(), std::string("Linea de Bajos uno"));
        std::vector<std::string> captions;
        // The order matters beyond the captions: later tests reach CommandN as entry N - 2 of this
        // list, so "R" is Command2 and "Funky2" is Command12.
        for (auto* g : b.generators())
            captions.push_back(g->caption());
        QCOMPARE(captions,
                 (std::vector<std::string>{"R", "<", ">", "CM", "Cm", "Iolian", "Natural m",
                                           "Harmonic m", "Melodic m", "Funky1", "Funky2"}));
    }

    void switchingToAnUntouchedPatternKeepsC1() {
        Bass t;
        t.b().Command1[4].click();
        QCOMPARE(t.b().Patron.text(), std::string("5"));
        QCOMPARE(t.shown(), Patron_bajo1{});
        // Both patterns hold pitch 0 throughout, so no bar changes its value on the switch and the
        // starting text stays.
        for (auto& name : t.b().Text1)
            QCOMPARE(name.text(), std::string("C1"));
    }

    void editsGoIntoTheCurrentPatternOnly() {
        Bass t;
        auto& b = t.b();
        b.Command1_Click(2);  // pattern 3
        b.VScroll1[2].setValue(7);
        b.Check1[4].setValue(1);
        b.Check2[9].setValue(1);
        // The snapshot is taken from the controls and then compared with the bank, so each edit
        // must already be stored before any switch happens.
        Patron_bajo1 three = t.shown();
        QCOMPARE(t.bank(3), three);

        b.Command1_Click(4);  // pattern 5: empty, and pattern 3 untouched by leaving it
        QCOMPARE(b.Patron.text(), std::string("5"));
        QCOMPARE(t.shown(), Patron_bajo1{});
        QCOMPARE(t.bank(5), Patron_bajo1{});
        QCOMPARE(t.bank(3), three);
        // Here the text is "C" and not "C1", because bar 2 really moved, from 7 to 0.
        QCOMPARE(b.Text1[2].text(), std::string("C"));

        b.VScroll1[2].setValue(11);
        b.Check2[0].setValue(1);
        // Pattern 5 gets a different pitch at the same step 2 as pattern 3. If the two shared a
        // record, one of the later comparisons would fail.
        Patron_bajo1 five = t.shown();

        b.Command1_Click(2);  // back to 3
        QCOMPARE(t.shown(), three);
        QCOMPARE(b.Text1[2].text(), std::string("G"));
        QCOMPARE(t.bank(3), three);
        QCOMPARE(t.bank(5), five);
        // These are all the patterns except 3 and 5, and they must still equal a default record.
        for (int n : {1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
            QCOMPARE(t.bank(n), Patron_bajo1{});
    }

    void switchChangesNoSettingAndSendsNothing() {
        Bass t;
        auto& b = t.b();
        // The list needs at least seven lines before entry 6 can be picked.
        for (int i = 0; i < 8; ++i)
            b.Combo2.addItem(std::to_string(i) + " Programa");
        b.Combo2.setListIndex(6);
        b.Combo1.setListIndex(4);
        b.Combo3.setListIndex(9);
        b.tempo.HScroll2.setValue(90);
        // Written straight into the bank while pattern 1 is shown, so the controls can only learn
        // of it through the switch.
        t.bank(7).Nota[0] = 5;
        t.bank(7).Mudo[3] = 1;
        t.c().bass.step = 9;
        // Picking a program sends a message at once, so the log is emptied after the settings and
        // before the switch.
        t.out->clearLog();

        b.Command1_Click(6);
        QCOMPARE(b.VScroll1[0].value(), int16_t(5));
        QCOMPARE(b.Check1[3].value(), int16_t(1));
        QCOMPARE(b.Combo1.text(), std::string("4"));
        QCOMPARE(b.Combo2.text(), std::string("6 Programa"));
        QCOMPARE(b.Combo2.listIndex(), 6);
        QCOMPARE(b.Combo3.text(), std::string("10"));
        QCOMPARE(b.tempo.Text3.text(), std::string("90"));
        QCOMPARE(t.c().bass.step, int16_t(9));
        // The step counter was set to 9 by hand and the lamps still show step 0: a switch neither
        // moves the playing position nor redraws the lamps.
        QCOMPARE(t.lamps(), lit(0));
        QVERIFY(t.out->log.empty());
    }

    void patternIndexOutsideTheButtonsFailsBeforeAnyChange_data() {
        // The buttons have indexes 0 to 15, so these rows are the nearest values outside on either
        // side.
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("16") << 16;
    }
    void patternIndexOutsideTheButtonsFailsBeforeAnyChange() {
        QFETCH(int, index);
        Bass t;
        t.b().Command1_Click(3);
        t.b().VScroll1[0].setValue(9);
        // The error must come before Patron or a bar is touched. Pattern 4 with its pitch 9
        // therefore stays both named and shown.
        QVERIFY_THROWS_EXCEPTION(ProgramError, t.b().Command1_Click(int16_t(index)));
        QCOMPARE(t.b().Patron.text(), std::string("4"));
        QCOMPARE(t.b().VScroll1[0].value(), int16_t(9));
    }

    void anEditWithNoPatternNamedReachesNoRecord() {
        // Before the main window names pattern 1 there is no record to write into.
        RecordingDialogs dialogs;
        SequenceRandom random;
        RecordingFileOpener opener;
        // Built by hand because the `Bass` fixture would name pattern 1. Here Patron is left as
        // the load leaves it.
        App app(AppServices{
            dialogs, random, opener, [] { return std::make_unique<RecordingOutput>(); }, ".", {}});
        app.bajo1().Show();
        QVERIFY_THROWS_EXCEPTION(ProgramError, app.bajo1().VScroll1[0].setValue(4));
        QVERIFY_THROWS_EXCEPTION(ProgramError, app.bajo1().Check1[0].setValue(1));
        // The failed edits must not land anywhere, so the whole bank is checked and not just
        // pattern 1.
        for (auto& rec : app.comun.bass.bank)
            QCOMPARE(rec, Patron_bajo1{});
    }

    void pickingAProgramSendsItsPositionAtOnce_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("status");  // -1: nothing sent
        QTest::addColumn<int>("program");
        // A program change has status 0xC0 plus the channel counted from 0, so channel 3 gives
        // 0xC2. The program is the line's position from 0, so the fifth line sends 4.
        QTest::newRow("fifth line, channel 3") << 4 << "3" << 0xC2 << 4;
        QTest::newRow("first line, channel 16") << 0 << "16" << 0xCF << 0;
        QTest::newRow("line 128, channel 1") << 127 << "1" << 0xC0 << 127;
        // Program numbers end at 127. The line at position 128 can still be picked but sends
        // nothing.
        QTest::newRow("line 129 names no program") << 128 << "1" << -1 << 0;
    }
    void pickingAProgramSendsItsPositionAtOnce() {
        QFETCH(int, line);
        QFETCH(QString, channel);
        QFETCH(int, status);
        QFETCH(int, program);
        Bass t;
        auto& b = t.b();
        // Numbers at the start of the lines that differ from their positions, to show that
        // the position is what is sent.
        for (int i = 0; i < 140; ++i)
            b.Combo2.addItem(std::to_string(i + 1) + " Sonido");
        // The channel is set before the program is picked, because the message goes out at the
        // pick and takes the channel from this box.
        b.Combo3.setText(channel.toStdString());
        QCOMPARE(b.Combo3.text(), channel.toStdString());
        t.out->clearLog();
        b.Combo2.setListIndex(line);  // no line plays and the output is closed
        auto sent = t.out->messages();
        if (status < 0) {
            QVERIFY(sent.empty());
            return;
        }
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].action, action::kSendNow);
        QCOMPARE(int(sent[0].message.status), status);
        QCOMPARE(int(sent[0].message.data1), program);
        // The visible text starts with `line + 1` while the message carried `line`, which shows
        // that the number in the text was not used.
        QCOMPARE(b.Combo2.text(), std::to_string(line + 1) + " Sonido");
    }

    void rowGestures_data() {
        QTest::addColumn<bool>("accentRow");
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("clears");
        for (bool accentRow : {false, true}) {
            const char* row = accentRow ? "Acento" : "Mudo";
            // Button codes add up: 1 is left, 2 is right and 4 is middle. Only a code of exactly 2
            // clears the row, so 3, with right and left held together, leaves it alone.
            QTest::addRow("%s right press", row) << accentRow << false << 2 << true;
            QTest::addRow("%s right move", row) << accentRow << true << 2 << true;
            QTest::addRow("%s left press", row) << accentRow << false << 1 << false;
            QTest::addRow("%s left move", row) << accentRow << true << 1 << false;
            QTest::addRow("%s middle press", row) << accentRow << false << 4 << false;
            QTest::addRow("%s right and left move", row) << accentRow << true << 3 << false;
            QTest::addRow("%s move, nothing held", row) << accentRow << true << 0 << false;
        }
    }
    void rowGestures() {
        QFETCH(bool, accentRow);
        QFETCH(bool, move);
        QFETCH(int, button);
        QFETCH(bool, clears);
        Bass t;
        auto& b = t.b();
        // Pattern 2 is used so that a gesture writing to pattern 1 by mistake would be noticed.
        b.Command1_Click(1);
        // Sets both rows on steps 0, 3, 6, 9, 12 and 15. Clearing one row then has something to
        // remove, and the other row has something to keep.
        for (size_t i = 0; i < 16; i += 3) {
            b.Check1[i].setValue(1);
            b.Check2[i].setValue(1);
        }
        Patron_bajo1 before = t.shown();
        int16_t code = int16_t(button);
        if (accentRow)
            move ? b.Label5_MouseMove(code) : b.Label5_MouseDown(code);
        else
            move ? b.Label4_MouseMove(code) : b.Label4_MouseDown(code);

        Patron_bajo1 expected = before;
        // A clearing gesture empties all 16 steps of its own row, step 0 included, and leaves
        // pitches and the other row as they were.
        if (clears) (accentRow ? expected.Acento : expected.Mudo).fill(0);
        QCOMPARE(t.shown(), expected);
        QCOMPARE(t.bank(2), expected);
        QCOMPARE(t.bank(1), Patron_bajo1{});
        QCOMPARE(b.Label4.text(), std::string("Mudo"));
        QCOMPARE(b.Label5.text(), std::string("Acento"));
    }

    void accentDoubleClickKeepsStep0sAccentAndUnmutesIt_data() {
        QTest::addColumn<int>("accent0");
        QTest::addColumn<double>("r");
        // Each row draws the opposite of step 0's accent. Had step 0 been drawn as well, its value
        // would flip and the test would fail.
        QTest::newRow("accented, draws 0") << 1 << 0.2;
        QTest::newRow("not accented, draws 1") << 0 << 0.7;
    }
    void accentDoubleClickKeepsStep0sAccentAndUnmutesIt() {
        QFETCH(int, accent0);
        QFETCH(double, r);
        Bass t;
        auto& b = t.b();
        b.Check1[0].setValue(1);
        b.Check1[5].setValue(1);
        b.Check2[0].setValue(int16_t(accent0));
        t.random.set({r});
        b.Label5_DblClick();
        // One re-seed and 15 draws, since step 0 takes no draw. A draw for it would shift every
        // later value by one place.
        QCOMPARE(t.random.trace, "S" + std::string(15, 'D'));
        // A draw r becomes `int(2 * r)`, so 0.2 gives 0 and 0.7 gives 1.
        Ints accents(16, int(2 * r));
        accents[0] = accent0;
        QCOMPARE(t.accents(), accents);
        Ints mutes(16, 0);
        // Only step 0 is unmuted. The mute on step 5 has to survive a gesture that belongs to the
        // accent row.
        mutes[5] = 1;
        QCOMPARE(t.mutes(), mutes);
        QCOMPARE(t.bank(1), t.shown());
    }

    void muteDoubleClickDrawsEveryStepThenUnmutesStep0() {
        Bass t;
        auto& b = t.b();
        b.Check2[3].setValue(1);
        std::vector<double> draws;
        Ints expected;
        for (int i = 0; i < 16; ++i) {
            // The draw for step 0 is used up and its result then overwritten with 0. Steps 3, 6,
            // 9, 12 and 15 keep their mute.
            int m = (i % 3 == 0) ? 1 : 0;  // step 0 draws a mute too
            draws.push_back(drawing(m, 2));
            expected.push_back(i == 0 ? 0 : m);
        }
        t.random.set(draws);
        b.Label4_DblClick();
        QCOMPARE(t.random.trace, "S" + std::string(16, 'D'));
        QCOMPARE(t.mutes(), expected);
        QCOMPARE(t.accents(), lit(3));
        QCOMPARE(t.bank(1), t.shown());
    }

    // ---- Playback ---------------------------------------------------------------------

    void firstInicioAfterStartUp() {
        Bass t;
        t.b().Inicio.click();
        std::vector<int16_t> actions;
        for (auto& e : t.out->log)
            actions.push_back(e.action);
        // No program change: only the stop, the opening, the step mark and the step.
        QCOMPARE(actions, (std::vector<int16_t>{action::kStop, action::kOpen, action::kStepMark,
                                                action::kSendTimed, action::kSendTimed}));
        // The first message ends note 0, the starting value of `last`. The second is 12 x octave 1
        // + pitch 0 = 12. At tempo 120 a step is a quarter of a beat, 60000 / 120 / 4 = 125 ms.
        QCOMPARE(t.notes(), (Notes{{0, 0, 1, 125}, {12, 80, 1, 125}}));
        // The counter already names the step to play next, while the lamp shows the one just sent.
        QCOMPARE(t.c().bass.step, int16_t(1));
        QCOMPARE(t.c().bass.last, int16_t(12));
        QCOMPARE(t.c().Modo, PlayMode::Bass);
        QCOMPARE(t.lamps(), lit(0));
        QVERIFY(!t.b().Inicio.enabled());
        QVERIFY(t.b().Fin.enabled());
    }

    // An octave or channel box the steps could not read is named at Inicio, before
    // anything starts; a line already playing goes on.
    void inicioNamesABadBox_data() {
        QTest::addColumn<QString>("octave");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("named");  // empty: it starts
        QTest::newRow("octave letter") << "x"
                                       << "1"
                                       << "\"Octava:\"";
        QTest::newRow("octave empty") << ""
                                      << "1"
                                      << "\"Octava:\"";
        // The text is a number, but 12 x 3000 = 36000 does not fit the `int16_t` that `bass.last`
        // is kept in, so the box is named like one with letters.
        QTest::newRow("octave 3000") << "3000"
                                     << "1"
                                     << "\"Octava:\"";
        QTest::newRow("channel 0") << "1"
                                   << "0"
                                   << "\"Canal:\"";
        // Octave 10 and channel 16 are the last entries of their lists and must be accepted.
        QTest::newRow("octave 10") << "10"
                                   << "16"
                                   << "";
    }
    void inicioNamesABadBox() {
        QFETCH(QString, octave);
        QFETCH(QString, channel);
        QFETCH(QString, named);
        Bass t;
        // Percussion is running beforehand, so a refused bass start can be seen to leave the other
        // line's mode and output alone.
        t.app->percusion().Inicio_Click();
        t.out->clearLog();
        t.b().Combo1.setText(octave.toStdString());
        t.b().Combo3.setText(channel.toStdString());
        t.b().Inicio.click();
        if (named.isEmpty()) {
            QVERIFY(t.dialogs.shown.empty());
            QCOMPARE(t.c().Modo, PlayMode::Bass);
            return;
        }
        QCOMPARE(t.dialogs.shown.size(), size_t(1));
        const std::string& m = t.dialogs.shown[0].text;
        QVERIFY2(
            QString::fromStdString(m).contains(named + " de la ventana \"Linea de Bajos uno\""),
            m.c_str());
        QCOMPARE(t.dialogs.shown[0].icon, Icon::Exclamation);
        // An empty log means that not even the stop that normally begins a start was sent.
        QVERIFY(t.out->log.empty());
        QCOMPARE(t.c().Modo, PlayMode::Percussion);
        QVERIFY(t.b().Inicio.enabled());
    }

    void noteNumberAndVelocity_data() {
        QTest::addColumn<QString>("octave");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<int>("accent");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("velocity");
        // The note is 12 x octave + pitch, here 12 x 3 + 7 = 43. An accent raises the velocity
        // from 80 to 127 and does not affect the note.
        QTest::newRow("3, pitch 7, accented") << "3"
                                              << "1" << 7 << 1 << 43 << 127;
        QTest::newRow("3, pitch 7, plain") << "3"
                                           << "1" << 7 << 0 << 43 << 80;
        QTest::newRow("1, pitch 0, channel 16") << "1"
                                                << "16" << 0 << 0 << 12 << 80;
        QTest::newRow("0, pitch 23") << "0"
                                     << "2" << 23 << 1 << 23 << 127;
        // Numbers a device cannot take are handed over unchanged; the output drops them.
        QTest::newRow("10, pitch 23") << "10"
                                      << "1" << 23 << 0 << 143 << 80;
        // The formula is not limited at the low end either: 12 x -1 + 2 = -10.
        QTest::newRow("typed -1") << "-1"
                                  << "1" << 2 << 0 << -10 << 80;
        // 12 x 0.125 + pitch: halves go to the even number.
        QTest::newRow("0.125, pitch 0: 1.5") << "0.125"
                                             << "1" << 0 << 0 << 2 << 80;
        QTest::newRow("0.125, pitch 1: 2.5") << "0.125"
                                             << "1" << 1 << 0 << 2 << 80;
        // Blanks around the number do not matter: 12 x 2 + 5 = 29.
        QTest::newRow("typed ' 2 '") << " 2 "
                                     << "1" << 5 << 0 << 29 << 80;
    }
    void noteNumberAndVelocity() {
        QFETCH(QString, octave);
        QFETCH(QString, channel);
        QFETCH(int, pitch);
        QFETCH(int, accent);
        QFETCH(int, note);
        QFETCH(int, velocity);
        Bass t;
        auto& b = t.b();
        b.Combo1.setText(octave.toStdString());
        b.Combo3.setText(channel.toStdString());
        b.VScroll1[5].setValue(int16_t(pitch));
        b.Check2[5].setValue(int16_t(accent));
        // Step and last note are set by hand, so playing starts at step 5 and begins by ending
        // note 30, with no earlier steps to run.
        t.c().bass.step = 5;
        t.c().bass.last = 30;
        // Lamp 4 is lit as if step 4 had just played, so that it can be seen to go out.
        b.Shape1[4].setFillColor(ShapeControl::kRed);
        b.Inicio.click();
        int ch = channel.toInt();
        // The old note is ended before the new one begins, and both messages carry the chosen
        // channel and the step's length.
        QCOMPARE(t.notes(), (Notes{{30, 0, ch, 125}, {note, velocity, ch, 125}}));
        QCOMPARE(t.c().bass.last, int16_t(note));
        QCOMPARE(t.c().bass.step, int16_t(6));
        Ints lamps = lit(5);
        lamps[0] = 1;  // lit since the load; only the lamp before the step goes out
        QCOMPARE(t.lamps(), lamps);
    }

    void mutedStepsOnlyEndTheLastNote() {
        Bass t;
        auto& b = t.b();
        b.Combo1.setText("2");
        b.VScroll1[1].setValue(4);
        b.VScroll1[2].setValue(9);
        b.VScroll1[3].setValue(11);
        b.Check1[2].setValue(1);
        b.Check1[3].setValue(1);
        t.c().bass.step = 1;
        b.Inicio.click();
        // The start has already played step 1 as 12 x 2 + 4 = 28. Each 125 ms now brings one more
        // step: 2 and 3 are muted, and 4 sounds.
        t.out->advance(125);
        QCOMPARE(t.lamps(), lit(2));
        t.out->advance(125);
        QCOMPARE(t.lamps(), lit(3));
        t.out->advance(125);
        // A muted step leaves `last` at 28, so that note is ended again on steps 2, 3 and 4. Step
        // 4 then plays 12 x 2 + 0 = 24.
        QCOMPARE(t.notes(), (Notes{{0, 0, 1, 125},
                                   {28, 80, 1, 125},
                                   {28, 0, 1, 125},
                                   {28, 0, 1, 125},
                                   {28, 0, 1, 125},
                                   {24, 80, 1, 125}}));
        QCOMPARE(t.c().bass.last, int16_t(24));
        // Each muted step still raised the next tick, one step length later.
        auto notes = t.out->notes();
        QCOMPARE(notes[3].at, 250.0);
        QCOMPARE(notes[5].at, 375.0);
    }

    // A channel changed while the line plays: the note the line started ends on the channel
    // it was started on, whatever the box says by then, and the next one starts on the new
    // channel. A box left unreadable (half-way through typing) still ends it.
    void channelChangedWhilePlaying_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("muted");                  // whether step 2 is muted
        QTest::addColumn<std::vector<int>>("sounding");  // channel, key, ... after step 2
        QTest::newRow("1 to 2") << "2" << 0 << Ints{2, 26};
        QTest::newRow("1 to 16, then a muted step") << "16" << 1 << Ints{};
        QTest::newRow("box emptied") << "" << 0 << Ints{};
    }
    void channelChangedWhilePlaying() {
        QFETCH(QString, channel);
        QFETCH(int, muted);
        QFETCH(std::vector<int>, sounding);
        Bass t;
        auto& b = t.b();
        b.Combo1.setText("2");
        for (size_t i = 0; i < 16; ++i)
            b.VScroll1[i].setValue(int16_t(i));
        b.Check1[2].setValue(int16_t(muted));
        b.Inicio.click();
        t.out->advance(125);  // step 1 sounds 25 on channel 1
        QCOMPARE(t.out->sounding(), (std::set<std::pair<int, int>>{{1, 25}}));
        b.Combo3.setText(channel.toStdString());
        t.out->advance(125);
        Ints now;
        for (const auto& [ch, key] : t.out->sounding())
            now.insert(now.end(), {ch, key});
        QCOMPARE(now, sounding);
    }

    void wrapAfterStep15_data() {
        QTest::addColumn<int>("mute0");
        QTest::newRow("step 0 sounds") << 0;
        QTest::newRow("step 0 muted") << 1;
    }
    void wrapAfterStep15() {
        QFETCH(int, mute0);
        Bass t;
        auto& b = t.b();
        b.VScroll1[15].setValue(3);
        b.VScroll1[0].setValue(1);
        b.Check1[0].setValue(int16_t(mute0));
        t.c().bass.step = 15;
        b.Inicio.click();
        // After step 15 the counter rests at 16. It goes back to 0 only when the next tick comes,
        // so 16 is a valid value between ticks.
        QCOMPARE(t.c().bass.step, int16_t(16));
        Ints lamps = lit(15);
        lamps[0] = 1;  // lamp 0 stays lit from the load until the wrap
        QCOMPARE(t.lamps(), lamps);
        t.out->clearLog();
        t.out->advance(125);
        // The wrap puts out lamp 15 and leaves only lamp 0 lit, even when step 0 is muted.
        QCOMPARE(t.lamps(), lit(0));
        QCOMPARE(t.c().bass.step, int16_t(1));
        // Step 15 played 12 + 3 = 15, which is ended in both cases. Only an unmuted step 0 adds
        // its own note, 12 + 1 = 13.
        if (mute0)
            QCOMPARE(t.notes(), (Notes{{15, 0, 1, 125}}));
        else
            QCOMPARE(t.notes(), (Notes{{15, 0, 1, 125}, {13, 80, 1, 125}}));
        t.out->advance(125);
        QCOMPARE(t.lamps(), lit(1));
        QCOMPARE(t.c().bass.step, int16_t(2));
    }

    void finThenInicioGoesOnWithTheNextStep() {
        Bass t;
        auto& b = t.b();
        // Every step has a pitch equal to its number, so a note of 12 + n tells which step was
        // played.
        for (size_t i = 0; i < 16; ++i)
            b.VScroll1[i].setValue(int16_t(i));
        b.Inicio.click();
        t.out->advance(125 * 6);  // steps 0 to 6
        b.Fin.click();
        QVERIFY(b.Inicio.enabled());
        QVERIFY(!b.Fin.enabled());
        QCOMPARE(t.c().bass.step, int16_t(7));
        // Fin stops the ticks but keeps the mode, the counter and the last note. That is how
        // Inicio can go on at step 7 and end note 18 first.
        QCOMPARE(t.c().Modo, PlayMode::Bass);
        QCOMPARE(t.c().bass.last, int16_t(18));
        QCOMPARE(t.lamps(), lit(6));
        t.out->advance(1000);
        QCOMPARE(t.c().bass.step, int16_t(7));  // no ticks once stopped

        t.out->clearLog();
        b.Inicio.click();
        QCOMPARE(t.notes(), (Notes{{18, 0, 1, 125}, {19, 80, 1, 125}}));
        QCOMPARE(t.lamps(), lit(7));
        // Every message has a note-on status, so a restart sends no program change.
        for (auto& e : t.out->messages())
            QCOMPARE(e.message.status & 0xF0, 0x90);
    }

    void tempoChangeIsHeardFromTheNextStep() {
        Bass t;
        auto& b = t.b();
        b.Inicio.click();
        t.out->advance(125);
        b.tempo.HScroll2.setValue(240);
        QCOMPARE(b.tempo.Text2.text(), std::string("12.5"));
        t.out->clearLog();
        t.out->advance(125);
        QCOMPARE(t.notes(), (Notes{{12, 0, 1, 62}, {12, 80, 1, 62}}));
        // The step itself lasts a sixteenth at 240 exactly, not the notes' whole 62 ms.
        t.out->clearLog();
        t.out->advance(62);
        QCOMPARE(t.notes().size(), size_t(0));
        t.out->advance(0.5);
        QCOMPARE(t.notes().size(), size_t(2));
        QCOMPARE(t.c().bass.step, int16_t(4));
    }

    void settingsAndPatternSwitchWhilePlaying() {
        Bass t;
        auto& b = t.b();
        t.bank(2).Nota = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        b.Inicio.click();
        t.out->advance(125);  // step 1 of pattern 1
        b.Command1_Click(1);
        b.Combo1.setListIndex(3);
        b.Combo3.setListIndex(4);
        t.out->clearLog();
        t.out->advance(125);  // step 2 of pattern 2, octave 3, channel 5
        // The note of step 1 ends on channel 1, where it started.
        QCOMPARE(t.notes(), (Notes{{12, 0, 1, 125}, {38, 80, 5, 125}}));
        QCOMPARE(t.c().bass.step, int16_t(3));
    }

    // "Cambiar al final del compas": set while the line plays, a pattern button waits for
    // the next step 0 and the label shows the pattern waiting; unset or stopped, the button
    // acts at once.
    void patternChangeOnTheBar_data() {
        QTest::addColumn<bool>("boxSet");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("then");    // what follows the press of "2" at step 3
        QTest::addColumn<QString>("patron");  // the pattern playing after it
        QTest::addColumn<QString>("label");   // what the pattern label shows
        QTest::addColumn<int>("patternAtStep0");
        QTest::newRow("unset, playing") << false << true << ""
                                        << "2"
                                        << "2" << 2;
        QTest::newRow("set, playing") << true << true << ""
                                      << "1"
                                      << "1 > 2" << 2;
        QTest::newRow("set, stopped") << true << false << ""
                                      << "2"
                                      << "2" << 2;
        QTest::newRow("set, the playing pattern pressed again") << true << true << "press 1"
                                                                << "1"
                                                                << "1" << 1;
        QTest::newRow("set, the song or a session makes 4 current")
            << true << true << "make 4 current"
            << "4"
            << "4" << 4;
    }
    void patternChangeOnTheBar() {
        QFETCH(bool, boxSet);
        QFETCH(bool, playing);
        QFETCH(QString, then);
        QFETCH(QString, patron);
        QFETCH(QString, label);
        QFETCH(int, patternAtStep0);
        Bass t;
        auto& b = t.b();
        for (size_t i = 0; i < 16; ++i) {
            t.bank(2).Nota[i] = uint8_t(i + 1);
            t.bank(4).Nota[i] = 20;
        }
        b.cambio.CambiarFinal.setValue(boxSet ? 1 : 0);
        if (playing) {
            b.Inicio.click();
            t.out->advance(125 * 2);  // steps 0 to 2
        } else {
            t.c().bass.step = 3;
        }
        b.Command1[1].click();
        if (then == "press 1") b.Command1[0].click();
        if (then == "make 4 current") b.Command1_Click(3);
        QCOMPARE(QString::fromStdString(b.Patron.text()), patron);
        QCOMPARE(QString::fromStdString(b.cambio.shown(b.Patron.text())), label);
        if (!playing) return;
        // Steps 3 to 15, then step 0: the keys of the notes started.
        t.out->clearLog();
        t.out->advance(125 * 14);
        Ints keys;
        for (const auto& n : t.notes())
            if (n[1] > 0) keys.push_back(n[0]);
        auto key = [](int pattern, int step) {
            return pattern == 2 ? 13 + step : pattern == 4 ? 32 : 12;
        };
        Ints expected;
        for (int step = 3; step < 16; ++step)
            expected.push_back(key(patron.toInt(), step));
        expected.push_back(key(patternAtStep0, 0));
        QCOMPARE(keys, expected);
        QCOMPARE(b.Patron.text(), std::to_string(patternAtStep0));
        QCOMPARE(b.cambio.shown(b.Patron.text()), std::to_string(patternAtStep0));
        QCOMPARE(b.cambio.waiting(), int16_t(-1));
        b.Fin.click();
    }

    void octaveThatIsNoNumber() {
        Bass t;
        auto& b = t.b();
        // A mode other than Bass is set first, so that a refused start which changed it would
        // show.
        t.c().Modo = PlayMode::Percussion;
        b.Combo1.setText("dos");
        b.Inicio.click();
        // Inicio names the box and starts nothing.
        QCOMPARE(t.dialogs.shown.size(), size_t(1));
        QVERIFY(t.dialogs.shown[0].text.find("\"Octava:\"") != std::string::npos);
        QCOMPARE(t.dialogs.shown[0].icon, Icon::Exclamation);
        QVERIFY(b.Inicio.enabled());
        QVERIFY(!b.Fin.enabled());
        QCOMPARE(t.c().Modo, PlayMode::Percussion);
        QCOMPARE(t.c().bass.step, int16_t(0));
        QCOMPARE(t.notes(), Notes{});

        // While playing, the same ends each tick quietly on that step.
        b.Combo1.setText("1");
        b.Inicio.click();
        // Emptied while the line plays. A tick has no user action behind it, so it opens no
        // message box, unlike Inicio.
        b.Combo1.setText("");
        t.out->clearLog();
        t.out->advance(125 * 3);
        // Each of the three ticks ends note 12 and then gives up before the step counts as played.
        // The counter waits at 1 while the ticks go on.
        QCOMPARE(t.c().bass.step, int16_t(1));
        QCOMPARE(t.notes(), (Notes{{12, 0, 1, 125}, {12, 0, 1, 125}, {12, 0, 1, 125}}));
        QCOMPARE(t.dialogs.shown.size(), size_t(1));
        // A readable octave is enough to carry on without another Inicio: the waiting step 1 plays
        // 12 x 2 + 0 = 24.
        b.Combo1.setText("2");
        t.out->clearLog();
        t.out->advance(125);
        QCOMPARE(t.notes(), (Notes{{12, 0, 1, 125}, {24, 80, 1, 125}}));
        QCOMPARE(t.c().bass.step, int16_t(2));
    }

    // ---- Generators -------------------------------------------------------------------

    void randomPatternDrawsPitchMuteAccentPerStep() {
        Bass t;
        auto& b = t.b();
        std::vector<double> draws;
        Ints pitch, mute, accent;
        for (int i = 0; i < 16; ++i) {
            // The pitches spread over the range, 3, 8, 13, 18, 23, 4 and so on, so values stored
            // at the wrong step would show.
            int p = (5 * i + 3) % 24, m = i % 2 == 0 ? 1 : 0, a = i % 3 == 0 ? 1 : 0;
            // The order in the list matters: each step takes pitch, mute and accent before the
            // next step begins. Three draws for 16 steps make the 48 in the trace.
            draws.insert(draws.end(), {drawing(p, 24), drawing(m, 2), drawing(a, 2)});
            pitch.push_back(p);
            // Step 0 draws a mute like the others, here 1, and is unmuted at the end so that the
            // pattern starts with a sounding note.
            mute.push_back(i == 0 ? 0 : m);
            accent.push_back(a);
        }
        t.random.set(draws);
        b.Command2.click();
        QCOMPARE(t.random.trace, "S" + std::string(48, 'D'));
        QCOMPARE(t.pitches(), pitch);
        QCOMPARE(t.mutes(), mute);
        QCOMPARE(t.accents(), accent);
        QCOMPARE(t.bank(1), t.shown());
        QCOMPARE(b.Text1[1].text(), std::string("G#"));
    }

    void randomPatternCanDrawAnyPitchForStep0() {
        Bass t;
        // The three values repeat for every step. For step 0 they give pitch 23, a mute that is
        // then removed, and an accent that stays.
        t.random.set({drawing(23, 24), 0.9, 0.9});
        t.b().Command2.click();
        QCOMPARE(t.b().VScroll1[0].value(), int16_t(23));
        QCOMPARE(t.b().Check1[0].value(), int16_t(0));
        QCOMPARE(t.b().Check2[0].value(), int16_t(1));
    }

    void rotations_data() {
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("presses");
        QTest::addColumn<std::vector<int>>("expected");
        // Both ends of the range, 0 and 23, occur twice, so the wrap in either direction is tested
        // in the middle of the row as well as at its start.
        const Ints start{0, 23, 1, 22, 5, 12, 11, 0, 23, 7, 8, 9, 10, 16, 17, 4};
        Ints down1, up1;
        for (int p : start) {
            // Each press moves every pitch by one and wraps at the ends, so 0 goes down to 23 and
            // 23 goes up to 0. 24 presses come full circle.
            down1.push_back(p == 0 ? 23 : p - 1);
            up1.push_back(p == 23 ? 0 : p + 1);
        }
        QTest::newRow("< once") << true << 1 << down1;
        QTest::newRow("> once") << false << 1 << up1;
        QTest::newRow("< 24 times") << true << 24 << start;
        QTest::newRow("> 24 times") << false << 24 << start;
        // Twelve presses are half the range: 0 becomes 12, 23 becomes 11 and 1 becomes 13.
        QTest::newRow("< 12 times")
            << true << 12 << Ints{12, 11, 13, 10, 17, 0, 23, 12, 11, 19, 20, 21, 22, 4, 5, 16};
    }
    void rotations() {
        QFETCH(bool, down);
        QFETCH(int, presses);
        QFETCH(std::vector<int>, expected);
        Bass t;
        auto& b = t.b();
        b.Command1_Click(3);
        t.setPitches({0, 23, 1, 22, 5, 12, 11, 0, 23, 7, 8, 9, 10, 16, 17, 4});
        b.Check1[0].setValue(1);  // no closing step: step 0 stays muted
        b.Check2[7].setValue(1);
        // Mainly empties the trace, so that any re-seed or draw during the rotations would be
        // seen.
        t.random.set({0.5});
        t.out->clearLog();
        for (int k = 0; k < presses; ++k)
            (down ? b.Command3 : b.Command4).click();
        QCOMPARE(t.pitches(), expected);
        QCOMPARE(t.mutes(), lit(0));
        QCOMPARE(t.accents(), lit(7));
        QCOMPARE(t.bank(4), t.shown());
        QVERIFY(t.random.trace.empty());
        QVERIFY(t.out->log.empty());
    }

    void downThenUpIsTheIdentity() {
        Bass t;
        // Contains 0 and 23, the two pitches where a wrap that worked in only one direction would
        // lose the value.
        Ints start{3, 0, 23, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22};
        t.setPitches(start);
        t.b().Command3.click();
        t.b().Command4.click();
        QCOMPARE(t.pitches(), start);
    }

    void triads_data() {
        QTest::addColumn<int>("button");  // 5 "CM", 6 "Cm"
        QTest::addColumn<std::vector<int>>("table");
        // The order of the entries counts, not just the set: draw k picks entry k, so the first
        // entry is 4 and the last is 12.
        QTest::newRow("CM") << 5 << Ints{4, 7, 0, 16, 19, 12};
        QTest::newRow("Cm") << 6 << Ints{3, 7, 0, 15, 19, 12};
    }
    void triads() {
        QFETCH(int, button);
        QFETCH(std::vector<int>, table);
        Bass t;
        auto& b = t.b();
        b.VScroll1[0].setValue(9);
        b.Check1[0].setValue(1);
        b.Check1[6].setValue(1);
        b.Check2[0].setValue(1);
        b.Check2[11].setValue(1);
        std::vector<double> draws;
        // Step 0 always becomes pitch 0 and takes no draw, which leaves 15 draws for the other
        // steps.
        Ints expected{0};
        for (int i = 1; i < 16; ++i) {
            // The index runs 5, 4, 3, 2, 1, 0 and repeats, so every entry of the table is used.
            // Step 1 gets entry 5, which is 12.
            int k = (i * 5) % 6;
            draws.push_back(drawing(k, 6));
            expected.push_back(table[size_t(k)]);
        }
        t.random.set(draws);
        (button == 5 ? b.Command5 : b.Command6).click();
        QCOMPARE(t.random.trace, "S" + std::string(15, 'D'));
        QCOMPARE(t.pitches(), expected);
        std::set<int> allowed(table.begin(), table.end());
        for (int p : t.pitches())
            QVERIFY(allowed.count(p));
        // Mutes are not drawn here. Step 0 is unmuted and the one on step 6 stays, as do both
        // accents.
        QCOMPARE(t.mutes(), lit(6));
        Ints accents = lit(0);
        accents[11] = 1;
        QCOMPARE(t.accents(), accents);
        QCOMPARE(t.bank(1), t.shown());
    }

    void scales_data() {
        QTest::addColumn<int>("button");  // 7 .. 11
        QTest::addColumn<std::vector<int>>("table");
        // Fourteen pitches over two octaves, in draw order. The second seven are the first seven
        // raised by 12.
        QTest::newRow("Iolian") << 7 << Ints{0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23};
        QTest::newRow("Natural m") << 8 << Ints{0, 2, 3, 5, 7, 8, 10, 12, 14, 15, 17, 19, 20, 22};
        QTest::newRow("Harmonic m") << 9 << Ints{0, 2, 3, 5, 7, 8, 11, 12, 14, 15, 17, 19, 20, 23};
        QTest::newRow("Melodic m") << 10 << Ints{0, 2, 3, 5, 7, 9, 11, 12, 14, 15, 17, 19, 21, 23};
        QTest::newRow("Funky1") << 11 << Ints{0, 3, 4, 5, 6, 7, 10, 12, 15, 16, 17, 18, 19, 22};
    }
    void scales() {
        QFETCH(int, button);
        QFETCH(std::vector<int>, table);
        Bass t;
        auto& b = t.b();
        b.VScroll1[0].setValue(13);
        std::vector<double> draws;
        Ints pitch{0}, mute, accent;
        for (int i = 1; i < 16; ++i) {
            // Steps of 3 through 14 entries reach every entry once in 14 steps, so the whole table
            // is compared.
            int k = (i * 3) % 14;
            draws.push_back(drawing(k, 14));
            pitch.push_back(table[size_t(k)]);
        }
        // The mute and accent draws follow only after all 15 pitches, in pairs per step. Mixing
        // them in with the pitches would give every later draw the wrong meaning.
        for (int i = 0; i < 16; ++i) {
            int m = (i % 4 == 0) ? 1 : 0, a = (i % 3 == 1) ? 1 : 0;
            draws.push_back(drawing(m, 2));
            draws.push_back(drawing(a, 2));
            mute.push_back(i == 0 ? 0 : m);
            accent.push_back(a);
        }
        t.random.set(draws);
        b.Check2[0].setValue(1);  // drawn anew like the others
        // The list starts at Command2, so button 7 is entry 5, "Iolian".
        b.generators()[size_t(button - 2)]->click();
        // The second 'S' shows that mutes and accents come from a separate pass with its own
        // re-seed: 15 pitch draws, then 2 x 16 = 32.
        QCOMPARE(t.random.trace, "S" + std::string(15, 'D') + "S" + std::string(32, 'D'));
        QCOMPARE(t.pitches(), pitch);
        std::set<int> allowed(table.begin(), table.end());
        for (int p : t.pitches())
            QVERIFY(allowed.count(p));
        QCOMPARE(t.mutes(), mute);
        QCOMPARE(t.accents(), accent);
        QCOMPARE(t.bank(1), t.shown());
    }

    void funky2ShowsItsTextAndOnlyUnmutesStep0() {
        Bass t;
        auto& b = t.b();
        t.setPitches({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        b.Check1[0].setValue(1);
        b.Check1[8].setValue(1);
        b.Check2[0].setValue(1);
        b.Check2[2].setValue(1);
        Patron_bajo1 before = t.shown();
        // A known value and an empty trace. This button must not draw, so the trace has to stay
        // empty.
        t.random.set({0.3});
        t.out->clearLog();
        b.Command12.click();
        QCOMPARE(t.dialogs.shown.size(), size_t(1));
        QCOMPARE(t.dialogs.shown[0],
                 (MessageBox{"Cuida el medio ambiente, no mates animales inecesariamente, apoya "
                             "las causas de los indigenas y sobre todo no creas todas las "
                             "opciones de los programadores de Freeware",
                             Buttons::Ok, Icon::None, kProgramTitle}));
        Patron_bajo1 expected = before;
        // The mute on step 8, both accents and all pitches stay. Step 0's mute is the single
        // difference from before.
        expected.Mudo[0] = 0;
        QCOMPARE(t.shown(), expected);
        QCOMPARE(t.bank(1), expected);
        QVERIFY(t.random.trace.empty());
        QVERIFY(t.out->log.empty());
    }

    void aGeneratorChangesOnlyTheCurrentPattern_data() {
        QTest::addColumn<int>("button");
        for (int g = 2; g <= 12; ++g)
            QTest::addRow("Command%d", g) << g;
    }
    void aGeneratorChangesOnlyTheCurrentPattern() {
        QFETCH(int, button);
        Bass t;
        auto& b = t.b();
        for (int i = 0; i < 20; ++i)
            b.Combo2.addItem(std::to_string(i));
        b.Combo2.setListIndex(3);
        b.Combo1.setListIndex(2);
        b.Combo3.setListIndex(5);
        b.Command1_Click(6);  // pattern 7, with a muted step 0 and some pitches
        // Needed for Command12, whose only effect on a pattern is to unmute step 0. Without this
        // mute it would change nothing and the check for a difference would fail.
        b.Check1[0].setValue(1);
        t.setPitches({5, 0, 23, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
        t.bank(4).Nota.fill(9);
        // A copy of the whole bank, taken after the last edit. Entry 7 therefore holds the pattern
        // as it was before the generator ran.
        BancoBajo1 others = t.c().bass.bank;
        // Five values used in turn, so that neighbouring steps do not all get the same result.
        t.random.set({0.1, 0.6, 0.35, 0.85, 0.999});
        t.c().bass.step = 11;
        t.out->clearLog();

        b.generators()[size_t(button - 2)]->click();
        Patron_bajo1 generated = t.shown();
        QVERIFY(generated != others[7]);
        QCOMPARE(t.bank(7), generated);
        // Each record is compared with the copy except pattern 7, the one that had to change.
        for (size_t n = 0; n < others.size(); ++n)
            if (n != 7) QCOMPARE(t.c().bass.bank[n], others[n]);
        QVERIFY(t.out->log.empty());
        QCOMPARE(t.c().bass.step, int16_t(11));
        QCOMPARE(t.lamps(), lit(0));
        QCOMPARE(b.Combo1.text(), std::string("2"));
        QCOMPARE(b.Combo2.text(), std::string("3"));
        QCOMPARE(b.Combo3.text(), std::string("6"));
        QCOMPARE(b.tempo.Text3.text(), std::string("120"));

        // Going to pattern 4 and back shows that the generated pattern was stored and is not just
        // left standing in the controls.
        b.Command1_Click(3);
        QCOMPARE(t.shown(), others[4]);
        b.Command1_Click(6);
        QCOMPARE(t.shown(), generated);
    }

    void aGeneratorIsHeardFromTheNextStep() {
        Bass t;
        auto& b = t.b();
        b.Inicio.click();
        // Every draw is 0.75, which picks entry 4 of the "CM" table. Step 1 then plays 12 + 19 =
        // 31.
        t.random.set({drawing(4, 6)});  // every step: 19
        b.Command5.click();
        // Generating while the line plays moves neither the counter nor the lamp. The new pitch
        // waits for the next tick.
        QCOMPARE(t.c().bass.step, int16_t(1));
        QCOMPARE(t.lamps(), lit(0));
        t.out->clearLog();
        t.out->advance(125);
        QCOMPARE(t.notes(), (Notes{{12, 0, 1, 125}, {31, 80, 1, 125}}));
    }
};

// Runs on a `QCoreApplication`, so the tests need no display. The moc include after it is needed
// because the `Q_OBJECT` class is defined in a source file.
QTEST_GUILESS_MAIN(TestBass)
#include "test_bass.moc"
