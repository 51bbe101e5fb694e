// A step's chance, condition, repeats and nudge set from its window: each an edit of the
// pattern shown (one undo step), held to its range, told in the step's name, and set through
// the step's menu as a click on it would.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "fixture.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/variations_widget.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;
using tamborel::ui::fillVariationsMenu;
using tamborel::ui::stepVariationsBox;

Q_DECLARE_METATYPE(tamborel::Variacion)

namespace {

enum class Win { Perc, Bajo, Acordes };
constexpr int kRow = 3;  // the drum row the tests vary
constexpr int kStep = 5;

struct Edited : Fixture {
    Edited() {
        app->mdi().Load();
        app->percusion().Inst(kRow)[kStep].setValue(1);
    }
    const Variaciones& held(Win w) {
        if (w == Win::Perc) return comun().drums.bank[1].Var[kRow];
        if (w == Win::Bajo) return comun().bass.bank[1].Var;
        return comun().chords.bank[1].Var;
    }
    void vary(Win w, Variacion k, int v, int16_t step = kStep) {
        if (w == Win::Perc) app->percusion().Variar(kRow, step, k, v);
        if (w == Win::Bajo) app->bajo1().Variar(step, k, v);
        if (w == Win::Acordes) app->bajo2().Variar(step, k, v);
    }
    size_t depth(Win w) {
        if (w == Win::Perc) return app->percusion().edits.history().depth();
        if (w == Win::Bajo) return app->bajo1().edits.history().depth();
        return app->bajo2().edits.history().depth();
    }
    WindowState& form(Win w) {
        if (w == Win::Perc) return app->percusion().form;
        if (w == Win::Bajo) return app->bajo1().form;
        return app->bajo2().form;
    }
};

// The entry of a step's menu, by the titles of its list and of the entry.
QAction* entry(QMenu& menu, const QString& list, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == list)
            for (QAction* e : a->menu()->actions())
                if (e->text() == text) return e;
    return nullptr;
}

}  // namespace

