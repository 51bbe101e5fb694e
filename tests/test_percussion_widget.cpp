#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <map>

#include "fixture.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/lines/percussion/percusion_widget.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {
// The widget holds on to the window object, so p is declared before w and initialised first. On
// destruction w goes first, while app in the base still exists.
struct Window : Fixture {
    Percusion& p;
    ui::PercusionWidget w;
    Window() : p(app->percusion()), w(p) {
        app->mdi().Load();
        w.show();
        // Positions and painted pixels are settled once the window is on screen, so nothing is
        // measured before that.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    template <class T>
    T* find(const char* name) {
        // Searches children at any depth. An unknown name gives null and a warning that names it,
        // since a bare failed check would not say which widget was absent.
        T* c = w.findChild<T*>(name);
        if (!c) qWarning("no widget %s", name);
        return c;
    }
    // A widget's own geometry is relative to its parent. Mapping both corners' origin to w makes
    // widgets in different frames comparable.
    QRect at(QWidget* c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); }
};
}  // namespace

class TestPercussionWidget : public QObject {
    Q_OBJECT
  private slots:
    void clickingACellStoresItIntoTheCurrentPattern() {
        Window win;
        // Row 8, step 3, with steps counted from 0. The accessible name uses the same count.
        auto* box = win.find<QCheckBox>("Inst8(3)");
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), QString("Ride, paso 3"));
        QVERIFY(box->width() >= 20 && box->height() >= 20);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(win.p.Inst(8)[3].value(), int16_t(1));
        // Pattern 1 is current after loading, so the click must land in bank entry 1.
        QCOMPARE(win.comun().drums.bank[1].celda[8][3], uint8_t(1));
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(win.comun().drums.bank[1].celda[8][3], uint8_t(0));
    }

    // The wheel and a vertical drag on a set cell change its velocity through the same edit
    // as every other change, one step of undo each, and the cell does not toggle; on a cell
    // that is off they do nothing.
    void wheelAndDragSetTheVelocity_data() {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("velocity");
        QTest::newRow("one notch down") << "wheel -1" << true << 127 - 8;
        QTest::newRow("three notches down") << "wheel -3" << true << 127 - 24;
        QTest::newRow("a notch up, held at 127") << "wheel 1" << true << 127;
        QTest::newRow("dragged down 20 pixels") << "drag 20" << true << 127 - 40;
        QTest::newRow("dragged far down, held at 1") << "drag 200" << true << 1;
        QTest::newRow("the wheel on a cell that is off") << "wheel -1" << false << 0;
    }
    void wheelAndDragSetTheVelocity() {
        QFETCH(QString, gesture);
        QFETCH(bool, set);
        QFETCH(int, velocity);
        Window win;
        win.p.form.Activate();
        auto* box = win.find<QCheckBox>("Inst3(5)");
        QVERIFY(box);
        if (set) QTest::mouseClick(box, Qt::LeftButton);
        const PatronPerc before = win.comun().drums.bank[1];
        const QStringList g = gesture.split(' ');
        const int amount = g[1].toInt();
        const QPoint c = box->rect().center();
        if (g[0] == "wheel") {
            for (int n = 0; n < std::abs(amount); ++n) {
                QWheelEvent e(c, box->mapToGlobal(c), {}, {0, amount < 0 ? -120 : 120},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(box, &e);
            }
        } else {
            QTest::mousePress(box, Qt::LeftButton, {}, c);
            for (int y = 1; y <= amount; ++y) {
                QMouseEvent move(QEvent::MouseMove, QPointF(c.x(), c.y() + y),
                                 box->mapToGlobal(QPointF(c.x(), c.y() + y)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(box, &move);
            }
            QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(c.x(), c.y() + amount));
        }
        QCOMPARE(box->isChecked(), set);
        QCOMPARE(win.p.velocity(3, 5), velocity);
        if (!set || velocity == 127) {
            QCOMPARE(win.comun().drums.bank[1], before);
            return;
        }
        // Each notch is a step of undo, a drag one step.
        const int steps = g[0] == "wheel" ? std::abs(amount) : 1;
        for (int n = 0; n < steps; ++n)
            win.app->mdi().Deshacer.click();
        QCOMPARE(win.comun().drums.bank[1], before);
        QCOMPARE(win.p.velocity(3, 5), 127);
    }

    // The bar beside a set cell is as tall as its velocity: full at 127, short when soft,
    // none while the cell is off.
    void theCellShowsItsVelocity() {
        Window win;
        auto* box = win.find<QCheckBox>("Inst2(0)");
        QVERIFY(box);
        auto barHeight = [&] {
            const QImage img = box->grab().toImage();
            const QColor hi = box->palette().color(QPalette::Highlight);
            int h = 0;
            for (int y = 0; y < img.height(); ++y)
                h += img.pixelColor(img.width() - 5, y) == hi;
            return h;
        };
        QCOMPARE(barHeight(), 0);
        QTest::mouseClick(box, Qt::LeftButton);
        box->clearFocus();  // the focus ring crosses the bar
        const int full = barHeight();
        QVERIFY(full >= 15);
        win.p.setVelocity(2, 0, 32);
        const int soft = barHeight();
        QVERIFY2(soft > 0 && soft <= full / 3, qPrintable(QString("%1 of %2").arg(soft).arg(full)));
    }

    // A pattern loaded repaints the cells whose bar changes, and only those: the song loads
    // its pattern at every row, mostly the one already shown.
    void aLoadedPatternRepaintsTheCellsItChanges_data() {
        QTest::addColumn<int>("velocity2");  // of Inst3(5) in pattern 2, 0 for off
        QTest::addColumn<int>("load");       // the pattern loaded over pattern 1
        QTest::addColumn<bool>("repainted");
        QTest::newRow("another velocity") << 40 << 2 << true;
        QTest::newRow("cleared") << 0 << 2 << true;
        QTest::newRow("the same velocity") << 100 << 2 << false;
        QTest::newRow("the same pattern again") << 40 << 1 << false;
    }
    void aLoadedPatternRepaintsTheCellsItChanges() {
        QFETCH(int, velocity2);
        QFETCH(int, load);
        QFETCH(bool, repainted);
        Window win;
        auto& bank = win.comun().drums.bank;
        auto set = [](PatronPerc& p, size_t r, size_t i, int v) {
            p.celda[r][i] = v > 0;
            p.velocidad[r][i] = static_cast<uint8_t>(v > 0 ? v : kFullVelocity);
        };
        set(bank[1], 3, 5, 100);
        set(bank[2], 3, 5, velocity2);
        set(bank[1], 1, 0, 127);  // the same in both patterns
        set(bank[2], 1, 0, 127);
        win.find<QPushButton>("Command1(0)")->click();
        QApplication::processEvents();
        struct Painted : QObject {
            std::map<QString, int> count;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++count[o->objectName()];
                return false;
            }
        } painted;
        for (QCheckBox* c : win.w.findChildren<QCheckBox*>())
            c->installEventFilter(&painted);
        win.find<QPushButton>(qPrintable(QString("Command1(%1)").arg(load - 1)))->click();
        QApplication::processEvents();
        QCOMPARE(win.p.velocity(3, 5), load == 1 ? 100 : velocity2);
        QCOMPARE(painted.count["Inst3(5)"] > 0, repainted);
        QCOMPARE(painted.count["Inst1(0)"], 0);
        QCOMPARE(win.find<QCheckBox>("Inst3(5)")->isChecked(), win.p.velocity(3, 5) > 0);
    }

    // Each row's mute box sits beside its name; a click mutes the row for the line's steps
    // and changes no cell.
    void aRowsMuteBoxBesideItsName_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("label");
        QTest::newRow("first row") << 1 << "Mudo de Bombo1"
                                   << "Label1";
        QTest::newRow("last row") << 11 << "Mudo de Contras Abiertos"
                                  << "Label15";
    }
    void aRowsMuteBoxBesideItsName() {
        QFETCH(int, row);
        QFETCH(QString, spoken);
        QFETCH(QString, label);
        Window win;
        auto* box = win.find<QCheckBox>(qPrintable(QString("Mudo(%1)").arg(row - 1)));
        QVERIFY(box);
        QCOMPARE(box->accessibleName(), spoken);
        const QRect at = win.at(box), name = win.at(win.find<QWidget>(qPrintable(label)));
        QVERIFY(at.right() <= name.left() + 4);
        QVERIFY(at.center().y() >= name.top() && at.center().y() <= name.bottom());
        const auto bank = win.comun().drums.bank;
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(win.p.Mudo[size_t(row - 1)].value(), int16_t(1));
        std::array<bool, 11> muted{};
        muted[size_t(row - 1)] = true;
        QCOMPARE(win.comun().drums.mutedRows, muted);
        QVERIFY(win.comun().drums.bank == bank);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(win.comun().drums.mutedRows, (std::array<bool, 11>{}));
    }

    void arrowsMoveBetweenTheCells_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("right, the next step") << "Inst4(6)" << int(Qt::Key_Right) << "Inst4(7)";
        QTest::newRow("left, the step before") << "Inst4(6)" << int(Qt::Key_Left) << "Inst4(5)";
        QTest::newRow("down, the next row") << "Inst4(6)" << int(Qt::Key_Down) << "Inst5(6)";
        QTest::newRow("up, the row above") << "Inst4(6)" << int(Qt::Key_Up) << "Inst3(6)";
        QTest::newRow("down, over a group") << "Inst10(3)" << int(Qt::Key_Down) << "Inst11(3)";
        QTest::newRow("right, into the next group")
            << "Inst1(3)" << int(Qt::Key_Right) << "Inst1(4)";
        QTest::newRow("right at the last step") << "Inst2(15)" << int(Qt::Key_Right) << "Inst2(15)";
        QTest::newRow("left at the first step") << "Inst2(0)" << int(Qt::Key_Left) << "Inst2(0)";
        QTest::newRow("up at the first row") << "Inst1(9)" << int(Qt::Key_Up) << "Inst1(9)";
        QTest::newRow("down at the last row") << "Inst11(9)" << int(Qt::Key_Down) << "Inst11(9)";
    }
    void arrowsMoveBetweenTheCells() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        Window win;
        auto* box = win.find<QCheckBox>(qPrintable(from));
        QVERIFY(box);
        box->setFocus();
        QTest::keyClick(box, Qt::Key(key));
        QVERIFY(win.w.focusWidget());
        QCOMPARE(win.w.focusWidget()->objectName(), to);
        // The step of the cell with the focus is the one MIDI notes go to while stopped.
        QCOMPARE(win.p.midi.selected(), to.section('(', 1).chopped(1).toInt());
        // Moving sets nothing.
        for (QCheckBox* c : win.w.findChildren<QCheckBox*>())
            QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
    }

    void theFocusedCellIsMarked() {
        Window win;
        win.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&win.w));
        auto* box = win.find<QCheckBox>("Inst6(9)");
        QVERIFY(box);
        const QImage plain = box->grab().toImage();
        box->setFocus();
        QVERIFY(box->hasFocus());
        const QImage focused = box->grab().toImage();
        QVERIFY(plain != focused);
        // Its ring is in the highlight colour, at its edge.
        const QColor highlight = box->palette().color(QPalette::Highlight);
        const QImage f = focused.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QColor(f.pixel(f.width() / 2, 1)), highlight);
        QCOMPARE(QColor(f.pixel(1, f.height() / 2)), highlight);
        // Checked, it keeps the ring.
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        const QImage g = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QColor(g.pixel(g.width() / 2, 1)), highlight);
    }

    void patternButtonsAndNameGestures() {
        Window win;
        // Button index 2 selects pattern 3, which is where the gestures below must store their
        // cells.
        auto* three = win.find<QPushButton>("Command1(2)");
        QVERIFY(three);
        QTest::mouseClick(three, Qt::LeftButton);
        auto* patron = win.find<QLabel>("Patron");
        QVERIFY(patron);
        QCOMPARE(patron->text(), QString("3"));

        auto* ride = win.find<QLabel>("Label12");
        QVERIFY(ride);
        QCOMPARE(ride->text(), QString("Ride"));
        // 0.9 lies above the 0.5 limit of the random fill, so the whole row turns on and the
        // result is predictable.
        win.random.setValues({0.9});
        QTest::mouseDClick(ride, Qt::LeftButton);
        QCOMPARE(win.random.reseeds, 1);
        for (int s = 0; s < 16; ++s)
            QCOMPARE(win.comun().drums.bank[3].celda[8][s], uint8_t(1));
        QVERIFY(win.find<QCheckBox>("Inst8(15)")->isChecked());
        // A left press alone must leave the row as the double click filled it; the right press
        // after it clears the row.
        QTest::mousePress(ride, Qt::LeftButton);
        QCOMPARE(win.p.Inst(8)[0].value(), int16_t(1));
        QTest::mousePress(ride, Qt::RightButton);
        for (int s = 0; s < 16; ++s)
            QCOMPARE(win.comun().drums.bank[3].celda[8][s], uint8_t(0));
        QVERIFY(!win.find<QCheckBox>("Inst8(15)")->isChecked());
    }

    void currentLampIsRed() {
        Window win;
        win.p.Inicio.click();
        // The start played step 0, and these two calls play steps 1 and 2 without waiting for the
        // clock. Lamp 2 is then current and lamp 1 was just darkened.
        win.p.Toca_local_perc();
        win.p.Toca_local_perc();
        auto* lamp = win.find<QWidget>("Shape1(2)");
        QVERIFY(lamp);
        QCOMPARE(lamp->accessibleName(), QString("Luz, paso 2"));
        QImage red = lamp->grab().toImage();
        // The centre is sampled because the edge of a lamp may show its outline or the background.
        QCOMPARE(red.pixelColor(red.width() / 2, red.height() / 2), QColor(Qt::red));
        QImage black = win.find<QWidget>("Shape1(1)")->grab().toImage();
        QCOMPARE(black.pixelColor(black.width() / 2, black.height() / 2), QColor(Qt::black));
        QVERIFY(!win.find<QPushButton>("Inicio")->isEnabled());
        QVERIFY(win.find<QPushButton>("Fin")->isEnabled());
    }

    // The frames hold their four columns, lamps included, in order from the left; the
    // lamps stand above their columns; the names at the left; the pattern buttons in four
    // rows of four below the grid.
    void layout() {
        Window win;
        for (int g = 0; g < 4; ++g) {
            // The frames are Shape2 to Shape5, as Shape1 is the name of the lamps. Frame g = 1 is
            // Shape3 and holds steps 4 to 7.
            auto* frame = win.find<QFrame>(qPrintable(QString("Shape%1").arg(g + 2)));
            QVERIFY(frame);
            const QRect box = win.at(frame);
            for (int s = 4 * g; s < 4 * g + 4; ++s) {
                QVERIFY(box.contains(
                    win.at(win.find<QWidget>(qPrintable(QString("Shape1(%1)").arg(s))))));
                for (int r = 1; r <= 11; ++r)
                    QVERIFY(box.contains(win.at(
                        win.find<QWidget>(qPrintable(QString("Inst%1(%2)").arg(r).arg(s))))));
            }
        }
        for (int s = 0; s < 16; ++s) {
            QRect lamp = win.at(win.find<QWidget>(qPrintable(QString("Shape1(%1)").arg(s))));
            QRect top = win.at(win.find<QWidget>(qPrintable(QString("Inst1(%1)").arg(s))));
            QVERIFY(lamp.bottom() < top.top());
            // Up to 4 pixels of overhang on either side are allowed, as a lamp and a check box
            // need not be equally wide.
            QVERIFY(lamp.left() >= top.left() - 4 && lamp.right() <= top.right() + 4);
            if (s > 0) {
                QRect prev = win.at(win.find<QWidget>(qPrintable(QString("Inst1(%1)").arg(s - 1))));
                QVERIFY(prev.right() < top.left());
            }
        }
        QRect name = win.at(win.find<QWidget>("Label15"));
        QVERIFY(name.right() < win.at(win.find<QWidget>("Inst11(0)")).left());
        QVERIFY(win.at(win.find<QWidget>("Patron")).bottom() <
                win.at(win.find<QWidget>("Shape1(0)")).top());
        // Row 11 is the lowest row of the grid, so a button below its first cell is below the
        // grid.
        const QRect last = win.at(win.find<QWidget>("Inst11(0)"));
        for (int i = 0; i < 16; ++i) {
            QRect b = win.at(win.find<QWidget>(qPrintable(QString("Command1(%1)").arg(i))));
            QVERIFY(b.top() > last.bottom());
            // i / 4 * 4 is the first button of the same row: 6 / 4 * 4 = 4 in whole numbers.
            // Buttons of a row share their top edge, and those of a column their left edge.
            QRect first =
                win.at(win.find<QWidget>(qPrintable(QString("Command1(%1)").arg(i / 4 * 4))));
            QCOMPARE(b.top(), first.top());
            if (i % 4) QVERIFY(b.left() > first.left());
            if (i >= 4) {
                QRect above =
                    win.at(win.find<QWidget>(qPrintable(QString("Command1(%1)").arg(i - 4))));
                QVERIFY(b.top() > above.bottom());
                QCOMPARE(b.left(), above.left());
            }
        }
        auto* combo = win.find<QComboBox>("Combo2");
        QVERIFY(combo);
        QCOMPARE(combo->count(), 128);
        // The box shows 0 before any entry has been picked.
        QCOMPARE(combo->currentText(), QString("0"));
        QVERIFY(!win.find<QWidget>("Text2")->isVisible());
        QVERIFY(win.find<QWidget>("Text3")->isVisible());
    }
};

// Widgets need a QApplication, which this macro creates, unlike the variant without a GUI.
QTEST_MAIN(TestPercussionWidget)
#include "test_percussion_widget.moc"
