#include <QTest>
#include <functional>
#include <map>

#include "fixture.h"
#include "model/conditions.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

enum class Win { Perc, Bajo, Acordes, Mesa };

// A bank or pattern as digits, so that a difference reads as one.
template <class T>
QByteArray bytesOf(const T& v) {
    QByteArray raw(reinterpret_cast<const char*>(&v), static_cast<int>(sizeof v));
    return raw.toHex(':');
}

// The program after start-up, with a few edits already made on every window so that no
// undo ends on an empty pattern by chance.
struct Edited : Fixture {
    std::vector<std::string> notes;
    Edited() {
        app->mdi().Load();
        random.setValues({0.1, 0.7, 0.4, 0.9, 0.2, 0.6, 0.3});
        app->mdi().Estado.connect([this](const std::string& t) { notes.push_back(t); });
        Percusion& p = app->percusion();
        p.Inst(1)[0].setValue(1);
        p.Inst(3)[4].setValue(1);
        Bajo1& b = app->bajo1();
        b.VScroll1[2].setValue(5);
        b.Check2[1].setValue(1);
        b.Check3[6].setValue(1);
        Bajo2& a = app->bajo2();
        a.VScroll1[1].setValue(4);
        a.Acord[1].setText("2");
        a.Check1[3].setValue(1);
        a.Check3[9].setValue(1);
        Mesa& m = app->mesa();
        for (int16_t list : {0, 1, 2, 0}) {
            m.List1_GotFocus(list);
            m.List1[static_cast<size_t>(list)].setListIndex(-1);
            m.Command1_Click(static_cast<int16_t>(list + 2));
        }
    }
    WindowState& form(Win w) {
        switch (w) {
            case Win::Perc:
                return app->percusion().form;
            case Win::Bajo:
                return app->bajo1().form;
            case Win::Acordes:
                return app->bajo2().form;
            case Win::Mesa:
                break;
        }
        return app->mesa().form;
    }
    size_t depth(Win w) {
        switch (w) {
            case Win::Perc:
                return app->percusion().edits.history().depth();
            case Win::Bajo:
                return app->bajo1().edits.history().depth();
            case Win::Acordes:
                return app->bajo2().edits.history().depth();
            case Win::Mesa:
                break;
        }
        return app->mesa().edits.history().depth();
    }
    // The window's bank (or song) and what its controls show, in one text. The note names
    // are left out: a name first reads "C1" and, once its bar has moved, the bare name.
    QByteArray state(Win w) {
        QByteArray s;
        auto add = [&s](const std::string& t) { s += QByteArray::fromStdString(t) + ' '; };
        switch (w) {
            case Win::Perc: {
                Percusion& p = app->percusion();
                s += bytesOf(comun().drums.bank);
                add(p.Patron.text());
                add("corcheas " + std::to_string(p.swing.Corcheas.value()));
                for (int r = 1; r <= 11; ++r)
                    for (auto& c : p.Inst(r))
                        add(std::to_string(c.value()));
                break;
            }
            case Win::Bajo: {
                Bajo1& b = app->bajo1();
                s += bytesOf(comun().bass.bank);
                add(b.Patron.text());
                add("corcheas " + std::to_string(b.swing.Corcheas.value()));
                for (size_t i = 0; i < 16; ++i)
                    add(std::to_string(b.VScroll1[i].value()) +
                        std::to_string(b.Check1[i].value()) + std::to_string(b.Check2[i].value()) +
                        std::to_string(b.Check3[i].value()));
                break;
            }
            case Win::Acordes: {
                Bajo2& a = app->bajo2();
                s += bytesOf(comun().chords.bank);
                add(a.Patron.text());
                add("corcheas " + std::to_string(a.swing.Corcheas.value()));
                for (size_t i = 0; i < 16; ++i)
                    add(std::to_string(a.VScroll1[i].value()) + "/" + a.Acord[i].text() +
                        std::to_string(a.Check1[i].value()) + std::to_string(a.Check2[i].value()) +
                        std::to_string(a.Check3[i].value()));
                break;
            }
            case Win::Mesa: {
                Mesa& m = app->mesa();
                add("corcheas " + std::to_string(m.swing.Corcheas.value()));
                for (size_t l = 0; l < 3; ++l) {
                    for (const auto& e : m.List1[l].items())
                        add(e);
                    add("| " + m.TL[l].text());
                }
                break;
            }
        }
        return s;
    }
};