class TestStepVariations : public QObject {
    Q_OBJECT
  private slots:
    void eachIsOneEditOfThePatternShown_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<Variacion>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("held");  // what the pattern holds after it
        QTest::addColumn<QString>("told");
        QTest::newRow("celda al 50 %")
            << int(Win::Perc) << Variacion::Probabilidad << 50 << 50 << "50 %";
        QTest::newRow("celda 1:2") << int(Win::Perc) << Variacion::Condicion
                                   << int(cond::kFirstOfTwo) << int(cond::kFirstOfTwo) << "1:2";
        QTest::newRow("celda tres veces")
            << int(Win::Perc) << Variacion::Repeticiones << 3 << 3 << "3 veces";
        QTest::newRow("celda adelantada")
            << int(Win::Perc) << Variacion::Desplazamiento << -25 << -25 << "-25 % de paso";
        QTest::newRow("bajo al 1 %")
            << int(Win::Bajo) << Variacion::Probabilidad << 1 << 1 << "1 %";
        QTest::newRow("bajo cuatro veces")
            << int(Win::Bajo) << Variacion::Repeticiones << 4 << 4 << "4 veces";
        QTest::newRow("bajo, una chance de 0 se queda en 1")
            << int(Win::Bajo) << Variacion::Probabilidad << 0 << 1 << "1 %";
        QTest::newRow("acordes no en el primero")
            << int(Win::Acordes) << Variacion::Condicion << int(cond::kNotFirst)
            << int(cond::kNotFirst) << "no en el primero";
        QTest::newRow("acordes, +80 % se queda en +50")
            << int(Win::Acordes) << Variacion::Desplazamiento << 80 << 50 << "+50 % de paso";
    }
    void eachIsOneEditOfThePatternShown() {
        QFETCH(int, window);
        QFETCH(Variacion, kind);
        QFETCH(int, value);
        QFETCH(int, held);
        QFETCH(QString, told);
        const auto w = static_cast<Win>(window);
        Edited f;
        f.form(w).Activate();
        const Variaciones before = f.held(w);
        const size_t depth = f.depth(w);
        f.vary(w, kind, value);
        QCOMPARE(variation(f.held(w), kStep, kind), held);
        QCOMPARE(QString::fromStdString(describeVariations(f.held(w), kStep)), told);
        QVERIFY(varied(f.held(w), kStep));
        QVERIFY(!varied(f.held(w), kStep + 1));
        QCOMPARE(f.depth(w), depth + 1);
        f.app->mdi().Deshacer.click();
        QVERIFY(f.held(w) == before);
        f.app->mdi().Rehacer.click();
        QCOMPARE(variation(f.held(w), kStep, kind), held);
    }

    // A drum cell that is off takes none, and a chord step does not repeat: nothing changes
    // and nothing is recorded.
    void whatAStepDoesNotTake_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<Variacion>("kind");
        QTest::addColumn<int>("step");
        QTest::newRow("celda apagada") << int(Win::Perc) << Variacion::Probabilidad << kStep + 1;
        QTest::newRow("acorde repetido") << int(Win::Acordes) << Variacion::Repeticiones << kStep;
    }
    void whatAStepDoesNotTake() {
        QFETCH(int, window);
        QFETCH(Variacion, kind);
        QFETCH(int, step);
        const auto w = static_cast<Win>(window);
        Edited f;
        const Variaciones before = f.held(w);
        const size_t depth = f.depth(w);
        f.vary(w, kind, 2, static_cast<int16_t>(step));
        QVERIFY(f.held(w) == before);
        QCOMPARE(f.depth(w), depth);
    }

    // The step's menu: its lists, the entry the step holds checked, and an entry picked sets
    // it in the pattern shown; a bass step's note box is tinted and tells it, and loses both
    // when the step is undone.
    void theStepsMenu() {
        Edited f;
        Bajo1& b = f.app->bajo1();
        QLineEdit box;
        stepVariationsBox(
            &box, kStep, true, [&b]() -> const Variaciones& { return b.variaciones(); },
            [&b](Variacion k, int v) { b.Variar(kStep, k, v); }, b.VariationChange);
        const QColor plain = box.palette().color(QPalette::Base);
        QVERIFY(box.toolTip().isEmpty());
        {
            QMenu menu;
            fillVariationsMenu(&menu, b.variaciones(), kStep, true, &box,
                               [&b](Variacion k, int v) { b.Variar(kStep, k, v); });
            QStringList lists;
            for (QAction* a : menu.actions())
                lists << a->text();
            QCOMPARE(lists,
                     (QStringList{"Probabilidad", "Condicion", "Repeticiones", "Desplazamiento"}));
            QVERIFY(entry(menu, "Probabilidad", "100 %")->isChecked());
            QVERIFY(entry(menu, "Condicion", "siempre")->isChecked());
            entry(menu, "Condicion", "3:4")->trigger();
        }
        QCOMPARE(f.comun().bass.bank[1].Var.Condicion[kStep], uint8_t(cond::kThirdOfFour));
        QCOMPARE(box.toolTip(), QString("3:4"));
        QCOMPARE(box.accessibleDescription(), QString("3:4"));
        QVERIFY(box.palette().color(QPalette::Base) != plain);
        {
            QMenu menu;
            fillVariationsMenu(&menu, b.variaciones(), kStep, false, &box,
                               [&b](Variacion k, int v) { b.Variar(kStep, k, v); });
            QVERIFY(entry(menu, "Condicion", "3:4")->isChecked());
            QVERIFY(!entry(menu, "Condicion", "siempre")->isChecked());
            QVERIFY(!entry(menu, "Repeticiones", "2 veces"));
            entry(menu, "Desplazamiento", "+10 %")->trigger();
        }
        QCOMPARE(f.comun().bass.bank[1].Var.Desplazamiento[kStep], int8_t(10));
        QCOMPARE(box.toolTip(), QString("3:4, +10 % de paso"));
        b.form.Activate();
        f.app->mdi().Deshacer.click();
        f.app->mdi().Deshacer.click();
        QVERIFY(box.toolTip().isEmpty());
        QCOMPARE(box.palette().color(QPalette::Base), plain);
    }
};

QTEST_MAIN(TestStepVariations)
#include "test_step_variations.moc"
