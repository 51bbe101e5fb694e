#include <QTest>

#include "fixture.h"
#include "model/errors.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

// Note numbers in row order: row r sends kNotes[r - 1], so row 8, Ride, sends 51. The order is
// that of the grid, not of the numbers.
constexpr std::array<int16_t, 11> kNotes{35, 36, 38, 39, 43, 47, 50, 51, 49, 42, 46};

// A fresh program after start-up: every window loaded and pattern 1 current.
struct Drums : Fixture {
    // Bound to the window that app owns. Fixture is the base, so app exists by the time this
    // reference is initialised.
    Percusion& p;
    Drums() : p(app->percusion()) { app->mdi().Load(); }

    // Patterns are numbered from 1 to 16, as Patron shows them, while the buttons that choose them
    // count from 0.
    PatronPerc& bank(int n) { return comun().drums.bank[static_cast<size_t>(n)]; }
    // Rows count from 1 and steps from 0. Setting the value of a cell also runs the handlers on
    // its Click, so it can write to the bank.
    CheckControl& cell(int row, int step) { return p.Inst(row)[static_cast<size_t>(step)]; }
    // What the grid on screen shows, in the bank's form.
    PatronPerc grid() {
        // Row 0 is no row of the grid and keeps its default value, which lets the result be
        // compared with a whole bank entry.
        PatronPerc g;
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                g.celda[static_cast<size_t>(r)][static_cast<size_t>(s)] =
                    static_cast<uint8_t>(cell(r, s).value());
        return g;
    }
    int32_t color(int i) { return p.Shape1[static_cast<size_t>(i)].fillColor(); }
    // Notes sent from this point of the log on.
    std::vector<RecordingOutput::Entry> notesFrom(size_t first) {
        auto all = out->notes();
        // The start is capped at the size of the log: with 77 notes and first 80 the result is
        // empty instead of a range that begins past the end.
        return {all.begin() + static_cast<long>(std::min(first, all.size())), all.end()};
    }
};

// A pattern that differs from step to step and from pattern to pattern.
PatronPerc sample(int seed) {
    // A cell is on when the sum leaves 0 or 1 after division by 5. With seed 1, row 1 is off at
    // step 0 (8 leaves 3) and on at step 1 (11 leaves 1). Seeds five apart give the same pattern,
    // so sample(3) equals sample(8); tests that must tell two patterns apart need seeds that
    // differ modulo 5.
    PatronPerc g;
    for (int r = 1; r <= 11; ++r)
        for (int s = 0; s < 16; ++s)
            g.celda[static_cast<size_t>(r)][static_cast<size_t>(s)] =
                ((r * 7 + s * 3 + seed) % 5) < 2;
    return g;
}

// Each step s shows its own number in binary on rows 1 to 4, so that the notes of a step
// tell which step was played.
void numberSteps(Drums& d) {
    // Bit b goes to row b + 1: step 5, binary 0101, turns on rows 1 and 3. Zero bits are written
    // too, so cells that were on before do not disturb the number.
    for (int s = 0; s < 16; ++s)
        for (int b = 0; b < 4; ++b)
            d.cell(b + 1, s).setValue(static_cast<int16_t>((s >> b) & 1));
}
// The steps played, one per group of eleven notes, read back from rows 1 to 4.
std::vector<int> stepsPlayed(const std::vector<RecordingOutput::Entry>& notes) {
    std::vector<int> steps;
    // Relies on each step sending all eleven notes, silent ones included. An incomplete group at
    // the end is left out.
    for (size_t i = 0; i + 11 <= notes.size(); i += 11) {
        int s = 0;
        // The first four notes of a group belong to rows 1 to 4. Velocity 127 is a set bit, so
        // 127, 0, 127, 0 reads back as 1 + 4 = 5.
        for (int b = 0; b < 4; ++b)
            s |= (notes[i + static_cast<size_t>(b)].message.data2 == 127) << b;
        steps.push_back(s);
    }
    return steps;
}

// Returns all red lamps rather than the first, so comparing with a one-element list also proves
// that no other lamp is red.
std::vector<int> redLamps(Drums& d) {
    std::vector<int> red;
    for (int i = 0; i < 16; ++i)
        if (d.color(i) == ShapeControl::kRed) red.push_back(i);
    return red;
}

}  // namespace

