// The desk's widgets on the offscreen platform: the song lists with their keys and focus,
// the pattern buttons and the knobs.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/desk/mesa_widget.h"
#include "ui/knob_widget.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {
struct DeskWindow {
    Fixture f;
    Mesa& m = f.app->mesa();
    ui::MesaWidget w{m};
    DeskWindow() {
        w.resize(900, 560);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    QListWidget* list(int i) { return w.findChild<QListWidget*>(QString("List1(%1)").arg(i)); }
    QPushButton* button(int i) { return w.findChild<QPushButton*>(QString("Command1(%1)").arg(i)); }
    ui::KnobWidget* knob(const char* name) { return w.findChild<ui::KnobWidget*>(name); }
    void fill(int i, const std::vector<std::string>& rows, int selected) {
        for (const auto& r : rows)
            m.List1[size_t(i)].addItem(r);
        m.List1[size_t(i)].setListIndex(selected);
    }
};

void wheel(QWidget* w, int delta) {
    QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
}  // namespace

class TestDeskWidget : public QObject {
    Q_OBJECT
  private slots:
    void everyControlIsThereWithItsName() {
        DeskWindow d;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(d.list(i));
            QVERIFY(d.w.findChild<QLineEdit*>(QString("TL(%1)").arg(i)));
        }
        for (int i = 0; i < 16; ++i)
            QCOMPARE(d.button(i)->text(), QString::number(i + 1));
        QCOMPARE(d.list(1)->accessibleName(), QString("Secuencia de Acorde"));
        for (const char* n : {"Desde", "Hasta", "Text4", "Text3"})
            QVERIFY2(d.w.findChild<QLineEdit*>(n), n);
        QVERIFY(!d.w.findChild<QLineEdit*>("Text2")->isVisible());
        QVERIFY(d.w.findChild<QLabel*>("Patron"));
        // Where the song is, beside its row: heard by its name, then its text.
        auto* posicion = d.w.findChild<QLabel*>("Posicion");
        QVERIFY(posicion);
        QCOMPARE(posicion->accessibleName(), QString("Posicion en la cancion"));
        d.m.Posicion.setText("Compas 3 \u00b7 Tiempo 2");
        QCOMPARE(posicion->text(), QString::fromUtf8("Compas 3 \u00b7 Tiempo 2"));
        QCOMPARE(posicion->y(), d.w.findChild<QLabel*>("Patron")->y());
        QCOMPARE(d.w.findChild<QPushButton*>("Inicio")->accessibleName(), QString("Inicio"));
        int knobs = 0;
        for (auto* k : d.w.findChildren<ui::KnobWidget*>()) {
            ++knobs;
            QVERIFY2(k->isVisible(), qPrintable(k->objectName()));
        }
        QCOMPARE(knobs, 18);
        QCOMPARE(d.knob("Knob4")->accessibleName(), QString("volumen de Perc"));
        QCOMPARE(d.knob("Knob20")->accessibleName(), QString("reson de Bajo1"));
        // Each knob stands above its own label, in its column.
        auto* k4 = d.knob("Knob4");
        auto* k12 = d.knob("Knob12");
        auto* k20 = d.knob("Knob20");
        QVERIFY(k12->x() < k4->x());
        QVERIFY(k20->y() < k12->y());
    }

