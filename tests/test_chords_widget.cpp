#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "fixture.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/chords/bajo2_widget.h"

using namespace tamborel;

namespace {
// The Fixture base is built before the members, so app exists when b is bound, and b stands ahead
// of w because w is built from it. Destruction runs the other way: the widget goes while its line
// still exists.
struct Window : Fixture {
    Bajo2& b;
    ui::Bajo2Widget w;
    Window() : b(app->bajo2()), w(b) {
        b.Show();
        // The tests look at record(1), so pattern 1 has to be the current one before anything is
        // edited.
        b.Patron.setText("1");
        for (int i = 0; i < 128; ++i)
            b.Combo2.addItem(std::to_string(i) + " Programa " + std::to_string(i));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // The type counts as well as the name: a widget of another class gives null too. The warning
    // names the object, which a failed check of the pointer would not tell.
    template <class T>
    T* find(const QString& name) {
        T* c = w.findChild<T*>(name);
        if (!c) qWarning("no widget %s", qPrintable(name));
        return c;
    }
    // A widget's own geometry is relative to its parent. Mapping its corner to the window gives
    // rectangles that can be compared across containers.
    QRect at(QWidget* c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); }
    Patron_bajo2& record(int n) { return comun().chords.bank[static_cast<size_t>(n)]; }
};

// A mouse move over a widget with the given buttons held.
void moveWith(QWidget* target, Qt::MouseButtons held) {
    // QTest::mouseMove takes no held buttons, so the event is made by hand. A move is caused by no
    // button, hence NoButton, and the held ones go in the state. sendEvent returns after delivery,
    // so the local event lives long enough.
    QPointF p(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent e(QEvent::MouseMove, p, target->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}
}  // namespace

class TestChordsWidget : public QObject {
    Q_OBJECT
  private slots:
    void stepColumnsAreNamedAndBound_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("chord type") << "Acord(4)"
                                    << "Tipo de acorde, paso 4";
        QTest::newRow("root") << "VScroll1(4)"
                              << "Tono, paso 4";
        QTest::newRow("lamp") << "Shape1(4)"
                              << "Luz, paso 4";
        QTest::newRow("note name") << "Text1(4)"
                                   << "Nota, paso 4";
        QTest::newRow("mute") << "Check1(4)"
                              << "Mudo, paso 4";
        QTest::newRow("accent") << "Check2(4)"
                                << "Acento, paso 4";
        QTest::newRow("tie") << "Check3(4)"
                             << "Ligado, paso 4";
        QTest::newRow("row of ties") << "Label11"
                                     << "Ligado";
        QTest::newRow("last step") << "Acord(15)"
                                   << "Tipo de acorde, paso 15";
        QTest::newRow("row of mutes") << "Label4"
                                      << "Mudo";
        QTest::newRow("program") << "Combo2"
                                 << "Programa";
        QTest::newRow("pattern 16") << "Command1(15)"
                                    << "16";
        QTest::newRow("start") << "Inicio"
                               << "Inicio";
    }
    void stepColumnsAreNamedAndBound() {
        QFETCH(QString, object);
        QFETCH(QString, spoken);
        Window win;
        QWidget* c = win.find<QWidget>(object);
        QVERIFY(c);
        QCOMPARE(c->accessibleName(), spoken);
        QVERIFY(c->isVisible());
    }

    // A click on a tie box sets the step's tie in the pattern shown; the tie row stands under
    // the accents, level with its name.
    void theTieRow() {
        Window win;
        QTest::mouseClick(win.find<QCheckBox>("Check3(6)"), Qt::LeftButton);
        QCOMPARE(int(win.record(1).Ligado[6]), 1);
        QVERIFY(win.at(win.find<QWidget>("Check2(6)")).bottom() <
                win.at(win.find<QWidget>("Check3(6)")).top());
        QVERIFY(qAbs(win.at(win.find<QWidget>("Label11")).center().y() -
                     win.at(win.find<QWidget>("Check3(0)")).center().y()) <= 1);
    }

    void everyAccessibleNameIsUnique() {
        Window win;
        QSet<QString> names;
        for (QWidget* c : win.w.findChildren<QWidget*>()) {
            if (c->objectName().isEmpty() || c->accessibleName().isEmpty()) continue;
            QVERIFY2(!names.contains(c->accessibleName()), qPrintable(c->accessibleName()));
            names.insert(c->accessibleName());
        }
        // Six widgets on each of sixteen steps make 96 names. Without this check the loop would
        // also pass if the names were empty, as it skips those.
        QVERIFY(names.size() > 16 * 6);
    }

    void typingIntoAChordTypeBoxAndLeavingIt() {
        Window win;
        auto* box = win.find<QLineEdit>("Acord(2)");
        auto* next = win.find<QLineEdit>("Acord(3)");
        QVERIFY(box && next);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, "45");
        // The number is in the record while the box still has the focus; leaving it is not needed
        // for that.
        QCOMPARE(win.record(1).Acorde[2], uint8_t(45));
        // Deleting the whole text stores nothing (key by key it would pass through "4").
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(win.b.Acord[2].text(), std::string());
        // An empty box reaches the control at once but leaves 45 in the record. Losing the focus
        // then turns the empty text into 0 in both the box and the record.
        QCOMPARE(win.record(1).Acorde[2], uint8_t(45));
        next->setFocus();
        QTRY_VERIFY(next->hasFocus());
        QCOMPARE(box->text(), QString("0"));
        QCOMPARE(win.record(1).Acorde[2], uint8_t(0));
        // Any text is taken; only numbers reach the record.
        next->selectAll();
        QTest::keyClicks(next, "x7");
        QCOMPARE(next->text(), QString("x7"));
        QCOMPARE(win.record(1).Acorde[3], uint8_t(0));
    }