class TestPercussion : public QObject {
    Q_OBJECT
  private slots:
    void loadingFillsTheProgramListAndResetsTheCounter() {
        Fixture f;
        auto& p = f.app->percusion();
        // A counter other than 0 before loading makes the reset visible.
        f.comun().drums.step = 9;
        p.Show();
        QCOMPARE(p.Combo2.text(), std::string("0"));
        QCOMPARE(p.Combo2.count(), 128);
        for (int i = 0; i < 128; ++i)
            QCOMPARE(p.Combo2.item(i), std::to_string(i));
        // The text 0 stands in the box without an entry being selected; text and selection are
        // separate here.
        QCOMPARE(p.Combo2.listIndex(), -1);
        QCOMPARE(f.comun().drums.step, int16_t(0));
        QCOMPARE(p.Shape1[0].fillColor(), ShapeControl::kRed);
        for (int i = 1; i < 16; ++i)
            QCOMPARE(p.Shape1[i].fillColor(), ShapeControl::kBlack);
        QVERIFY(p.Inicio.enabled());
        QVERIFY(!p.Fin.enabled());
        QCOMPARE(p.Command2.caption(), std::string("&Limpiar"));
        QCOMPARE(p.Label7.text(), std::string("PATRON ACTUAL"));
        // The row comes from the instrument's name. The number in the label's control name is a
        // different one: the label of row 8 is Label12.
        QCOMPARE(Percusion::rowOf("Ride"), 8);
        QCOMPARE(p.Label(8).name(), std::string("Label12"));
    }

    // A cell goes into the pattern whose number Patron shows as exact text, and nowhere
    // while Patron shows anything else.
    void cellStoredOnlyIntoThePatternPatronNames_data() {
        // The rows near a valid number, such as 01 and a 1 after a space, show that the text is
        // compared as it stands and not converted to a number first.
        QTest::addColumn<QString>("patron");
        QTest::addColumn<int>("stored");  // 0: nowhere
        QTest::newRow("empty, as before start-up") << "" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("16") << "16" << 16;
        QTest::newRow("17") << "17" << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("01") << "01" << 0;
        QTest::newRow("1 with a space") << " 1" << 0;
        QTest::newRow("text") << "PATRON" << 0;
    }
    void cellStoredOnlyIntoThePatternPatronNames() {
        QFETCH(QString, patron);
        QFETCH(int, stored);
        Fixture f;
        auto& p = f.app->percusion();
        p.Show();
        // Patron is written directly instead of through a button, so no pattern is loaded and the
        // cells stay empty until the next lines set two of them.
        p.Patron.setText(patron.toStdString());
        p.Inst(5)[7].setValue(1);
        p.Inst(11)[15].setValue(1);
        for (int n = 1; n <= 16; ++n) {
            const auto& c = f.comun().drums.bank[static_cast<size_t>(n)].celda;
            QCOMPARE(c[5][7], uint8_t(n == stored));
            QCOMPARE(c[11][15], uint8_t(n == stored));
            // The two cells checked above could be right while a third was written by mistake. The
            // sum over the whole pattern rules that out: 2 in the pattern named, 0 elsewhere.
            int on = 0;
            for (auto& row : c)
                for (auto v : row)
                    on += v;
            QCOMPARE(on, n == stored ? 2 : 0);
        }
        // Turning a cell off is stored as well.
        p.Inst(5)[7].setValue(0);
        // When nothing was stored there is no pattern to look into, since 0 here means nowhere and
        // not bank entry 0.
        if (stored)
            QCOMPARE(f.comun().drums.bank[static_cast<size_t>(stored)].celda[5][7], uint8_t(0));
    }