    // The Mudo and Solo boxes below the mixer's columns: a click sets the desk's value and
    // tells the lines which of them sound; a second click clears it.
    void muteAndSoloBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("silenced");  // bass, chords, percussion while it is set
        QTest::newRow("bass muted") << "Mudo(0)"
                                    << "Mudo de Bajo1"
                                    << "100";
        QTest::newRow("chords solo") << "Solo(1)"
                                     << "Solo de Acord"
                                     << "101";
        QTest::newRow("percussion muted") << "Mudo(2)"
                                          << "Mudo de Perc"
                                          << "001";
    }
    void muteAndSoloBoxes() {
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        QFETCH(QString, silenced);
        DeskWindow d;
        auto* box = d.w.findChild<QCheckBox*>(name);
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), spoken);
        QCOMPARE(box->text(), name.left(4));
        QVERIFY(box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        const DeskModel& model = d.m.model();
        QCOMPARE(name.startsWith("Mudo") ? model.mute : model.solo,
                 (std::array<bool, 3>{name.endsWith("(0)"), name.endsWith("(1)"),
                                      name.endsWith("(2)")}));
        const auto lines = d.f.app->comun.lines();
        for (size_t k = 0; k < 3; ++k)
            QCOMPARE(lines[k]->silenced, silenced[qsizetype(k)] == '1');
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(model.mute, (std::array<bool, 3>{}));
        QCOMPARE(model.solo, (std::array<bool, 3>{}));
        for (size_t k = 0; k < 3; ++k)
            QCOMPARE(lines[k]->silenced, false);
    }

    void patternButtonsWriteIntoTheListLastFocused() {
        DeskWindow d;
        // Before any list had the focus: the bass list, which then gets the focus.
        QTest::mouseClick(d.button(2), Qt::LeftButton);
        QCOMPARE(d.list(0)->count(), 1);
        QCOMPARE(d.list(0)->item(0)->text(), QString("3"));
        QCOMPARE(d.w.findChild<QLineEdit*>("TL(0)")->text(), QString("1"));
        QCOMPARE(QApplication::focusWidget(), d.list(0));
        // After a click into the chord list: the chord list.
        QTest::mouseClick(d.list(1)->viewport(), Qt::LeftButton);
        QCOMPARE(d.m.Lista_actual, int16_t(1));
        QTest::mouseClick(d.button(4), Qt::LeftButton);
        QCOMPARE(d.list(1)->count(), 1);
        QCOMPARE(d.list(1)->item(0)->text(), QString("5"));
        QCOMPARE(d.list(0)->count(), 1);
        QCOMPARE(QApplication::focusWidget(), d.list(1));
        // Each press with no row selected adds a row: 5, 1, 2, 1 are four rows.
        for (int b : {0, 1, 0})
            QTest::mouseClick(d.button(b), Qt::LeftButton);
        QCOMPARE(d.m.List1[1].items(), (std::vector<std::string>{"5", "1", "2", "1"}));
        QCOMPARE(d.list(1)->count(), 4);
        QVERIFY(d.list(1)->selectedItems().isEmpty());
        QCOMPARE(d.m.List1[1].listIndex(), -1);
    }

    // The song 1, 2, 3, 1 on the three lines, to play to its end, from an empty desk: the
    // musician's actions are clicks on the desk, each one counted.
    void aWholeSongInAFewClicks() {
        DeskWindow d;
        d.f.app->mdi().Load();
        int actions = 0;
        auto click = [&](QWidget* w, QPoint at = {}) {
            QVERIFY(w);
            QVERIFY(w->isVisible());
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            ++actions;
        };
        // The box is clicked on its indicator, at its left.
        auto* box = d.w.findChild<QCheckBox*>("FilaCompleta");
        click(box, {8, box->height() / 2});
        for (int b : {0, 1, 2, 0})
            click(d.button(b));
        click(d.w.findChild<QPushButton*>("HastaFinal"));
        QVERIFY2(actions <= 8, qPrintable(QString::number(actions)));
        const std::vector<std::string> song{"1", "2", "3", "1"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d.m.List1[size_t(i)].items(), song);
            QCOMPARE(d.w.findChild<QLineEdit*>(QString("TL(%1)").arg(i))->text(), QString("4"));
        }
        QCOMPARE(d.w.findChild<QLineEdit*>("Hasta")->text(), QString("3"));
        // Started, it plays its four rows and goes back to the first.
        d.m.Inicio_Click();
        RecordingOutput& out = d.f.output();
        std::vector<int> rows{d.m.filaEnCurso()};
        for (int t = 1; t <= 4 * 16; ++t) {
            QVERIFY(out.nextTick());
            if (d.m.filaEnCurso() != rows.back()) rows.push_back(d.m.filaEnCurso());
        }
        QCOMPARE(rows, (std::vector<int>{0, 1, 2, 3, 0}));
        d.m.Fin_Click();
    }

    void theNewBoxesFitBesideTheirNeighbours() {
        DeskWindow d;
        auto* box = d.w.findChild<QCheckBox*>("FilaCompleta");
        auto* toEnd = d.w.findChild<QPushButton*>("HastaFinal");
        auto* hasta = d.w.findChild<QLineEdit*>("Hasta");
        QCOMPARE(box->text(), QString("Fila completa"));
        QCOMPARE(box->accessibleName(), QString("Fila completa"));
        QCOMPARE(toEnd->text(), QString("Hasta el final"));
        // The button stands on Hasta's line, to its right, with its whole text shown.
        QVERIFY(toEnd->geometry().left() > hasta->geometry().right());
        QVERIFY(toEnd->geometry().top() <= hasta->geometry().center().y());
        QVERIFY(toEnd->width() >= toEnd->sizeHint().width());
        QVERIFY(box->width() >= box->sizeHint().width());
        QVERIFY(d.w.rect().contains(toEnd->geometry()));
    }

    void theRowInPlayIsMarkedApartFromTheSelection() {
        DeskWindow d;
        d.f.app->mdi().Load();
        for (int i = 0; i < 3; ++i)
            d.fill(i, {"1", "2", "3"}, -1);
        d.m.Hasta.setText("1");
        d.fill(0, {}, 2);  // the bass list's third row selected
        RecordingOutput& out = d.f.output();
        d.m.Inicio_Click();
        auto marked = [&](int list) {
            std::vector<int> rows;
            for (int r = 0; r < d.list(list)->count(); ++r)
                if (d.list(list)->item(r)->background() != QBrush()) rows.push_back(r);
            return rows;
        };
        // The first step is row Desde's.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(marked(i), std::vector<int>{0});
        for (int t = 1; t <= 16; ++t) {
            QVERIFY(out.nextTick());
            for (int i = 0; i < 3; ++i)
                QCOMPARE(marked(i), std::vector<int>{t < 16 ? 0 : 1});
        }
        // The mark is not the selection, and it survives a list filled afresh.
        QCOMPARE(d.list(0)->currentRow(), 2);
        d.m.List1[2].setItem(1, "7");
        QCOMPARE(marked(2), std::vector<int>{1});
        QVERIFY(d.list(2)->item(1)->font().bold());
        d.m.Fin_Click();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(marked(i), std::vector<int>{});
    }

    void keysInAList() {
        DeskWindow d;
        d.fill(0, {"1", "2", "3", "4", "5"}, 2);
        d.fill(1, {"1", "2"}, 1);
        d.fill(2, {"1", "2", "3", "4", "5"}, 2);
        d.list(0)->setFocus();
        // The list's own handling moves the bass list; key up brings the others along.
        QTest::keyClick(d.list(0), Qt::Key_Down);
        QCOMPARE(d.list(0)->currentRow(), 3);
        QCOMPARE(d.list(2)->currentRow(), 3);
        QCOMPARE(d.list(1)->currentRow(), 1);
        QCOMPARE(d.w.findChild<QLineEdit*>("Text4")->text(), QString("3"));
        // A typed character replaces the entry and the row stays selected.
        QTest::keyClick(d.list(0), Qt::Key_7);
        QCOMPARE(d.list(0)->item(3)->text(), QString("7"));
        QCOMPARE(d.list(0)->currentRow(), 3);
        QCOMPARE(d.m.List1[0].listIndex(), 3);
        // Insert copies the row above itself; Delete removes the selected row.
        QTest::keyClick(d.list(0), Qt::Key_Insert);
        QCOMPARE(d.list(0)->count(), 6);
        QCOMPARE(d.w.findChild<QLineEdit*>("TL(0)")->text(), QString("6"));
        QCOMPARE(d.m.List1[0].items(), (std::vector<std::string>{"1", "2", "3", "7", "7", "5"}));
        QTest::keyClick(d.list(0), Qt::Key_Delete);
        QCOMPARE(d.list(0)->count(), 5);
        QCOMPARE(d.w.findChild<QLineEdit*>("TL(0)")->text(), QString("5"));
    }

    void wheelTurnsAKnobOneStepWithOneChange() {
        DeskWindow d;
        d.f.output();
        d.f.out->clearLog();
        int changes = 0;
        d.m.Knob4.Change.connect([&] { ++changes; });
        auto* k = d.knob("Knob4");
        wheel(k, -120);
        QCOMPARE(d.m.Knob4.value(), 126.0);
        QCOMPARE(changes, 1);
        auto msgs = d.f.out->messages();
        QCOMPARE(msgs.size(), size_t(1));
        QCOMPARE(msgs[0].message, (MidiMessage{185, 7, 126}));
        // At the top a turn further up is no change.
        wheel(k, 240);
        QCOMPARE(d.m.Knob4.value(), 127.0);
        QCOMPARE(changes, 2);
        wheel(k, 120);
        QCOMPARE(changes, 2);
        // Half notches of a touchpad add up to one step.
        wheel(k, -60);
        QCOMPARE(changes, 2);
        wheel(k, -60);
        QCOMPARE(d.m.Knob4.value(), 126.0);
        QCOMPARE(changes, 3);
    }

    void dragTurnsAKnobAndKeysToo() {
        DeskWindow d;
        d.f.app->bajo1().Combo3.setText("1");
        int changes = 0;
        d.m.Knob9.Change.connect([&] { ++changes; });
        auto* k = d.knob("Knob9");  // pan of the bass line, 63
        QPoint c = k->rect().center();
        QTest::mousePress(k, Qt::LeftButton, Qt::NoModifier, c);
        QTest::mouseMove(k, c - QPoint(0, 10 * ui::KnobWidget::kPixelsPerStep));
        QCOMPARE(d.m.Knob9.value(), 73.0);
        QTest::mouseMove(k, c + QPoint(0, 3 * ui::KnobWidget::kPixelsPerStep));
        QCOMPARE(d.m.Knob9.value(), 60.0);
        QTest::mouseRelease(k, Qt::LeftButton, Qt::NoModifier,
                            c + QPoint(0, 3 * ui::KnobWidget::kPixelsPerStep));
        QCOMPARE(changes, 2);
        k->setFocus();
        QTest::keyClick(k, Qt::Key_Up);
        QCOMPARE(d.m.Knob9.value(), 61.0);
        QTest::keyClick(k, Qt::Key_End);
        QCOMPARE(d.m.Knob9.value(), 127.0);
        QCOMPARE(changes, 4);
        // Set by a procedure, the knob follows.
        d.m.Knob9.setValue(5);
        QCOMPARE(k->accessibleDescription(), QString("5"));
    }
};

QTEST_MAIN(TestDeskWidget)
#include "test_desk_widget.moc"
