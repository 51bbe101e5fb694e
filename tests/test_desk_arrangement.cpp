// The song lists of the desk: pattern buttons, the focus, and the keys in a list.
#include <QTest>

#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

Q_DECLARE_METATYPE(std::vector<std::string>)
using Lists = std::array<std::vector<std::string>, 3>;
Q_DECLARE_METATYPE(Lists)

namespace {
constexpr int16_t kInsert = 45;
constexpr int16_t kDelete = 46;
constexpr int16_t kDown = 40;

// A list holding `items` at once (a full list of 32768 rows would take a refresh a row).
void fill(ListControl& list, const std::vector<std::string>& items, int selected) {
    list.setItems(items);
    list.setListIndex(selected);
}

// One key on list `index` as the musician's keyboard gives it: key down, key press when the
// key gives a character, then the list's own handling (`own`, e.g. the arrow moving the
// selection), then key up.
// The desk's values as its controls show them.
DeskModel shown(Mesa& m) {
    DeskModel d;
    for (size_t k = 0; k < 3; ++k)
        d.song[k] = m.List1[k].items();
    d.from = m.Desde.text();
    d.to = m.Hasta.text();
    d.tempo = m.tempo.HScroll2.value();
    d.swing = m.swing.Swing.value();
    for (int r = 0; r < Mesa::kRows; ++r)
        for (int c = 0; c < Mesa::kColumns; ++c)
            d.knobs[size_t(r)][size_t(c)] = m.knob(r, c).value();
    d.exportName = m.Text1.text();
    return d;
}

void key(Mesa& m, int16_t index, int16_t code, int16_t ascii = -1,
         const std::function<void()>& own = {}) {
    m.List1_KeyDown(index, code, 0);
    if (ascii >= 0) m.List1_KeyPress(index, ascii);
    if (own) own();
    m.List1_KeyUp(index, code, 0);
}
}  // namespace

class TestDeskArrangement : public QObject {
    Q_OBJECT
  private slots:
    void startState() {
        Fixture f;
        Mesa& m = f.app->mesa();
        QCOMPARE(m.Desde.text(), std::string("0"));
        QCOMPARE(m.Hasta.text(), std::string("0"));
        QCOMPARE(m.Text4.text(), std::string("0"));
        QCOMPARE(m.Patron.text(), std::string());
        QCOMPARE(m.Lista_actual, int16_t(0));
        for (auto& l : m.List1)
            QCOMPARE(l.count(), 0);
        QCOMPARE(m.List1[2].name(), std::string("List1(2)"));
        QCOMPARE(m.Command1[0].caption(), std::string("1"));
        QCOMPARE(m.Command1[15].caption(), std::string("16"));
        QVERIFY(m.Inicio.enabled());
        QVERIFY(m.Fin.enabled());
    }

    void insertAndDelete_data() {
        QTest::addColumn<std::vector<std::string>>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<std::vector<std::string>>("after");
        QTest::addColumn<QString>("countBox");
        QTest::addColumn<int>("selectedAfter");
        using V = std::vector<std::string>;
        // The copy stands above the copied row, which stays selected one row lower.
        QTest::newRow("insert second") << V{"3", "5"} << 1 << 45 << V{"3", "5", "5"} << "3" << 2;
        QTest::newRow("insert first") << V{"3", "5"} << 0 << 45 << V{"3", "3", "5"} << "3" << 1;
        QTest::newRow("delete second") << V{"3", "5", "5"} << 1 << 46 << V{"3", "5"} << "2" << -1;
        QTest::newRow("delete last") << V{"4"} << 0 << 46 << V{} << "0" << -1;
        // With no row selected Insert and Delete do nothing, the count box included.
        QTest::newRow("insert none") << V{"3", "5"} << -1 << 45 << V{"3", "5"} << "" << -1;
        QTest::newRow("insert empty") << V{} << -1 << 45 << V{} << "" << -1;
        QTest::newRow("delete none") << V{"3", "5"} << -1 << 46 << V{"3", "5"} << "" << -1;
        // Other keys change no row.
        QTest::newRow("down") << V{"3", "5"} << 0 << 40 << V{"3", "5"} << "" << 0;
    }
    void insertAndDelete() {
        QFETCH(std::vector<std::string>, items);
        QFETCH(int, selected);
        QFETCH(int, keyCode);
        QFETCH(std::vector<std::string>, after);
        QFETCH(QString, countBox);
        QFETCH(int, selectedAfter);
        Fixture f;
        Mesa& m = f.app->mesa();
        fill(m.List1[0], items, selected);
        fill(m.List1[1], {"1", "2"}, -1);
        key(m, 0, int16_t(keyCode));
        QCOMPARE(m.List1[0].items(), after);
        QCOMPARE(QString::fromStdString(m.TL[0].text()), countBox);
        QCOMPARE(m.List1[0].listIndex(), selectedAfter);
        // The other lists keep their rows.
        QCOMPARE(m.List1[1].count(), 2);
        QCOMPARE(m.TL[1].text(), std::string());
    }