    void switchingPatternsKeepsEachPattern() {
        Drums d;
        // Pattern 1 edited on screen, then pattern 2.
        const PatronPerc one = sample(1), two = sample(2);
        // Each cell is stored as it changes, so pattern 1 is complete in the bank before the
        // switch and the switch has nothing left to save.
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                d.cell(r, s).setValue(one.celda[r][s]);
        d.p.Command1_Click(1);
        QCOMPARE(d.p.Patron.text(), std::string("2"));
        // Pattern 2 is still empty, so loading it turns cells off. If those changes were stored
        // under the old number they would wipe pattern 1, which the return to it below would
        // reveal.
        QCOMPARE(d.grid(), PatronPerc{});
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                d.cell(r, s).setValue(two.celda[r][s]);
        d.p.Command1_Click(0);
        QCOMPARE(d.p.Patron.text(), std::string("1"));
        QCOMPARE(d.grid(), one);
        d.p.Command1_Click(1);
        QCOMPARE(d.p.Patron.text(), std::string("2"));
        QCOMPARE(d.grid(), two);
        // The bank is compared as well as the grid, because a load also runs the handlers that
        // store cells.
        QCOMPARE(d.bank(1), one);
        QCOMPARE(d.bank(2), two);
        for (int n = 3; n <= 16; ++n)
            QCOMPARE(d.bank(n), PatronPerc{});
        // The buttons do the same.
        d.p.Command1[15].click();
        QCOMPARE(d.p.Patron.text(), std::string("16"));
        QCOMPARE(d.grid(), PatronPerc{});
        QCOMPARE(d.bank(2), two);
    }

    // The caption changes first, then the cells load step by step, rows 1 to 11 within
    // each step, each change already stored into the new pattern.
    void loadingAPatternOrder() {
        Drums d;
        PatronPerc full;
        for (int r = 1; r <= 11; ++r)
            full.celda[r].fill(1);
        // Written straight into the bank, so the grid stays empty. Loading a full pattern over an
        // empty grid changes all 16 * 11 = 176 cells, and each one reports itself.
        d.bank(4) = full;
        // Each pair holds the step first and then the row, the order in which the load runs.
        std::vector<std::pair<int, int>> order;
        // Both flags start true and stay false after one miss, so a single cell loaded too early
        // fails the test.
        bool patronFirst = true, storedAlready = true;
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                d.cell(r, s).Click.connect([&, r, s] {
                    order.push_back({s, r});
                    patronFirst = patronFirst && d.p.Patron.text() == "4";
                });
        // Connected after the window's own handler: the store has run by now.
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                d.cell(r, s).Click.connect(
                    [&, r, s] { storedAlready = storedAlready && d.bank(4).celda[r][s] == 1; });
        d.p.Command1_Click(3);
        QCOMPARE(order.size(), size_t(176));
        // Call k belongs to step k / 11 and row k % 11 + 1: k = 12 is step 1, row 2.
        for (size_t k = 0; k < order.size(); ++k)
            QCOMPARE(order[k], std::make_pair(int(k / 11), int(k % 11) + 1));
        QVERIFY(patronFirst);
        QVERIFY(storedAlready);
        QCOMPARE(d.bank(1), PatronPerc{});
        QCOMPARE(d.bank(4), full);
    }

    void patternIndexOutsideTheButtonsFailsBeforeChangingAnything_data() {
        // Valid indexes are 0 to 15. The last two rows are the limits of int16_t, where the
        // pattern number, index + 1, no longer fits the type for 32767.
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        QTest::newRow("16") << 16;
        QTest::newRow("17") << 17;
        QTest::newRow("-32768") << -32768;
        QTest::newRow("32767") << 32767;
    }
    void patternIndexOutsideTheButtonsFailsBeforeChangingAnything() {
        QFETCH(int, index);
        Drums d;
        // Pattern 1 is filled behind the window's back, and the click on its own button then
        // brings it to the screen. Grid and bank agree before the failing call.
        d.bank(1) = sample(3);
        d.p.Command1_Click(0);
        d.bank(2) = sample(4);
        // A copy, not a reference, so that later writes to the bank show up in the comparison.
        const auto before = d.comun().drums.bank;
        QVERIFY_THROWS_EXCEPTION(ProgramError, d.p.Command1_Click(static_cast<int16_t>(index)));
        QCOMPARE(d.p.Patron.text(), std::string("1"));
        QCOMPARE(d.grid(), sample(3));
        QVERIFY(d.comun().drums.bank == before);
    }

    void limpiarClearsOnlyTheCurrentPattern() {
        Drums d;
        // The seed is the pattern number, so no entry is empty and a pattern cleared by mistake
        // cannot go unseen.
        for (int n = 1; n <= 16; ++n)
            d.bank(n) = sample(n);
        d.p.Command1_Click(2);
        QCOMPARE(d.grid(), sample(3));
        d.p.Command2.click();
        QCOMPARE(d.grid(), PatronPerc{});
        QCOMPARE(d.bank(3), PatronPerc{});
        for (int n = 1; n <= 16; ++n)
            if (n != 3) QCOMPARE(d.bank(n), sample(n));
        QCOMPARE(d.p.Patron.text(), std::string("3"));
    }