    void typingIntoTheProgramBoxSendsNothing_data() {
        QTest::addColumn<QString>("typed");
        // An editable combo box completes inline by default, which would stretch "4" to "4
        // Programa 4". The second row equals a list entry exactly and must still not count as
        // picking it.
        QTest::newRow("start of a line") << "4";
        QTest::newRow("a whole line") << "4 Programa 4";
    }
    void typingIntoTheProgramBoxSendsNothing() {
        QFETCH(QString, typed);
        Window win;
        auto* combo = win.find<QComboBox>("Combo2");
        auto* other = win.find<QLineEdit>("Acord(0)");
        QVERIFY(combo && combo->isEditable() && other);
        combo->setFocus();
        QTRY_VERIFY(combo->lineEdit()->hasFocus());
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), typed);
        // The box shows what was typed, and that is the text the desk reads.
        QCOMPARE(combo->currentText(), typed);
        QCOMPARE(win.b.Combo2.text(), typed.toStdString());
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(combo->currentText(), typed);
        QCOMPARE(win.b.Combo2.text(), typed.toStdString());
        QCOMPARE(win.b.Combo2.listIndex(), -1);
        // The output may not exist yet at this point, which also means nothing was sent; the null
        // test comes first so that messages() is not called on it.
        QVERIFY(win.out == nullptr || win.out->messages().empty());
        // A line picked from the list (here with the arrow key) is a program change.
        combo->setFocus();
        QTRY_VERIFY(combo->lineEdit()->hasFocus());
        QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
        QCOMPARE(win.b.Combo2.listIndex(), 0);
        QVERIFY(win.out);
        QCOMPARE(win.out->messages().size(), size_t(1));
        // The status is 191 plus the channel: 193 is a MIDI program change on channel 2.
        QCOMPARE(win.out->messages()[0].message.status, int16_t(191 + 2));
    }

    void rootScrollBarShowsTheNoteName() {
        Window win;
        auto* bar = win.find<QScrollBar>("VScroll1(6)");
        QVERIFY(bar);
        // Twelve roots, 0 to 11, one for each semitone of the octave.
        QCOMPARE(bar->maximum(), 11);
        bar->setValue(3);
        auto* name = win.find<QLineEdit>("Text1(6)");
        QCOMPARE(name->text(), QString("Eb#"));
        // The name only shows the root; typing into it cannot make it tell another.
        QVERIFY(name->isReadOnly());
        QCOMPARE(win.record(1).Nota[6], uint8_t(3));
        // This click is made on the line, not in the window. The root goes from 3 to 4 there and
        // the bar has to follow.
        win.b.Command4.click();
        QCOMPARE(bar->value(), 4);
    }

    void rowGesturesOnTheLabels() {
        Window win;
        // All accents start at 1 so that clearing the row can be seen.
        for (auto& c : win.b.Check2)
            c.setValue(1);
        auto* acento = win.find<QLabel>("Label5");
        QVERIFY(acento);
        QTest::mousePress(acento, Qt::RightButton);  // a press alone does nothing
        QCOMPARE(win.b.Check2[9].value(), int16_t(1));
        // With both buttons held the row stays as it is; the move with the right button alone
        // clears all sixteen accents, in the record and in the check boxes.
        moveWith(acento, Qt::LeftButton | Qt::RightButton);
        QCOMPARE(win.b.Check2[9].value(), int16_t(1));
        moveWith(acento, Qt::RightButton);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(win.record(1).Acento[size_t(i)], uint8_t(0));
        QVERIFY(!win.find<QCheckBox>("Check2(9)")->isChecked());

        // With 0.9 as the one value supplied, all sixteen mutes must come out as 1. The generator
        // is reseeded once for the whole double click, not once per step.
        win.random.setValues({0.9});
        QTest::mouseDClick(win.find<QLabel>("Label4"), Qt::LeftButton);
        QCOMPARE(win.random.reseeds, 1);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(win.record(1).Mudo[size_t(i)], uint8_t(1));
        QVERIFY(win.find<QCheckBox>("Check1(0)")->isChecked());
    }

    void startAndStopButtons() {
        Window win;
        auto* inicio = win.find<QPushButton>("Inicio");
        auto* fin = win.find<QPushButton>("Fin");
        QVERIFY(inicio && fin);
        QVERIFY(!fin->isEnabled());
        QTest::mouseClick(inicio, Qt::LeftButton);
        QVERIFY(!inicio->isEnabled());
        QVERIFY(fin->isEnabled());
        QCOMPARE(win.comun().Modo, PlayMode::Chords);
        // Fin takes this click because starting has enabled it; a disabled button would ignore the
        // mouse.
        QTest::mouseClick(fin, Qt::LeftButton);
        QVERIFY(inicio->isEnabled());
    }

    // A text longer than its box, set by the window (the tempo's fifth of a step, unrounded),
    // is read from its start: the box's left part looks as a box holding only the text's
    // first characters does.
    void aLongTextIsShownFromItsStart() {
        Window win;
        win.b.tempo.Text3.setText("118");
        auto* box = win.find<QLineEdit>("Text2");
        QVERIFY(box);
        const QString text = box->text();
        QVERIFY2(box->fontMetrics().horizontalAdvance(text) > box->width(), qPrintable(text));
        QLineEdit start(&win.w);
        start.setFont(box->font());
        start.setFixedSize(box->size());
        start.setReadOnly(box->isReadOnly());
        start.setText(text.left(3));
        start.setCursorPosition(0);
        start.show();
        QApplication::processEvents();
        const int left = box->fontMetrics().horizontalAdvance(text.left(3)) + 3;
        const QRect part(0, 0, left, box->height());
        QCOMPARE(box->grab(part).toImage(), start.grab(part).toImage());
    }

    void layoutHasNothingClippedOrOverlapping() {
        Window win;
        win.w.resize(win.w.sizeHint());
        QApplication::processEvents();
        QRect all = win.w.rect();
        QList<QWidget*> items;
        for (int i = 0; i < 16; ++i)
            for (const char* n :
                 {"Shape1", "VScroll1", "Text1", "Acord", "Check1", "Check2", "Check3"})
                items << win.find<QWidget>(QString("%1(%2)").arg(n).arg(i));
        for (const char* n : {"Label4", "Label5", "Label8", "Label11", "Label9", "Combo1", "Combo2",
                              "Combo3", "HScroll2", "Text3", "Text2", "Inicio", "Fin", "Command2",
                              "Command8", "Command13", "Command12", "Patron", "Label7"})
            items << win.find<QWidget>(n);
        for (QWidget* c : items) {
            QVERIFY(c);
            QVERIFY2(all.contains(win.at(c)), qPrintable(c->objectName()));
        }
        for (int a = 0; a < items.size(); ++a)
            for (int b = a + 1; b < items.size(); ++b)
                QVERIFY2(!win.at(items[a]).intersects(win.at(items[b])),
                         qPrintable(items[a]->objectName() + " / " + items[b]->objectName()));
        // Captions fit their buttons; the help text is not cut.
        for (QPushButton* p : win.w.findChildren<QPushButton*>())
            QVERIFY2(p->fontMetrics().horizontalAdvance(p->text()) < p->width(),
                     qPrintable(p->objectName()));
        auto* help = win.find<QLabel>("Label9");
        QVERIFY(help->height() >= help->heightForWidth(help->width()));
        // The tempo's fifth of a step is shown in this window.
        QVERIFY(win.find<QLineEdit>("Text2")->isVisible());

        // TAMBOREL_SHOW_MS keeps the window on screen with chords set, to look at it.
        int showMs = qEnvironmentVariableIntValue("TAMBOREL_SHOW_MS");
        if (showMs > 0) {
            int16_t roots[16] = {0, 0, 4, 4, 9, 9, 7, 7, 0, 4, 7, 0, 5, 5, 7, 2};
            const char* types[16] = {"2", "0", "2", "1", "3", "0", "4", "0",
                                     "2", "3", "5", "1", "2", "9", "4", "x"};
            for (int i = 0; i < 16; ++i) {
                win.b.VScroll1[size_t(i)].setValue(roots[i]);
                win.b.Acord[size_t(i)].setText(types[i]);
                win.b.Check1[size_t(i)].setValue(i % 8 == 5 ? 1 : 0);
                win.b.Check2[size_t(i)].setValue(i % 4 == 0 ? 1 : 0);
            }
            win.b.Combo2.setListIndex(48);
            for (int step = 0; step <= 6; ++step)
                win.b.Toca_local_bajo2();
            win.w.move(0, 0);
            QTest::qWait(showMs);
        }
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestChordsWidget)
#include "test_chords_widget.moc"