    void insertThenDeleteKeepsTheCountBoxUpToDate() {
        Fixture f;
        Mesa& m = f.app->mesa();
        fill(m.List1[0], {"3", "5"}, 1);
        key(m, 0, kInsert);
        QCOMPARE(m.List1[0].items(), (std::vector<std::string>{"3", "5", "5"}));
        QCOMPARE(m.TL[0].text(), std::string("3"));
        key(m, 0, kDelete);
        QCOMPARE(m.List1[0].count(), 2);
        QCOMPARE(m.TL[0].text(), std::string("2"));
    }

    void selectionMovesAcrossTheLists() {
        // Bass and percussion lists of five rows, a chord list of two; the down arrow moves
        // the bass selection from row 2 to row 3.
        Fixture f;
        Mesa& m = f.app->mesa();
        fill(m.List1[0], {"1", "2", "3", "4", "5"}, 2);
        fill(m.List1[1], {"1", "2"}, 1);
        fill(m.List1[2], {"1", "2", "3", "4", "5"}, 0);
        m.List1_KeyDown(0, kDown, 0);
        // Key down selects the focused list's row in the others before the list moves, and
        // stops at the chord list, which has no row 2: the percussion list is not reached.
        QCOMPARE(m.List1[1].listIndex(), 1);
        QCOMPARE(m.List1[2].listIndex(), 0);
        m.List1[0].setListIndex(3);  // the list's own handling of the arrow
        m.List1_KeyUp(0, kDown, 0);
        QCOMPARE(m.List1[0].listIndex(), 3);
        QCOMPARE(m.List1[1].listIndex(), 1);
        QCOMPARE(m.List1[2].listIndex(), 3);
        QCOMPARE(m.Text4.text(), std::string("3"));
    }

    void keyDownSelectsTheRowInEveryListBeforeTheListMoves() {
        Fixture f;
        Mesa& m = f.app->mesa();
        for (auto& l : m.List1)
            fill(l, {"1", "2", "3", "4"}, 0);
        m.List1[1].setListIndex(2);  // chosen with the mouse: only that list moves
        QCOMPARE(m.List1[0].listIndex(), 0);
        m.List1_KeyDown(1, kDown, 0);
        for (auto& l : m.List1)
            QCOMPARE(l.listIndex(), 2);
        QCOMPARE(m.Text4.text(), std::string("0"));  // written only when the key is let go
        m.List1[1].setListIndex(3);
        m.List1_KeyUp(1, kDown, 0);
        for (auto& l : m.List1)
            QCOMPARE(l.listIndex(), 3);
        QCOMPARE(m.Text4.text(), std::string("3"));
    }

    void deleteLeavesNoRowSelectedAnywhere() {
        Fixture f;
        Mesa& m = f.app->mesa();
        for (auto& l : m.List1)
            fill(l, {"1", "2", "3"}, 1);
        key(m, 2, kDelete);
        QCOMPARE(m.List1[2].count(), 2);
        QCOMPARE(m.List1[0].count(), 3);
        for (auto& l : m.List1)
            QCOMPARE(l.listIndex(), -1);
        QCOMPARE(m.Text4.text(), std::string("-1"));
    }