    void mouseDownOnANameClearsTheRowOnlyWithTheRightButton_data() {
        QTest::addColumn<QString>("name");
        // The button is given as a bit value: 1 left, 2 right, 4 middle.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("clears");
        QTest::newRow("Ride, right") << "Ride" << 2 << true;
        QTest::newRow("Ride, left") << "Ride" << 1 << false;
        QTest::newRow("Ride, middle") << "Ride" << 4 << false;
        QTest::newRow("Bombo1, right") << "Bombo1" << 2 << true;
        QTest::newRow("Contras Abiertos, right") << "Contras Abiertos" << 2 << true;
    }
    void mouseDownOnANameClearsTheRowOnlyWithTheRightButton() {
        QFETCH(QString, name);
        QFETCH(int, button);
        QFETCH(bool, clears);
        Drums d;
        // Index 5 makes pattern 6 current, so a clear that went to pattern 1 regardless would not
        // pass.
        d.p.Command1_Click(5);
        PatronPerc full;
        for (int r = 1; r <= 11; ++r)
            full.celda[r].fill(1);
        for (int r = 1; r <= 11; ++r)
            for (int s = 0; s < 16; ++s)
                d.cell(r, s).setValue(1);
        const int row = Percusion::rowOf(name.toStdString());
        // The row is used as an index into celda below, so an unusable result must stop the test
        // here.
        QVERIFY(row > 0);
        d.p.Label_MouseDown(row, static_cast<int16_t>(button));
        PatronPerc expected = full;
        if (clears) expected.celda[row].fill(0);
        QCOMPARE(d.grid(), expected);
        QCOMPARE(d.bank(6), expected);
        QCOMPARE(d.bank(1), PatronPerc{});
    }

    void doubleClickOnANameFillsTheRowAtRandom() {
        Drums d;
        d.p.Command1_Click(4);
        // Rows 2 and 4 are on, so the fill also turns cells off.
        for (int s = 0; s < 16; ++s) {
            d.cell(2, s).setValue(1);
            d.cell(4, s).setValue(1);
        }
        // A cell turns on from 0.5 upwards: 0.5 at step 1 gives 1 and 0.49999 at step 2 gives 0.
        const std::vector<double> r{0.0, 0.5, 0.49999, 0.99999, 0.25, 0.75, 0.0, 0.0,
                                    0.6, 0.1, 0.9,     0.2,     0.5,  0.4,  0.3, 0.8};
        d.random.setValues(r);
        int reseedsAtFirstCell = -1;
        for (int s = 0; s < 16; ++s)
            d.cell(4, s).Click.connect([&] {
                // Keeps the count seen by the first cell that changes. The first draw is 0.0 and
                // step 0 was on, so that change comes at the very first cell.
                if (reseedsAtFirstCell < 0) reseedsAtFirstCell = d.random.reseeds;
            });
        d.p.Label_DblClick(Percusion::rowOf("Claps"));
        QCOMPARE(reseedsAtFirstCell, 1);  // re-seeded before the first draw
        QCOMPARE(d.random.drawn, 16);
        for (int s = 0; s < 16; ++s) {
            QCOMPARE(d.cell(4, s).value(), int16_t(r[size_t(s)] >= 0.5));
            QCOMPARE(d.bank(5).celda[4][s], uint8_t(r[size_t(s)] >= 0.5));
            QCOMPARE(d.cell(2, s).value(), int16_t(1));  // other rows untouched
        }
        // Every double click re-seeds and draws afresh.
        d.random.setValues({0.7});
        // The single value 0.7 serves all sixteen draws and turns the whole row on. The draw count
        // runs on from before, hence 16 + 16 = 32.
        d.p.Label_DblClick(4);
        QCOMPARE(d.random.reseeds, 2);
        QCOMPARE(d.random.drawn, 32);
        for (int s = 0; s < 16; ++s)
            QCOMPARE(d.bank(5).celda[4][s], uint8_t(1));
        for (int n = 1; n <= 16; ++n)
            if (n != 5) QCOMPARE(d.bank(n), PatronPerc{});
    }