using Edit = std::function<void(Edited&)>;

const std::map<QString, Edit>& edits() {
    static const std::map<QString, Edit> table{
        {"celda", [](Edited& f) { f.app->percusion().Inst(5)[7].setValue(1); }},
        {"limpiar", [](Edited& f) { f.app->percusion().Command2.click(); }},
        {"fila borrada", [](Edited& f) { f.app->percusion().Label_MouseDown(1, 2); }},
        {"fila al azar", [](Edited& f) { f.app->percusion().Label_DblClick(6); }},
        {"altura", [](Edited& f) { f.app->bajo1().VScroll1[9].setValue(20); }},
        {"mudo", [](Edited& f) { f.app->bajo1().Check1[4].setValue(1); }},
        {"acento", [](Edited& f) { f.app->bajo1().Check2[1].setValue(0); }},
        {"ligado", [](Edited& f) { f.app->bajo1().Check3[11].setValue(1); }},
        {"ligado de acordes", [](Edited& f) { f.app->bajo2().Check3[9].setValue(0); }},
        {"generador R", [](Edited& f) { f.app->bajo1().Command2.click(); }},
        {"generador >", [](Edited& f) { f.app->bajo1().Command4.click(); }},
        {"generador Iolian", [](Edited& f) { f.app->bajo1().Command7.click(); }},
        {"fila de acentos al azar", [](Edited& f) { f.app->bajo1().Label5_DblClick(); }},
        {"tipo de acorde", [](Edited& f) { f.app->bajo2().Acord[6].setText("4"); }},
        {"raiz", [](Edited& f) { f.app->bajo2().VScroll1[0].setValue(9); }},
        {"generador de acordes", [](Edited& f) { f.app->bajo2().Command2.click(); }},
        {"escala de acordes", [](Edited& f) { f.app->bajo2().Command9.click(); }},
        {"mudos borrados", [](Edited& f) { f.app->bajo2().Label4_MouseMove(Bajo2::kRightButton); }},
        {"corcheas de percusion", [](Edited& f) { f.app->percusion().swing.Corcheas.setValue(1); }},
        {"corcheas del bajo", [](Edited& f) { f.app->bajo1().swing.Corcheas.setValue(1); }},
        {"corcheas de acordes", [](Edited& f) { f.app->bajo2().swing.Corcheas.setValue(1); }},
        {"corcheas de la mesa", [](Edited& f) { f.app->mesa().swing.Corcheas.setValue(1); }},
        {"boton de patron en la cancion", [](Edited& f) { f.app->mesa().Command1_Click(8); }},
        {"fila copiada (Insert)",
         [](Edited& f) {
             f.app->mesa().List1[0].setListIndex(0);
             f.app->mesa().List1_KeyDown(0, 45, 0);
         }},
        {"fila borrada (Supr)",
         [](Edited& f) {
             f.app->mesa().List1[1].setListIndex(0);
             f.app->mesa().List1_KeyDown(1, 46, 0);
         }},
        {"tecla escrita",
         [](Edited& f) {
             f.app->mesa().List1[0].setListIndex(1);
             f.app->mesa().List1_KeyPress(0, '7');
         }},
    };
    return table;
}

}  // namespace