    void typedCharacterReplacesTheEntry_data() {
        QTest::addColumn<std::vector<std::string>>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<std::string>>("after");
        using V = std::vector<std::string>;
        QTest::newRow("7 on a row") << V{"3", "12", "5"} << 1 << "7" << V{"3", "7", "5"};
        QTest::newRow("1 then 2") << V{"3"} << 0 << "12" << V{"2"};
        QTest::newRow("a letter") << V{"3", "4"} << 0 << "x" << V{"x", "4"};
        QTest::newRow("backspace") << V{"3"} << 0 << "\b" << V{"\b"};
        QTest::newRow("latin letter") << V{"3"} << 0 << QString::fromUtf8("\u00f1") << V{"\u00f1"};
        QTest::newRow("no row selected") << V{"3", "4"} << -1 << "7" << V{"3", "4"};
        QTest::newRow("empty list") << V{} << -1 << "7" << V{};
    }
    void typedCharacterReplacesTheEntry() {
        QFETCH(std::vector<std::string>, items);
        QFETCH(int, selected);
        QFETCH(QString, typed);
        QFETCH(std::vector<std::string>, after);
        Fixture f;
        Mesa& m = f.app->mesa();
        fill(m.List1[0], items, selected);
        for (QChar ch : typed)
            key(m, 0, 0, int16_t(ch.unicode()));
        QCOMPARE(m.List1[0].items(), after);
        QCOMPARE(m.List1[0].listIndex(), selected);
    }

    void patternButtons_data() {
        QTest::addColumn<int>("focused");  // the list clicked into first, -1 for none
        QTest::addColumn<std::vector<std::string>>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("written");  // the list written into
        QTest::addColumn<std::vector<std::string>>("after");
        QTest::addColumn<int>("selectedAfter");
        using V = std::vector<std::string>;
        // Before any list had the focus the buttons write into the bass list.
        QTest::newRow("no focus, empty") << -1 << V{} << -1 << 2 << 0 << V{"3"} << -1;
        QTest::newRow("no focus, row") << -1 << V{"1", "2"} << 0 << 15 << 0 << V{"16", "2"} << 0;
        QTest::newRow("chord list, empty") << 1 << V{} << -1 << 0 << 1 << V{"1"} << -1;
        QTest::newRow("chord list, row") << 1 << V{"1", "2"} << 1 << 9 << 1 << V{"1", "10"} << 1;
        // With no row selected the number is added at the end and no row is selected.
        QTest::newRow("percussion, none") << 2 << V{"4"} << -1 << 6 << 2 << V{"4", "7"} << -1;
    }
    void patternButtons() {
        QFETCH(int, focused);
        QFETCH(std::vector<std::string>, items);
        QFETCH(int, selected);
        QFETCH(int, button);
        QFETCH(int, written);
        QFETCH(std::vector<std::string>, after);
        QFETCH(int, selectedAfter);
        Fixture f;
        Mesa& m = f.app->mesa();
        std::vector<int> focusGiven;
        m.FocusRequested.connect([&](int16_t i) { focusGiven.push_back(i); });
        for (auto& l : m.List1)
            fill(l, items, selected);
        if (focused >= 0) m.List1[size_t(focused)].GotFocus();
        m.Command1[size_t(button)].click();
        for (int i = 0; i < 3; ++i) {
            const auto& list = m.List1[size_t(i)];
            QCOMPARE(list.items(), i == written ? after : items);
            QCOMPARE(m.TL[size_t(i)].text(),
                     i == written ? std::to_string(after.size()) : std::string());
            if (i == written) QCOMPARE(list.listIndex(), selectedAfter);
        }
        // The focus goes back to the list written into.
        QCOMPARE(focusGiven, std::vector<int>{written});
    }