    void programListSendsAProgramChangeWhileShown_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("shown");
        QTest::newRow("5") << 5 << true;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("127") << 127 << true;
        QTest::newRow("5, window hidden") << 5 << false;
    }
    void programListSendsAProgramChangeWhileShown() {
        QFETCH(int, item);
        QFETCH(bool, shown);
        Drums d;
        auto& out = d.output();
        d.p.form.setVisible(shown);
        // Cleared after the visibility is set, so the log holds just what the selection itself
        // sends.
        out.clearLog();
        d.p.Combo2.setListIndex(item);
        // The text follows the selection in a hidden window too; it is the sending that depends on
        // the window being shown.
        QCOMPARE(d.p.Combo2.text(), std::to_string(item));
        auto sent = out.messages();
        if (!shown) {
            QVERIFY(sent.empty());
            return;
        }
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].action, action::kSendNow);
        // 201 is the MIDI program change status 192 plus 9, the zero-based number of channel 10. A
        // program change has one data byte, so the second stays 0.
        QCOMPARE(sent[0].message, (MidiMessage{201, int16_t(item), 0}));
        // Dropping the selection is no program.
        out.clearLog();
        d.p.Combo2.setListIndex(-1);
        QVERIFY(out.messages().empty());
    }

    // Every step sends the eleven notes in row order on channel 10, from the check boxes on
    // screen (not the bank), with the step length of this window's tempo.
    void aStepSendsElevenNotes_data() {
        QTest::addColumn<QList<int>>("onRows");
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("time");
        QTest::newRow("no cell on, tempo 120") << QList<int>{} << 120 << 125;
        QTest::newRow("some cells on, tempo 120") << QList<int>{1, 3, 8, 11} << 120 << 125;
        QTest::newRow("all on, tempo 16")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 16 << 938;
        QTest::newRow("tempo 48") << QList<int>{10} << 48 << 312;
        QTest::newRow("tempo 250") << QList<int>{2} << 250 << 60;
        QTest::newRow("tempo 1") << QList<int>{} << 1 << 15000;
    }
    void aStepSendsElevenNotes() {
        QFETCH(QList<int>, onRows);
        QFETCH(int, tempo);
        QFETCH(int, time);
        Drums d;
        d.p.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
        for (int r : onRows)
            d.cell(r, 0).setValue(1);
        // The cells of another pattern do not sound.
        for (int r = 1; r <= 11; ++r)
            d.bank(2).celda[r][0] = 1;
        auto& out = d.output();
        out.clearLog();
        d.p.Inicio.click();
        auto notes = out.notes();
        QCOMPARE(notes.size(), size_t(11));
        for (int r = 1; r <= 11; ++r) {
            const auto& n = notes[size_t(r - 1)];
            QCOMPARE(n.action, action::kSendTimed);
            QCOMPARE(n.message.status, int16_t(153));
            QCOMPARE(n.message.data1, kNotes[size_t(r - 1)]);
            QCOMPARE(n.message.data2, int16_t(onRows.contains(r) ? 127 : 0));
            QCOMPARE(n.time, double(time));
        }
    }

    // A set cell is struck at its velocity, held to 1..127; a cell that is off has none and
    // keeps none.
    void velocityOfACellIsSent_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("velocity");
        QTest::newRow("untouched") << true << 127 << 127;
        QTest::newRow("soft") << true << 40 << 40;
        QTest::newRow("the softest") << true << 1 << 1;
        QTest::newRow("below 1, held at 1") << true << -5 << 1;
        QTest::newRow("above 127, held at 127") << true << 300 << 127;
        QTest::newRow("a cell that is off") << false << 40 << 0;
    }
    void velocityOfACellIsSent() {
        QFETCH(bool, set);
        QFETCH(int, asked);
        QFETCH(int, velocity);
        Drums d;
        d.cell(3, 0).setValue(set ? 1 : 0);
        d.cell(5, 0).setValue(1);
        d.p.setVelocity(3, 0, asked);
        QCOMPARE(d.p.velocity(3, 0), velocity);
        QCOMPARE(int(d.bank(1).velocidad[3][0]), set ? velocity : 127);
        QCOMPARE(d.p.velocity(5, 0), 127);
        d.output().clearLog();
        d.p.Inicio.click();
        auto notes = d.output().notes();
        QCOMPARE(notes.size(), size_t(11));
        QCOMPARE(int(notes[2].message.data2), velocity);
        QCOMPARE(int(notes[4].message.data2), 127);
        d.p.Fin.click();
    }

    // Each velocity edit is a step of undo; undo and redo bring the pattern back, and a paste
    // carries the copied pattern's velocities.
    void velocityEditsUndoAndPaste() {
        Drums d;
        MDIForm1& mdi = d.app->mdi();
        d.p.form.Activate();
        d.cell(2, 4).setValue(1);
        d.p.setVelocity(2, 4, 90);
        d.p.setVelocity(2, 4, 30);
        mdi.Deshacer.click();
        QCOMPARE(d.p.velocity(2, 4), 90);
        mdi.Deshacer.click();
        QCOMPARE(d.p.velocity(2, 4), 127);
        mdi.Rehacer.click();
        mdi.Rehacer.click();
        QCOMPARE(d.p.velocity(2, 4), 30);
        // Undone in another pattern, the edit comes back with its pattern.
        d.p.Command1[1].click();
        mdi.Deshacer.click();
        QCOMPARE(d.p.Patron.text(), std::string("1"));
        QCOMPARE(d.p.velocity(2, 4), 90);
        mdi.Rehacer.click();

        mdi.Copiar_patron.click();
        d.p.Command1[2].click();
        d.cell(2, 4).setValue(1);
        d.cell(7, 9).setValue(1);
        d.p.setVelocity(7, 9, 12);
        mdi.Pegar_patron.click();
        QCOMPARE(d.bank(3), d.bank(1));
        QCOMPARE(d.p.velocity(2, 4), 30);
        QCOMPARE(d.p.velocity(7, 9), 0);
        mdi.Deshacer.click();
        QCOMPARE(d.p.velocity(2, 4), 127);
        QCOMPARE(d.p.velocity(7, 9), 12);
    }

    // However a cell is cleared, set again it is struck at full velocity; so is every cell
    // of a row filled at random.
    void aClearedCellComesBackAtFullVelocity_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("clicked off") << "click";
        QTest::newRow("Limpiar") << "limpiar";
        QTest::newRow("right button on the name") << "name";
        QTest::newRow("undone") << "undo";
        QTest::newRow("filled at random") << "random";
    }
    void aClearedCellComesBackAtFullVelocity() {
        QFETCH(QString, how);
        Drums d;
        d.p.form.Activate();
        d.cell(6, 8).setValue(1);
        d.p.setVelocity(6, 8, 20);
        if (how == "click") d.cell(6, 8).setValue(0);
        if (how == "limpiar") d.p.Command2.click();
        if (how == "name") d.p.Label_MouseDown(6, 2);
        if (how == "undo") {
            d.app->mdi().Deshacer.click();
            d.app->mdi().Deshacer.click();
        }
        if (how == "random") {
            d.random.setValues({0.9});
            d.p.Label_DblClick(6);
            for (int s = 0; s < 16; ++s)
                QCOMPARE(d.p.velocity(6, s), 127);
            return;
        }
        QCOMPARE(d.p.velocity(6, 8), 0);
        QCOMPARE(d.bank(1), PatronPerc{});
        d.cell(6, 8).setValue(1);
        QCOMPARE(d.p.velocity(6, 8), 127);
    }

    // The counter on entry decides the step, the lamps and the counter left behind.
    // With "Cambiar al final del compas" set, pattern 2 pressed at step 3 comes in at the
    // next step 0, its notes with it; unset, at once.
    void patternChangeOnTheBar_data() {
        QTest::addColumn<bool>("boxSet");
        QTest::newRow("set") << true;
        QTest::newRow("unset") << false;
    }
    void patternChangeOnTheBar() {
        QFETCH(bool, boxSet);
        Drums d;
        auto& out = d.output();
        d.bank(2) = sample(3);
        d.p.cambio.CambiarFinal.setValue(boxSet ? 1 : 0);
        d.p.Inicio.click();
        out.advance(125 * 2);  // steps 0 to 2
        d.p.Command1[1].click();
        QCOMPARE(d.p.Patron.text(), std::string(boxSet ? "1" : "2"));
        QCOMPARE(d.p.cambio.shown(d.p.Patron.text()), std::string(boxSet ? "1 > 2" : "2"));
        out.advance(125 * 12);  // steps 3 to 14
        QCOMPARE(d.comun().drums.pattern, int16_t(boxSet ? 1 : 2));
        out.advance(125);  // step 15
        const size_t before = out.notes().size();
        out.advance(125);  // step 0, pattern 2's
        QCOMPARE(d.comun().drums.pattern, int16_t(2));
        QCOMPARE(d.p.cambio.shown(d.p.Patron.text()), std::string("2"));
        size_t hits = 0;
        for (const auto& e : d.notesFrom(before))
            if (e.message.data2 > 0) ++hits;
        size_t expected = 0;
        for (int r = 1; r <= 11; ++r)
            expected += d.bank(2).celda[size_t(r)][0];
        QCOMPARE(hits, expected);
        d.p.Fin.click();
    }

    // The counter on entry decides the step, the lamps and the counter left behind.
    void stepCounterAndLamps_data() {
        // The counter left behind is the step played plus one and may be 16; it goes back to 0 on
        // the next entry, not on leaving.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("played");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("black");  // the lamp turned black, -1 none
        QTest::newRow("0") << 0 << 0 << 1 << 0 << -1;
        QTest::newRow("1") << 1 << 1 << 2 << 1 << 0;
        QTest::newRow("7") << 7 << 7 << 8 << 7 << 6;
        QTest::newRow("15") << 15 << 15 << 16 << 15 << 14;
        // Step 0 reached by wrapping darkens lamp 15, unlike an entry at 0, which darkens none.
        QTest::newRow("16 wraps") << 16 << 0 << 1 << 0 << 15;
        QTest::newRow("past 16 wraps too") << 300 << 0 << 1 << 0 << 15;
    }
    void stepCounterAndLamps() {
        QFETCH(int, entry);
        QFETCH(int, played);
        QFETCH(int, after);
        QFETCH(int, red);
        QFETCH(int, black);
        Drums d;
        numberSteps(d);
        auto& out = d.output();
        d.comun().Abrir_salida();
        // All lamps are made red first, so the one turned black stands out and an untouched lamp
        // can be told from a darkened one.
        for (int i = 0; i < 16; ++i)
            d.p.Shape1[size_t(i)].setFillColor(ShapeControl::kRed);
        d.comun().drums.step = static_cast<int16_t>(entry);
        out.clearLog();
        d.p.Toca_local_perc();
        QCOMPARE(stepsPlayed(out.notes()), std::vector<int>{played});
        QCOMPARE(d.comun().drums.step, int16_t(after));
        QCOMPARE(d.color(red), ShapeControl::kRed);
        // Only the lamp before the current one turns black; the others keep their colour.
        for (int i = 0; i < 16; ++i)
            if (i != red)
                QCOMPARE(d.color(i), i == black ? ShapeControl::kBlack : ShapeControl::kRed);
    }

    void negativeCounterFailsWithoutSending() {
        Drums d;
        auto& out = d.output();
        // The output is open, so the exception comes from the counter and not from a closed
        // device.
        d.comun().Abrir_salida();
        out.clearLog();
        d.comun().drums.step = -1;
        QVERIFY_THROWS_EXCEPTION(ProgramError, d.p.Toca_local_perc());
        QVERIFY(out.notes().empty());
        QCOMPARE(d.comun().drums.step, int16_t(-1));
    }

    void seventeenthCallPlaysStepZeroAgain() {
        Drums d;
        numberSteps(d);
        auto& out = d.output();
        d.comun().Abrir_salida();
        out.clearLog();
        for (int call = 1; call <= 17; ++call) {
            d.p.Toca_local_perc();
            // Call 17 gives (17 - 1) % 16 = 0, the same step as call 1.
            const int step = (call - 1) % 16;
            QCOMPARE(redLamps(d), std::vector<int>{step});
        }
        std::vector<int> expected;
        for (int s = 0; s < 16; ++s)
            expected.push_back(s);
        expected.push_back(0);
        QCOMPARE(stepsPlayed(out.notes()), expected);
        QCOMPARE(d.color(15), ShapeControl::kBlack);
        QCOMPARE(d.color(0), ShapeControl::kRed);
        QCOMPARE(d.comun().drums.step, int16_t(1));
    }

    void stopAfterStepSixThenStartPlaysStepSeven() {
        Drums d;
        numberSteps(d);
        auto& out = d.output();
        // Another mode beforehand shows that the start is what sets Percussion.
        d.comun().Modo = PlayMode::Chords;
        out.clearLog();
        d.p.Inicio.click();
        QCOMPARE(d.comun().Modo, PlayMode::Percussion);
        QVERIFY(!d.p.Inicio.enabled());
        QVERIFY(d.p.Fin.enabled());
        QCOMPARE(out.log[1].action, action::kOpen);
        QCOMPARE(out.log[2].action, action::kStepMark);  // before the first note
        // Step 0 sounded at the start, so six step lengths add steps 1 to 6 and leave the counter
        // at 7.
        out.advance(125 * 6);
        QCOMPARE(stepsPlayed(out.notes()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        d.p.Fin.click();
        QVERIFY(d.p.Inicio.enabled());
        QVERIFY(!d.p.Fin.enabled());
        QCOMPARE(d.comun().drums.step, int16_t(7));
        QCOMPARE(d.comun().Modo, PlayMode::Percussion);
        QCOMPARE(redLamps(d), std::vector<int>{6});  // the lamps stay as they were
        out.advance(1000);
        // Seven steps of eleven notes make 77; a clock still running would have added more.
        QCOMPARE(out.notes().size(), size_t(77));  // no ticks once stopped

        const size_t mark = out.notes().size();
        d.p.Inicio.click();
        QCOMPARE(stepsPlayed(d.notesFrom(mark)), std::vector<int>{7});
        QCOMPARE(d.color(7), ShapeControl::kRed);
        QCOMPARE(d.color(6), ShapeControl::kBlack);
        out.advance(125);
        QCOMPARE(stepsPlayed(d.notesFrom(mark)), (std::vector<int>{7, 8}));
    }

    // What is on screen is what sounds, also when a cell changes during play.
    void playReadsTheGridAsItIsNow() {
        Drums d;
        auto& out = d.output();
        d.p.Inicio.click();
        // Step 0 has already been sent, so the change can be heard no earlier than step 1.
        d.cell(3, 1).setValue(1);
        out.advance(125);
        auto notes = out.notes();
        QCOMPARE(notes.size(), size_t(22));
        // Index 2 is row 3 of step 0 and index 13, that is 11 + 2, is row 3 of step 1.
        QCOMPARE(notes[2].message.data2, int16_t(0));
        QCOMPARE(notes[13].message.data2, int16_t(127));
        // A change of tempo counts from the next step on.
        d.p.tempo.HScroll2.setValue(60);
        // The tick already set still comes after 125, but the notes it sends carry the new length,
        // 15000 / 60 = 250.
        out.advance(125);
        QCOMPARE(out.notes().size(), size_t(33));
        QCOMPARE(out.notes().back().time, 250.0);
    }

    void failedStartShowsTheErrorAndStaysStopped_data() {
        QTest::addColumn<bool>("failOpen");
        QTest::newRow("the device does not open") << true;
        QTest::newRow("the first step cannot be sent") << false;
    }
    void failedStartShowsTheErrorAndStaysStopped() {
        QFETCH(bool, failOpen);
        Drums d;
        auto& out = d.output();
        (failOpen ? out.failOpenWith : out.failSendWith) = "El dispositivo no responde";
        // A mode other than Percussion shows that a failed start leaves the mode as it was.
        d.comun().Modo = PlayMode::Chords;
        d.p.Inicio.click();
        QCOMPARE(d.dialogs.shown.size(), size_t(1));
        QCOMPARE(d.dialogs.shown[0], (MessageBox{"El dispositivo no responde", Buttons::Ok,
                                                 Icon::Exclamation, kProgramTitle}));
        QVERIFY(d.p.Inicio.enabled());
        QVERIFY(!d.p.Fin.enabled());
        QCOMPARE(d.comun().Modo, PlayMode::Chords);
        QCOMPARE(d.comun().drums.step, int16_t(0));
        QVERIFY(out.notes().empty());
    }
};

// The tests need an event loop at most and no widgets, so they run without a display. The moc file
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPercussion)
#include "test_percussion.moc"