class TestEditing : public QObject {
    Q_OBJECT
  private slots:
    void everyEditIsOneStepUndoneAndRedone_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("edit");
        auto row = [](const char* name, Win w) {
            QTest::newRow(name) << static_cast<int>(w) << QString(name);
        };
        row("celda", Win::Perc);
        row("limpiar", Win::Perc);
        row("fila borrada", Win::Perc);
        row("fila al azar", Win::Perc);
        row("altura", Win::Bajo);
        row("mudo", Win::Bajo);
        row("acento", Win::Bajo);
        row("ligado", Win::Bajo);
        row("generador R", Win::Bajo);
        row("generador >", Win::Bajo);
        row("generador Iolian", Win::Bajo);
        row("fila de acentos al azar", Win::Bajo);
        row("tipo de acorde", Win::Acordes);
        row("raiz", Win::Acordes);
        row("generador de acordes", Win::Acordes);
        row("escala de acordes", Win::Acordes);
        row("mudos borrados", Win::Acordes);
        row("ligado de acordes", Win::Acordes);
        row("corcheas de percusion", Win::Perc);
        row("corcheas del bajo", Win::Bajo);
        row("corcheas de acordes", Win::Acordes);
        row("corcheas de la mesa", Win::Mesa);
        row("boton de patron en la cancion", Win::Mesa);
        row("fila copiada (Insert)", Win::Mesa);
        row("fila borrada (Supr)", Win::Mesa);
        row("tecla escrita", Win::Mesa);
    }
    // The bank and the window's controls after each undo and redo are those before and
    // after the edit; the edit is one step however many controls it set.
    void everyEditIsOneStepUndoneAndRedone() {
        QFETCH(int, window);
        QFETCH(QString, edit);
        auto w = static_cast<Win>(window);
        Edited f;
        f.form(w).Activate();
        size_t depth = f.depth(w);
        QByteArray before = f.state(w);
        edits().at(edit)(f);
        QByteArray after = f.state(w);
        QVERIFY(before != after);
        QCOMPARE(f.depth(w), depth + 1);
        for (int round = 0; round < 2; ++round) {
            f.app->mdi().Deshacer.click();
            QCOMPARE(f.state(w), before);
            f.app->mdi().Rehacer.click();
            QCOMPARE(f.state(w), after);
        }
        // Redo past the newest step, and undo past the oldest, change nothing.
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(w), after);
        for (size_t i = 0; i < depth + 3; ++i)
            f.app->mdi().Deshacer.click();
        QCOMPARE(f.depth(w), size_t{0});
    }

    // The generators write pitches, roots, mutes and accents; the ties stay as they were.
    void generatorsKeepTheTies() {
        Edited f;
        f.app->bajo1().Command2.click();
        f.app->bajo1().Label4_DblClick();
        f.app->bajo2().Command2.click();
        QCOMPARE(f.comun().bass.bank[1].Ligado[6], uint8_t(1));
        QCOMPARE(f.app->bajo1().Check3[6].value(), int16_t(1));
        QCOMPARE(f.comun().chords.bank[1].Ligado[9], uint8_t(1));
        QCOMPARE(f.app->bajo2().Check3[9].value(), int16_t(1));
    }

    // Undo makes the pattern it changes current, through the pattern buttons, and loads it.
    void undoAcrossPatternSwitches_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("percusion") << static_cast<int>(Win::Perc);
        QTest::newRow("bajo") << static_cast<int>(Win::Bajo);
        QTest::newRow("acordes") << static_cast<int>(Win::Acordes);
    }
    void undoAcrossPatternSwitches() {
        QFETCH(int, window);
        auto w = static_cast<Win>(window);
        Edited f;
        f.form(w).Activate();
        auto pick = [&](int index) {
            if (w == Win::Perc) f.app->percusion().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Bajo) f.app->bajo1().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Acordes) f.app->bajo2().Command1[static_cast<size_t>(index)].click();
        };
        auto change = [&](int step) {
            if (w == Win::Perc) f.app->percusion().Inst(2)[static_cast<size_t>(step)].setValue(1);
            if (w == Win::Bajo) f.app->bajo1().VScroll1[static_cast<size_t>(step)].setValue(11);
            if (w == Win::Acordes) f.app->bajo2().Acord[static_cast<size_t>(step)].setText("5");
        };
        QByteArray onOne = f.state(w);
        change(3);
        QByteArray onOneEdited = f.state(w);
        pick(6);
        QByteArray onSeven = f.state(w);
        change(8);
        QByteArray onSevenEdited = f.state(w);
        pick(11);  // switching patterns is no step of its own

        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(w), onSeven);
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(w), onOne);
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(w), onOneEdited);
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(w), onSevenEdited);
    }

    // The Corcheas box belongs to the window, not to a pattern: undoing it sets the box back
    // and leaves the pattern shown and the bank as they are; the line follows the box.
    void theEighthsBoxIsAStepOfItsWindow() {
        Edited f;
        Percusion& p = f.app->percusion();
        p.form.Activate();
        p.swing.Corcheas.setValue(1);
        QVERIFY(f.comun().drums.swingEighths);
        p.Command1[4].click();
        p.Inst(2)[3].setValue(1);
        const QByteArray edited = f.state(Win::Perc);
        f.app->mdi().Deshacer.click();  // the cell
        QVERIFY(f.comun().drums.swingEighths);
        const auto bank = f.comun().drums.bank;
        f.app->mdi().Deshacer.click();  // the box
        QCOMPARE(p.swing.Corcheas.value(), int16_t(0));
        QVERIFY(!f.comun().drums.swingEighths);
        QCOMPARE(p.Patron.text(), std::string("5"));
        QVERIFY(f.comun().drums.bank == bank);
        f.app->mdi().Rehacer.click();
        QVERIFY(f.comun().drums.swingEighths);
        QCOMPARE(p.Patron.text(), std::string("5"));
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(Win::Perc), edited);
    }

    // Each window keeps its own history: the active window's acts, the others stay.
    void theActiveWindowsHistoryActs() {
        Edited f;
        QByteArray drums = f.state(Win::Perc);
        QByteArray bass = f.state(Win::Bajo);
        f.app->percusion().Inst(9)[9].setValue(1);
        f.app->bajo1().Check1[9].setValue(1);
        QByteArray drumsEdited = f.state(Win::Perc);
        f.app->bajo1().form.Activate();
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(Win::Bajo), bass);
        QCOMPARE(f.state(Win::Perc), drumsEdited);
        f.app->percusion().form.Activate();
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(Win::Perc), drums);
        // The device window has no history: the menu does nothing there.
        f.app->bajo1().form.Activate();
        f.app->devices().form.Activate();
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(Win::Bajo), bass);
    }

    // At least two hundred steps are kept; past the history's depth the oldest go first.
    void twoHundredStepsAndMore() {
        Edited f;
        Bajo1& b = f.app->bajo1();
        b.form.Activate();
        std::vector<QByteArray> states{f.state(Win::Bajo)};
        for (size_t i = 0; i < 300; ++i) {
            CheckControl& mute = b.Check1[i % 16];
            mute.setValue(static_cast<int16_t>(1 - mute.value()));
            states.push_back(f.state(Win::Bajo));
        }
        size_t undone = 0;
        while (b.edits.history().canUndo()) {
            f.app->mdi().Deshacer.click();
            ++undone;
        }
        QVERIFY(undone >= 200);
        QVERIFY(undone < states.size());
        // The steps kept are the newest ones.
        QCOMPARE(f.state(Win::Bajo), states[states.size() - 1 - undone]);
        for (size_t i = 0; i < undone; ++i)
            f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(Win::Bajo), states.back());
    }

    // The desk's steps taken back one by one over a longer song, each edit in another
    // place (a row typed over in each list, rows copied and deleted at the start, inside
    // and at the end, a row added by a pattern button): every undo and redo gives the song
    // exactly as it was after that step. An edit after some undos drops the steps undone.
    void deskStepsUndoneAndRedoneInTurn() {
        Edited f;
        Mesa& m = f.app->mesa();
        m.form.Activate();
        {
            auto quiet = m.edits.quiet();
            for (size_t l = 0; l < 3; ++l) {
                std::vector<std::string> rows;
                for (int r = 0; r < 40; ++r)
                    rows.push_back(std::to_string((r + static_cast<int>(l)) % 16 + 1));
                m.List1[l].setItems(rows);
                m.TL[l].setText("40");
            }
        }
        f.app->mesa().edits.clear();
        auto at = [&](int16_t list, int row) {
            m.List1_GotFocus(list);
            m.List1[static_cast<size_t>(list)].setListIndex(row);
        };
        const std::vector<std::function<void()>> steps{
            [&] { at(0, 5), m.List1_KeyPress(0, '9'); },
            [&] { at(2, 39), m.List1_KeyPress(2, 'A'); },
            [&] { at(1, 0), m.List1_KeyDown(1, 45, 0); },  // copied at the start
            [&] { at(0, 20), m.List1_KeyDown(0, 45, 0); },
            [&] { at(2, 0), m.List1_KeyDown(2, 46, 0); },   // deleted at the start
            [&] { at(1, 40), m.List1_KeyDown(1, 46, 0); },  // the last row
            [&] { at(0, 12), m.Command1_Click(15); },
            [&] { at(2, -1), m.Command1_Click(3); },  // added at the end
            [&] { at(1, 7), m.List1_KeyPress(1, '3'); },
            [&] { at(1, 8), m.List1_KeyPress(1, '3'); },
        };
        std::vector<QByteArray> states{f.state(Win::Mesa)};
        for (const auto& step : steps) {
            step();
            states.push_back(f.state(Win::Mesa));
            QVERIFY(states.back() != states[states.size() - 2]);
        }
        QCOMPARE(f.depth(Win::Mesa), steps.size());
        for (size_t i = states.size() - 1; i-- > 0;) {
            f.app->mdi().Deshacer.click();
            QCOMPARE(f.state(Win::Mesa), states[i]);
        }
        for (size_t i = 1; i < states.size(); ++i) {
            f.app->mdi().Rehacer.click();
            QCOMPARE(f.state(Win::Mesa), states[i]);
        }
        for (int i = 0; i < 4; ++i)
            f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(Win::Mesa), states[states.size() - 5]);
        at(0, 30);
        m.List1_KeyPress(0, 'B');
        const QByteArray branched = f.state(Win::Mesa);
        QVERIFY(!m.edits.history().canRedo());
        f.app->mdi().Rehacer.click();
        QCOMPARE(f.state(Win::Mesa), branched);
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(Win::Mesa), states[states.size() - 5]);
        f.app->mdi().Deshacer.click();
        QCOMPARE(f.state(Win::Mesa), states[states.size() - 6]);
    }

    // An undo while the line plays is heard from the next step: the step reads the
    // controls, which undo has loaded.
    void undoWhilePlayingIsHeardFromTheNextStep() {
        Edited f;
        Percusion& p = f.app->percusion();
        p.form.Activate();
        p.Inicio.click();
        RecordingOutput& out = *f.out;
        p.Inst(11)[1].setValue(1);  // Contras Abiertos on step 1
        out.clearLog();
        out.nextTick();  // step 1
        auto velocityOf46 = [&out] {
            for (const auto& e : out.notes())
                if (e.message.data1 == 46) return e.message.data2;
            return int16_t{-1};
        };
        QCOMPARE(velocityOf46(), int16_t{127});
        p.Inst(11)[2].setValue(1);
        f.app->mdi().Deshacer.click();
        out.clearLog();
        out.nextTick();  // step 2: undone
        QCOMPARE(velocityOf46(), int16_t{0});
        p.Fin.click();
    }

    void copyAndPasteBetweenPatterns_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("percusion") << static_cast<int>(Win::Perc);
        QTest::newRow("bajo") << static_cast<int>(Win::Bajo);
        QTest::newRow("acordes") << static_cast<int>(Win::Acordes);
    }
    // A pattern pasted over another is the copied one, on screen and in the bank, and the
    // paste is one step of undo.
    void copyAndPasteBetweenPatterns() {
        QFETCH(int, window);
        auto w = static_cast<Win>(window);
        Edited f;
        MDIForm1& mdi = f.app->mdi();
        f.form(w).Activate();
        auto pick = [&](int index) {
            if (w == Win::Perc) f.app->percusion().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Bajo) f.app->bajo1().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Acordes) f.app->bajo2().Command1[static_cast<size_t>(index)].click();
        };
        mdi.Copiar_patron.click();
        pick(4);
        QByteArray five = f.state(w);
        size_t depth = f.depth(w);
        mdi.Pegar_patron.click();
        QCOMPARE(f.depth(w), depth + 1);
        // Pattern 5 now holds what pattern 1 holds, and the screen shows it.
        QByteArray pasted = f.state(w);
        QVERIFY(pasted != five);
        pick(0);
        pick(4);
        QCOMPARE(f.state(w), pasted);
        if (w == Win::Perc)
            QCOMPARE(comun_bank(f.comun().drums.bank, 5), comun_bank(f.comun().drums.bank, 1));
        if (w == Win::Bajo)
            QCOMPARE(comun_bank(f.comun().bass.bank, 5), comun_bank(f.comun().bass.bank, 1));
        if (w == Win::Acordes)
            QCOMPARE(comun_bank(f.comun().chords.bank, 5), comun_bank(f.comun().chords.bank, 1));
        // The ties came along.
        if (w == Win::Bajo) QCOMPARE(f.app->bajo1().Check3[6].value(), int16_t(1));
        if (w == Win::Acordes) QCOMPARE(f.app->bajo2().Check3[9].value(), int16_t(1));
        mdi.Deshacer.click();
        QCOMPARE(f.state(w), five);
        QVERIFY(f.notes.empty());
    }

    void variationsTravelWithThePattern_data() { copyAndPasteBetweenPatterns_data(); }
    // A pattern's length, triplets and step variations have no step control: a paste or a
    // duplicate carries them, its undo takes them back, and a generator leaves them be.
    void variationsTravelWithThePattern() {
        QFETCH(int, window);
        auto w = static_cast<Win>(window);
        Edited f;
        MDIForm1& mdi = f.app->mdi();
        f.form(w).Activate();
        auto vary = [](auto& pattern, Variaciones& v) {
            pattern.Pasos = 7;
            pattern.Tresillo = true;
            v.Probabilidad[3] = 40;
            v.Condicion[5] = cond::kNotFirst;
            v.Repeticiones[0] = 3;
            v.Desplazamiento[2] = -25;
        };
        auto check = [&](int n, bool varied) {
            auto same = [&](const auto& p, const Variaciones& v) {
                const bool is = p.Pasos == 7 && p.Tresillo && v.Probabilidad[3] == 40 &&
                                v.Condicion[5] == cond::kNotFirst && v.Repeticiones[0] == 3 &&
                                v.Desplazamiento[2] == -25;
                const bool plain = p.Pasos == kSteps && !p.Tresillo && v == Variaciones{};
                return varied ? is : plain;
            };
            const auto k = static_cast<size_t>(n);
            if (w == Win::Perc)
                return same(f.comun().drums.bank[k], f.comun().drums.bank[k].Var[2]);
            if (w == Win::Bajo) return same(f.comun().bass.bank[k], f.comun().bass.bank[k].Var);
            return same(f.comun().chords.bank[k], f.comun().chords.bank[k].Var);
        };
        if (w == Win::Perc) vary(f.comun().drums.bank[1], f.comun().drums.bank[1].Var[2]);
        if (w == Win::Bajo) vary(f.comun().bass.bank[1], f.comun().bass.bank[1].Var);
        if (w == Win::Acordes) vary(f.comun().chords.bank[1], f.comun().chords.bank[1].Var);
        mdi.Copiar_patron.click();
        auto pick = [&](int index) {
            if (w == Win::Perc) f.app->percusion().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Bajo) f.app->bajo1().Command1[static_cast<size_t>(index)].click();
            if (w == Win::Acordes) f.app->bajo2().Command1[static_cast<size_t>(index)].click();
        };
        pick(4);
        mdi.Pegar_patron.click();
        QVERIFY(check(5, true));
        mdi.Deshacer.click();
        QVERIFY(check(5, false));
        mdi.Rehacer.click();
        QVERIFY(check(5, true));
        pick(0);
        mdi.Duplicar_patron.click();
        const int dup = std::stoi(w == Win::Perc   ? f.app->percusion().Patron.text()
                                  : w == Win::Bajo ? f.app->bajo1().Patron.text()
                                                   : f.app->bajo2().Patron.text());
        QVERIFY(dup != 1 && dup != 5);
        QVERIFY(check(dup, true));
        pick(0);
        if (w == Win::Perc) f.app->percusion().Label_DblClick(2);
        if (w == Win::Bajo) f.app->bajo1().Command2.click();
        if (w == Win::Acordes) f.app->bajo2().Command2.click();
        QVERIFY(check(1, true));
    }

    // A pattern pastes only onto a line of its own kind; elsewhere the status line says why
    // and nothing changes.
    void pasteIsRefusedAcrossKinds() {
        Edited f;
        MDIForm1& mdi = f.app->mdi();
        mdi.Pegar_patron.click();  // nothing copied yet
        QCOMPARE(f.notes.size(), size_t{1});
        f.app->bajo1().form.Activate();
        mdi.Copiar_patron.click();
        QByteArray drums = f.state(Win::Perc), chords = f.state(Win::Acordes);
        QByteArray song = f.state(Win::Mesa);
        f.app->percusion().form.Activate();
        mdi.Pegar_patron.click();
        f.app->bajo2().form.Activate();
        mdi.Pegar_patron.click();
        f.app->mesa().form.Activate();
        mdi.Pegar_patron.click();
        mdi.Copiar_patron.click();  // the desk has no pattern to copy
        QCOMPARE(f.state(Win::Perc), drums);
        QCOMPARE(f.state(Win::Acordes), chords);
        QCOMPARE(f.state(Win::Mesa), song);
        QCOMPARE(f.notes.size(), size_t{5});
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(std::any_cast<Patron_bajo1>(&mdi.copiado()));
    }

    // A line window whose pattern box names no pattern has none to copy or duplicate: the
    // status line says so and neither the copy kept nor the line changes.
    void noPatternShownIsNotCopied_data() {
        QTest::addColumn<Win>("w");
        QTest::addColumn<QString>("box");
        QTest::newRow("Percusiones, empty") << Win::Perc << "";
        QTest::newRow("Bajos, not a number") << Win::Bajo << "x";
        QTest::newRow("Acordes, past 16") << Win::Acordes << "17";
    }
    void noPatternShownIsNotCopied() {
        QFETCH(Win, w);
        QFETCH(QString, box);
        Edited f;
        MDIForm1& mdi = f.app->mdi();
        TextControl& patron = w == Win::Perc   ? f.app->percusion().Patron
                              : w == Win::Bajo ? f.app->bajo1().Patron
                                               : f.app->bajo2().Patron;
        patron.setText(box.toStdString());
        f.form(w).Activate();
        const QByteArray before = f.state(w);
        mdi.Copiar_patron.click();
        mdi.Duplicar_patron.click();
        QCOMPARE(f.notes, (std::vector<std::string>{"Solo se copia el patron de una linea",
                                                    "No queda ningun patron libre"}));
        QVERIFY(!mdi.copiado().has_value());
        QCOMPARE(f.state(w), before);
    }

    // "Duplicar en el siguiente patron libre": the first empty pattern gets a copy and
    // becomes current; one step of undo empties it again.
    void duplicateIntoTheFirstFreePattern() {
        Edited f;
        Percusion& p = f.app->percusion();
        MDIForm1& mdi = f.app->mdi();
        p.form.Activate();
        p.Command1[1].click();
        p.Inst(2)[2].setValue(1);  // pattern 2 is taken
        p.Command1[0].click();
        PatronPerc one = f.comun().drums.bank[1];
        mdi.Duplicar_patron.click();
        QCOMPARE(p.Patron.text(), std::string("3"));
        QVERIFY(f.comun().drums.bank[3] == one);
        QCOMPARE(p.Inst(1)[0].value(), int16_t{1});
        mdi.Deshacer.click();
        QVERIFY(isEmptyPattern(f.comun().drums.bank[3]));
        QCOMPARE(p.Patron.text(), std::string("3"));
        QCOMPARE(p.Inst(1)[0].value(), int16_t{0});
        QVERIFY(f.notes.empty());

        // With every pattern taken, nothing changes and the status line says so.
        for (auto& pattern : f.comun().drums.bank)
            pattern.celda[1][15] = 1;
        p.Command1[0].click();
        QByteArray full = f.state(Win::Perc);
        mdi.Duplicar_patron.click();
        QCOMPARE(f.state(Win::Perc), full);
        QCOMPARE(f.notes.size(), size_t{1});
    }

    // The chord line's octave and program, kept in its records, are the window's: an undo
    // leaves them as they are.
    void chordUndoKeepsTheWindowsOctaveAndProgram() {
        Edited f;
        Bajo2& a = f.app->bajo2();
        a.form.Activate();
        a.Check2[7].setValue(1);
        a.Combo1.setListIndex(4);
        f.app->mdi().Deshacer.click();
        QCOMPARE(a.Check2[7].value(), int16_t{0});
        QCOMPARE(int(f.comun().chords.bank[1].Octava), 4);
    }

    void tapTempo_data() {
        QTest::addColumn<QList<double>>("taps");
        QTest::addColumn<int>("tempo");  // 100, the tempo before, when the taps set none
        QTest::newRow("cuatro golpes a 500 ms") << QList<double>{0, 500, 1000, 1500} << 120;
        QTest::newRow("tres golpes no bastan") << QList<double>{0, 500, 1000} << 100;
        QTest::newRow("los cuatro ultimos intervalos")
            << QList<double>{0, 1000, 1500, 2000, 2500, 3000} << 120;
        QTest::newRow("media redondeada") << QList<double>{0, 333, 667, 1000} << 180;
        QTest::newRow("media desigual") << QList<double>{0, 400, 1000, 1400, 2000} << 120;
        QTest::newRow("una pausa de dos segundos empieza otra cuenta")
            << QList<double>{0, 500, 1000, 3000, 3400, 3800} << 100;
        QTest::newRow("la cuenta nueva llega a cuatro")
            << QList<double>{0, 500, 1000, 3000, 3400, 3800, 4200} << 150;
        QTest::newRow("casi dos segundos es la misma cuenta")
            << QList<double>{0, 1999, 3998, 5997} << 30;
        QTest::newRow("mas de 250 queda en 250") << QList<double>{0, 100, 200, 300} << 250;
        QTest::newRow("un reloj que vuelve atras empieza otra cuenta")
            << QList<double>{0, 500, 1000, 400, 900, 1400} << 100;
        QTest::newRow("la cuenta tras el reloj vuelto atras llega a cuatro")
            << QList<double>{0, 500, 1000, 400, 800, 1200, 1600} << 150;
    }
    // "Tap" on the desk, on a clock the test moves: the desk's tempo and so every line's.
    void tapTempo() {
        QFETCH(QList<double>, taps);
        QFETCH(int, tempo);
        Edited f;
        double now = 50000;
        f.app->clockMs = [&now] { return now; };
        Mesa& m = f.app->mesa();
        m.tempo.HScroll2.setValue(100);
        for (double t : taps) {
            now = 50000 + t;
            m.Tap.click();
        }
        QCOMPARE(int(m.tempo.HScroll2.value()), tempo);
        QCOMPARE(m.tempo.Text3.text(), std::to_string(tempo));
        QCOMPARE(int(f.app->percusion().tempo.HScroll2.value()), tempo);
        QCOMPARE(int(f.app->bajo1().tempo.HScroll2.value()), tempo);
        QCOMPARE(int(f.app->bajo2().tempo.HScroll2.value()), tempo);
    }

  private:
    template <class Bank>
    static QByteArray comun_bank(const Bank& bank, int n) {
        return bytesOf(bank[static_cast<size_t>(n)]);
    }
};

QTEST_GUILESS_MAIN(TestEditing)
#include "test_editing.moc"