    // A song list takes as many rows as a session keeps; the row past them is refused
    // with a message, from a pattern button as from Insert, and nothing changes.
    void aFullListTakesNoRowMore_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("named");  // how the message names the list
        QTest::newRow("pattern button, Perc") << "button" << 2 << "\"Perc\"";
        QTest::newRow("Insert, Perc") << "insert" << 2 << "\"Perc\"";
        QTest::newRow("pattern button, Bajo1") << "button" << 0 << "\"Bajo1\"";
        QTest::newRow("Insert, Acorde") << "insert" << 1 << "\"Acorde\"";
    }
    void aFullListTakesNoRowMore() {
        QFETCH(QString, way);
        QFETCH(int, list);
        QFETCH(QString, named);
        Fixture f;
        Mesa& m = f.app->mesa();
        ListControl& full = m.List1[size_t(list)];
        const auto index = int16_t(list);
        fill(full, std::vector<std::string>(kMaxListRows, "1"), way == "insert" ? 7 : -1);
        m.List1_GotFocus(index);
        if (way == "button") m.Command1_Click(4);
        if (way == "insert") key(m, index, kInsert);
        QCOMPARE(full.count(), kMaxListRows);
        QCOMPARE(full.item(kMaxListRows - 1), std::string("1"));
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        const std::string& text = f.dialogs.shown[0].text;
        QVERIFY2(text.find(named.toStdString()) != std::string::npos, text.c_str());
        QVERIFY2(text.find("32768") != std::string::npos, text.c_str());
        // One row fewer, the row goes in.
        full.removeItem(0);
        if (way == "button") m.Command1_Click(4);
        if (way == "insert") key(m, index, kInsert);
        QCOMPARE(full.count(), kMaxListRows);
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
    }

    void aSongIsBuiltFromTheButtonsAlone() {
        // 1, 2, 3, 1 on an empty list give four rows; a row selected afterwards is replaced
        // by the next button, and the button after that adds a row again.
        Fixture f;
        Mesa& m = f.app->mesa();
        m.List1[2].GotFocus();
        for (int b : {0, 1, 2, 0})
            m.Command1[size_t(b)].click();
        QCOMPARE(m.List1[2].items(), (std::vector<std::string>{"1", "2", "3", "1"}));
        QCOMPARE(m.TL[2].text(), std::string("4"));
        QCOMPARE(m.List1[2].listIndex(), -1);
        m.List1[2].setListIndex(1);
        m.Command1[15].click();
        QCOMPARE(m.List1[2].items(), (std::vector<std::string>{"1", "16", "3", "1"}));
        QCOMPARE(m.List1[2].listIndex(), 1);
        QCOMPARE(m.List1[0].count(), 0);
    }

    // With Fila completa set a pattern button writes into the three lists at once: a row at
    // the end of each with no row selected, else the selected row of each list that has it.
    void fullRowButtons_data() {
        QTest::addColumn<Lists>("before");
        QTest::addColumn<int>("selected");  // in the list last focused, the chord list
        QTest::addColumn<int>("button");
        QTest::addColumn<Lists>("after");
        QTest::newRow("empty desk") << Lists{} << -1 << 2 << Lists{{{"3"}, {"3"}, {"3"}}};
        QTest::newRow("in step") << Lists{{{"1"}, {"1"}, {"1"}}} << -1 << 1
                                 << Lists{{{"1", "2"}, {"1", "2"}, {"1", "2"}}};
        QTest::newRow("a row selected") << Lists{{{"1", "2"}, {"1", "2"}, {"1", "2"}}} << 1 << 6
                                        << Lists{{{"1", "7"}, {"1", "7"}, {"1", "7"}}};
        QTest::newRow("a shorter list keeps its rows")
            << Lists{{{"1", "2"}, {"1", "2"}, {"1"}}} << 1 << 15
            << Lists{{{"1", "16"}, {"1", "16"}, {"1"}}};
        QTest::newRow("uneven lists each get the row")
            << Lists{{{"1", "2"}, {}, {"4"}}} << -1 << 0
            << Lists{{{"1", "2", "1"}, {"1"}, {"4", "1"}}};
    }
    void fullRowButtons() {
        QFETCH(Lists, before);
        QFETCH(int, selected);
        QFETCH(int, button);
        QFETCH(Lists, after);
        Fixture f;
        Mesa& m = f.app->mesa();
        for (size_t i = 0; i < 3; ++i)
            fill(m.List1[i], before[i], -1);
        m.List1[1].GotFocus();
        m.List1[1].setListIndex(selected);
        m.FilaCompleta.setValue(1);
        std::vector<int> focusGiven;
        m.FocusRequested.connect([&](int16_t i) { focusGiven.push_back(i); });
        m.Command1[size_t(button)].click();
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(m.List1[i].items(), after[i]);
            QCOMPARE(m.TL[i].text(), std::to_string(after[i].size()));
        }
        QCOMPARE(m.List1[1].listIndex(), selected);
        QCOMPARE(focusGiven, std::vector<int>{1});
        // One press is one step back, for the three lists together.
        QVERIFY(m.edits.undo());
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(m.List1[i].items(), before[i]);
        QVERIFY(!m.edits.undo());
    }

    // A full list refuses the whole row: no list gets it.
    void aFullRowIsRefusedWhenOneListIsFull() {
        Fixture f;
        Mesa& m = f.app->mesa();
        fill(m.List1[2], std::vector<std::string>(kMaxListRows, "1"), -1);
        m.FilaCompleta.setValue(1);
        m.Command1_Click(4);
        QCOMPARE(m.List1[0].count(), 0);
        QCOMPARE(m.List1[1].count(), 0);
        QCOMPARE(m.List1[2].count(), kMaxListRows);
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QVERIFY(f.dialogs.shown[0].text.find("\"Perc\"") != std::string::npos);
    }

    // Control with Insert or Delete acts on the selected row of the three lists; a list
    // that has no such row keeps its rows.
    void ctrlInsertAndDeleteTheWholeRow_data() {
        QTest::addColumn<Lists>("before");
        QTest::addColumn<int>("list");  // the list the key goes to
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<Lists>("after");
        QTest::addColumn<int>("selectedAfter");
        const Lists song{{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}};
        QTest::newRow("insert")
            << song << 0 << 1 << 45
            << Lists{{{"1", "2", "2", "3"}, {"4", "5", "5", "6"}, {"7", "8", "8", "9"}}} << 2;
        QTest::newRow("delete") << song << 2 << 0 << 46
                                << Lists{{{"2", "3"}, {"5", "6"}, {"8", "9"}}} << -1;
        QTest::newRow("delete the last row")
            << song << 1 << 2 << 46 << Lists{{{"1", "2"}, {"4", "5"}, {"7", "8"}}} << -1;
        const Lists uneven{{{"1", "2", "3"}, {"4"}, {"7", "8"}}};
        QTest::newRow("insert, uneven")
            << uneven << 0 << 1 << 45 << Lists{{{"1", "2", "2", "3"}, {"4"}, {"7", "8", "8"}}} << 2;
        QTest::newRow("delete, uneven")
            << uneven << 2 << 1 << 46 << Lists{{{"1", "3"}, {"4"}, {"7"}}} << -1;
        // With no row selected nothing changes.
        QTest::newRow("insert, none") << song << 0 << -1 << 45 << song << -1;
        QTest::newRow("delete, none") << song << 0 << -1 << 46 << song << -1;
    }
    void ctrlInsertAndDeleteTheWholeRow() {
        QFETCH(Lists, before);
        QFETCH(int, list);
        QFETCH(int, selected);
        QFETCH(int, keyCode);
        QFETCH(Lists, after);
        QFETCH(int, selectedAfter);
        Fixture f;
        Mesa& m = f.app->mesa();
        for (size_t i = 0; i < 3; ++i)
            fill(m.List1[i], before[i], -1);
        m.List1[size_t(list)].setListIndex(selected);
        const auto idx = int16_t(list);
        m.List1_KeyDown(idx, int16_t(keyCode), 2);
        m.List1_KeyUp(idx, int16_t(keyCode), 2);
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(m.List1[i].items(), after[i]);
            if (after != before) QCOMPARE(m.TL[i].text(), std::to_string(after[i].size()));
        }
        QCOMPARE(m.List1[size_t(list)].listIndex(), selectedAfter);
        if (after == before) return;
        QVERIFY(m.edits.undo());
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(m.List1[i].items(), before[i]);
        QVERIFY(m.edits.redo());
        for (size_t i = 0; i < 3; ++i)
            QCOMPARE(m.List1[i].items(), after[i]);
    }

    // "Hasta el final" writes the song's last row, its longest list's, into Hasta.
    void hastaElFinal_data() {
        QTest::addColumn<Lists>("song");
        QTest::addColumn<QString>("hasta");
        QTest::newRow("four rows")
            << Lists{{{"1", "2", "3", "1"}, {"1", "2", "3", "1"}, {"1", "2", "3", "1"}}} << "3";
        QTest::newRow("the longest list") << Lists{{{"1"}, {"1", "2", "3", "4", "5"}, {}}} << "4";
        QTest::newRow("one row") << Lists{{{}, {}, {"2"}}} << "0";
        QTest::newRow("no song") << Lists{} << "0";
    }
    void hastaElFinal() {
        QFETCH(Lists, song);
        QFETCH(QString, hasta);
        Fixture f;
        Mesa& m = f.app->mesa();
        for (size_t i = 0; i < 3; ++i)
            fill(m.List1[i], song[i], -1);
        m.Hasta.setText("1");
        m.HastaFinal.click();
        QCOMPARE(QString::fromStdString(m.Hasta.text()), hasta);
        QCOMPARE(QString::fromStdString(m.model().to), hasta);
    }

    // The desk's "Cambiar al final del compas" sets and clears the three line windows'
    // boxes, and shows set while all three are.
    void theDesksBarBoxActsOnTheThreeLines() {
        Fixture f;
        Mesa& m = f.app->mesa();
        CheckControl* lines[] = {&f.app->bajo1().cambio.CambiarFinal,
                                 &f.app->bajo2().cambio.CambiarFinal,
                                 &f.app->percusion().cambio.CambiarFinal};
        auto values = [&] {
            std::vector<int> v;
            for (CheckControl* c : lines)
                v.push_back(c->value());
            return v;
        };
        QCOMPARE(m.CambiarFinal.value(), int16_t(0));
        m.CambiarFinal.setValue(1);
        QCOMPARE(values(), (std::vector<int>{1, 1, 1}));
        lines[1]->setValue(0);
        QCOMPARE(m.CambiarFinal.value(), int16_t(0));
        QCOMPARE(values(), (std::vector<int>{1, 0, 1}));
        lines[1]->setValue(1);
        QCOMPARE(m.CambiarFinal.value(), int16_t(1));
        m.CambiarFinal.setValue(0);
        QCOMPARE(values(), (std::vector<int>{0, 0, 0}));
    }

    // The desk's model holds what the desk shows, whichever way its controls change: the
    // sessions read and write nothing else.
    void theModelFollowsTheDesk_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("typed") << "typed";
        QTest::newRow("pattern buttons and keys") << "keys";
        QTest::newRow("undo and redo") << "undo";
        QTest::newRow("tempo, swing and knobs") << "bars";
        QTest::newRow("a session applied") << "session";
    }
    void theModelFollowsTheDesk() {
        QFETCH(QString, change);
        Fixture f;
        f.app->mdi().Load();
        Mesa& m = f.app->mesa();
        QVERIFY(m.model() == shown(m));
        const DeskModel fresh = m.model();
        const SessionData before = captureSession(*f.app);
        auto edit = [&] {
            m.Desde.setText("2");
            m.Hasta.setText("9 ");
            m.Text1.setText("toma");
            m.List1[1].GotFocus();
            for (int b : {3, 0, 15})
                m.Command1[size_t(b)].click();
            m.List1[1].setListIndex(1);
            key(m, 1, kInsert);
            key(m, 1, kDelete);
            m.List1[1].setListIndex(0);
            key(m, 1, 'x', 'x');
            m.List1[2].GotFocus();
            m.Command1[6].click();
        };
        if (change == "typed") {
            m.Desde.setText("2");
            m.Hasta.setText("9 ");
            m.Text1.setText("toma");
        }
        if (change == "keys") edit();
        if (change == "undo") {
            edit();
            QVERIFY(m.edits.undo());
            QVERIFY(m.edits.undo());
            QVERIFY(m.edits.redo());
        }
        if (change == "bars") {
            m.tempo.HScroll2.setValue(171);
            m.swing.Swing.setValue(40);
            m.knob(Mesa::kPan, Mesa::kAcord).setValue(12.5);
            m.Knob1.setValue(100);
        }
        if (change == "session") {
            edit();
            m.tempo.HScroll2.setValue(171);
            m.Knob1.setValue(100);
            QCOMPARE(applySession(*f.app, before), std::string());
            QVERIFY(m.model() == fresh);
        }
        if (change != "session") QVERIFY(!(m.model() == fresh));
        QVERIFY(m.model() == shown(m));
    }
};

QTEST_GUILESS_MAIN(TestDeskArrangement)
#include "test_desk_arrangement.moc"
