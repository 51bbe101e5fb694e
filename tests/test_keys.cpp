// The frame's keys: Space starts and stops the active window's line, Esc stops whatever
// plays, and the active window's mnemonics come before the menu titles'.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame_widget.h"
#include "frame_fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/sincronizacion.h"

using namespace tamborel;

namespace {

// The instrument texts and the one-row songs are set before a case runs, so that the four windows
// have something to play. The helpers below take a window by the name used in the data tables.
struct Started : StartedFrame {
    Started() : StartedFrame({1100, 860}, true) {
        app.percusion().Combo2.setText("0");
        app.bajo1().Combo2.setText("33 Bajo");
        app.bajo2().Combo2.setText("4 Piano");
        for (auto& list : app.mesa().List1)
            list.addItem("1");  // a song of one row, which the desk can start
    }
    // A name that matches none of the three lines gives the desk, here and in mode(), so a new
    // window needs a branch in both.
    WindowState& form(const QString& name) {
        if (name == "Bajo1") return app.bajo1().form;
        if (name == "Bajo2") return app.bajo2().form;
        if (name == "Percusion") return app.percusion().form;
        return app.mesa().form;
    }
    PlayMode mode(const QString& name) {
        if (name == "Bajo1") return PlayMode::Bass;
        if (name == "Bajo2") return PlayMode::Chords;
        if (name == "Percusion") return PlayMode::Percussion;
        return PlayMode::Song;
    }
    // Makes a window the active one with the focus on one of its widgets.
    QWidget* focusIn(const QString& window, const QString& widget) {
        // Activation comes first because Qt may move the focus when a subwindow becomes active;
        // setFocus() then has the last word. The widget is found by its object name, and the
        // result is null when the window has no such child, so callers with names from a table
        // check it.
        QMdiSubWindow* sub = frame.subWindow(form(window));
        frame.area()->setActiveSubWindow(sub);
        auto* w = sub->findChild<QWidget*>(widget);
        if (!w) return nullptr;
        w->setFocus();
        return w;
    }
    // hasDevices() is asked first: until the device window exists nothing can be playing, and the
    // output is not touched.
    bool playing() { return app.hasDevices() && f.output().openState() > 0; }
};

// Types a text as the keyboard does: each key goes to the widget with the focus.
void type(const QString& text) {
    for (QChar c : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

}  // namespace

class TestKeys : public QObject {
    Q_OBJECT
  private slots:
    void spaceStartsAndStopsTheActiveWindowsLine_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");  // the widget with the focus
        QTest::newRow("drums, a pattern button") << "Percusion"
                                                 << "Command1(3)";
        QTest::newRow("drums, Limpiar") << "Percusion"
                                        << "Command2";
        QTest::newRow("bass, the channel list") << "Bajo1"
                                                << "Combo3";
        QTest::newRow("chords, a mute box") << "Bajo2"
                                            << "Check1(2)";
        QTest::newRow("desk, a song list") << "Mesa"
                                           << "List1(1)";
        QTest::newRow("desk, a knob") << "Mesa"
                                      << "Knob4";
    }
    void spaceStartsAndStopsTheActiveWindowsLine() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        Started s;
        QWidget* w = s.focusIn(window, focus);
        QVERIFY2(w, qPrintable(focus));
        QCOMPARE(QApplication::focusWidget(), w);
        s.app.percusion().Inst(1)[0].setValue(1);
        const auto before = s.app.mesa().List1[1].items();
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(s.playing());
        QCOMPARE(s.app.comun.Modo, s.mode(window));
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(!s.playing());
        QVERIFY(s.app.percusion().Inicio.enabled());
        QVERIFY(s.app.mesa().Inicio.enabled());
        // The key did nothing else: no button pressed, no box set, no entry typed.
        QCOMPARE(s.app.percusion().Patron.text(), std::string("1"));
        QCOMPARE(s.app.percusion().Inst(1)[0].value(), int16_t(1));
        QCOMPARE(s.app.bajo2().Check1[2].value(), int16_t(0));
        QCOMPARE(s.app.mesa().List1[1].items(), before);
    }

    void spaceStopsTheLineThatTookOverFromTheOneStarted() {
        // The drum line plays; the desk made active plays the song, and Space there stops
        // it; Space in the bass window, which does not play, starts the bass line.
        Started s;
        QTest::keyClick(s.focusIn("Percusion", "Command1(0)"), Qt::Key_Space);
        QCOMPARE(s.app.comun.Modo, PlayMode::Percussion);
        QWidget* w = s.focusIn("Bajo1", "Command1(0)");
        // The drums are playing at this point, yet Space does not stop them: the bass window's own
        // line is idle, so the key starts it and the mode changes from Percussion to Bass.
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(s.playing());
        QCOMPARE(s.app.comun.Modo, PlayMode::Bass);
        QVERIFY(!s.app.bajo1().Inicio.enabled());
        w = s.focusIn("Mesa", "List1(0)");
        // No key has been pressed since the bass started: making the desk active is enough to
        // change the mode to Song.
        QCOMPARE(s.app.comun.Modo, PlayMode::Song);
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(!s.playing());
        // Checks the lines that were replaced as well as the last one, since a takeover could
        // leave an earlier start button disabled.
        for (ButtonControl* b : {&s.app.percusion().Inicio, &s.app.bajo1().Inicio,
                                 &s.app.bajo2().Inicio, &s.app.mesa().Inicio})
            QVERIFY(b->enabled());
    }

    void spaceAfterAClickActsOnTheWindowsLine_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");  // clicked with the mouse
        for (const char* w : {"Percusion", "Bajo1", "Bajo2", "Mesa"})
            for (const char* b : {"Inicio", "Fin", "Command1(2)"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(w, b))) << w << b;
    }
    void spaceAfterAClickActsOnTheWindowsLine() {
        // A button the click disables (Inicio, Fin) leaves the focus in its window and out
        // of its text boxes: Space stops what Inicio started and starts again after Fin.
        QFETCH(QString, window);
        QFETCH(QString, button);
        Started s;
        QMdiSubWindow* sub = s.frame.subWindow(s.form(window));
        s.frame.area()->setActiveSubWindow(sub);
        auto click = [&](const QString& name) {
            auto* b = sub->findChild<QPushButton*>(name);
            QVERIFY2(b, qPrintable(name));
            QTest::mouseClick(b, Qt::LeftButton);
        };
        if (button == "Fin") click("Inicio");
        click(button);
        const bool started = button == "Inicio";
        QCOMPARE(s.playing(), started);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QComboBox*>(focus),
                 qPrintable(focus->objectName()));
        // The button that undoes the click takes the focus from the one it disabled.
        if (button == "Inicio" || button == "Fin")
            QCOMPARE(focus->objectName(), started ? QString("Fin") : QString("Inicio"));
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(s.playing(), !started);
        if (!started) QCOMPARE(s.app.comun.Modo, s.mode(window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(s.playing(), started);
    }

    void returnPressesTheFocusedCellBoxOrButton_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::newRow("drums, a cell, Return") << "Percusion"
                                               << "Inst3(5)" << int(Qt::Key_Return);
        QTest::newRow("drums, a cell, Enter") << "Percusion"
                                              << "Inst11(15)" << int(Qt::Key_Enter);
        QTest::newRow("bass, a mute box") << "Bajo1"
                                          << "Check1(2)" << int(Qt::Key_Return);
        QTest::newRow("chords, an accent box") << "Bajo2"
                                               << "Check2(7)" << int(Qt::Key_Enter);
        QTest::newRow("drums, a pattern button") << "Percusion"
                                                 << "Command1(4)" << int(Qt::Key_Return);
        QTest::newRow("desk, Inicio") << "Mesa"
                                      << "Inicio" << int(Qt::Key_Enter);
    }
    void returnPressesTheFocusedCellBoxOrButton() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(int, key);
        Started s;
        QWidget* w = s.focusIn(window, focus);
        QVERIFY2(w, qPrintable(focus));
        QCOMPARE(QApplication::focusWidget(), w);
        const Qt::KeyboardModifiers keypad =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(w, Qt::Key(key), keypad);
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QVERIFY(box->isChecked());
            QVERIFY(!s.playing());
            QTest::keyClick(w, Qt::Key(key), keypad);
            QVERIFY(!box->isChecked());
            QCOMPARE(QApplication::focusWidget(), w);
        } else if (focus == "Inicio") {
            QVERIFY(s.playing());
            QCOMPARE(s.app.comun.Modo, s.mode(window));
            // The focus went to Fin, and Return there stops.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), keypad);
            QVERIFY(!s.playing());
        } else {
            QCOMPARE(s.app.percusion().Patron.text(), std::string("5"));
            QVERIFY(!s.playing());
        }
    }

    void spaceAndReturnPressTheSyncWindowsBoxes() {
        // A window with no line of its own keeps Space for its boxes, and Return too.
        Started s;
        s.app.mdi().Ver_sincronizacion.click();
        QMdiSubWindow* sub = s.frame.subWindow(s.app.sincronizacion().form);
        QVERIFY(sub);
        s.frame.area()->setActiveSubWindow(sub);
        auto* box = sub->findChild<QCheckBox*>("Reloj_midi");
        QVERIFY(box);
        box->setFocus();
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        QCOMPARE(s.app.sincronizacion().Reloj_midi.value(), int16_t(1));
        QVERIFY(!s.playing());
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isChecked());
        QCOMPARE(s.app.sincronizacion().Reloj_midi.value(), int16_t(0));
    }

    void spaceInATextBoxIsASpace_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        // Every box of the windows that takes typing; an editable combo box is a text box.
        QTest::newRow("bass, the program box") << "Bajo1"
                                               << "Combo2";
        QTest::newRow("bass, the octave box") << "Bajo1"
                                              << "Combo1";
        QTest::newRow("chords, the program box") << "Bajo2"
                                                 << "Combo2";
        QTest::newRow("chords, a chord-type box") << "Bajo2"
                                                  << "Acord(0)";
        QTest::newRow("drums, the program box") << "Percusion"
                                                << "Combo2";
        QTest::newRow("desk, Desde") << "Mesa"
                                     << "Desde";
        QTest::newRow("desk, Hasta") << "Mesa"
                                     << "Hasta";
        QTest::newRow("desk, Exportar a") << "Mesa"
                                          << "Text1";
        QTest::newRow("desk, Patron actual") << "Mesa"
                                             << "Text4";
        QTest::newRow("desk, a row count") << "Mesa"
                                           << "TL(1)";
    }
    void spaceInATextBoxIsASpace() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        Started s;
        QWidget* w = s.focusIn(window, focus);
        QVERIFY2(w, qPrintable(focus));
        auto* combo = qobject_cast<QComboBox*>(w);
        auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
        QVERIFY(edit);
        edit->selectAll();
        const QString typed = "33 Electric Bass (finger)";
        type(typed);
        QCOMPARE(edit->text(), typed);
        QVERIFY(!s.playing());
    }

    void theFramesKeysAreTheBoxsOwnInATextBox_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::newRow("bass, the program box") << "Bajo1"
                                               << "Combo2";
        QTest::newRow("chords, a chord-type box") << "Bajo2"
                                                  << "Acord(3)";
        QTest::newRow("desk, Desde") << "Mesa"
                                     << "Desde";
    }
    void theFramesKeysAreTheBoxsOwnInATextBox() {
        // Copying, pasting, undoing and redoing in a box are the box's own; the window's
        // pattern is neither copied nor its edits undone, and typing goes where the cursor
        // is.
        QFETCH(QString, window);
        QFETCH(QString, focus);
        Started s;
        QMdiSubWindow* sub = s.frame.subWindow(s.form(window));
        s.frame.area()->setActiveSubWindow(sub);
        QCheckBox* check = window == "Mesa" ? nullptr : sub->findChild<QCheckBox*>("Check1(0)");
        if (window != "Mesa") {
            QVERIFY(check);
            QTest::mouseClick(check, Qt::LeftButton);  // an edit of the line, for undo
            QVERIFY(check->isChecked());
        }
        QWidget* w = s.focusIn(window, focus);
        QVERIFY2(w, qPrintable(focus));
        auto* combo = qobject_cast<QComboBox*>(w);
        auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
        QVERIFY(edit);
        edit->selectAll();
        type("ab");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        type("x");
        QCOMPARE(edit->text(), QString("xab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("xab"));
        QVERIFY(!s.app.mdi().copiado().has_value());  // no pattern copied
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("xabxab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("xab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), QString("xabxab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("xabxab"));
        if (check) QVERIFY(check->isChecked());  // the line's edit stays
        QVERIFY(!s.playing());
    }

    // Control with Insert and Delete reaches the song list through the frame (no entry of
    // the menus takes them) and acts on the row across the three lists.
    void ctrlInsertAndDeleteInTheFrameActOnTheWholeRow() {
        Started s;
        Mesa& m = s.app.mesa();
        for (auto& list : m.List1) {
            list.clear();
            for (const char* e : {"1", "2", "3"})
                list.addItem(e);
        }
        auto* w = qobject_cast<QListWidget*>(s.focusIn("Mesa", "List1(1)"));
        QVERIFY(w);
        w->setCurrentRow(1);
        QTest::keyClick(w, Qt::Key_Insert, Qt::ControlModifier);
        for (auto& list : m.List1)
            QCOMPARE(list.items(), (std::vector<std::string>{"1", "2", "2", "3"}));
        QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier);
        for (auto& list : m.List1)
            QCOMPARE(list.items(), (std::vector<std::string>{"1", "2", "3"}));
        // Undo from the menu's key puts back the row removed in all three.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        for (auto& list : m.List1)
            QCOMPARE(list.items(), (std::vector<std::string>{"1", "2", "2", "3"}));
    }

    void escStopsWhateverPlaysFromAnyWidget() {
        Started s;
        // Started by its click handler and not by Space, so this case depends on Esc alone.
        s.app.bajo2().Inicio_Click();
        QVERIFY(s.playing());
        // From a text box of another window, too.
        QTest::keyClick(s.focusIn("Mesa", "Hasta"), Qt::Key_Escape);
        QVERIFY(!s.playing());
        // Start enabled and stop disabled is the state of a stopped line, here in a window that
        // was not the active one when Esc came.
        QVERIFY(s.app.bajo2().Inicio.enabled());
        QVERIFY(!s.app.bajo2().Fin.enabled());
        // Nothing plays: Esc does nothing.
        QTest::keyClick(s.focusIn("Bajo1", "Command1(0)"), Qt::Key_Escape);
        QVERIFY(!s.playing());
    }

    void escClosesAnOpenListAndStopsNothing() {
        // A box that uses Esc keeps it: an open program list closes, the line plays on.
        Started s;
        s.app.bajo1().Inicio_Click();
        QVERIFY(s.playing());
        auto* combo = qobject_cast<QComboBox*>(s.focusIn("Bajo1", "Combo2"));
        QVERIFY(combo);
        combo->showPopup();
        QVERIFY(combo->view()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!combo->view()->isVisible());
        QVERIFY(s.playing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!s.playing());
    }

    void aMenuTitleOpensByItsLetter_data() {
        QTest::addColumn<QString>("window");  // the window with the focus
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+A, bass") << "Bajo1"
                                     << "Command1(0)" << int(Qt::Key_A) << "Archivos";
        QTest::newRow("Alt+E, drums") << "Percusion"
                                      << "Command1(0)" << int(Qt::Key_E) << "Edicion";
        QTest::newRow("Alt+C, chords") << "Bajo2"
                                       << "Command1(0)" << int(Qt::Key_C) << "Control";
        QTest::newRow("Alt+V, desk") << "Mesa"
                                     << "Command1(0)" << int(Qt::Key_V) << "Ventana";
    }
    void aMenuTitleOpensByItsLetter() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, menu);
        Started s;
        QWidget* w = s.focusIn(window, focus);
        QVERIFY(w);
        QTest::keyClick(w, Qt::Key(key), Qt::AltModifier);
        QAction* open = s.frame.menuBar()->activeAction();
        QVERIFY(open);
        QCOMPARE(open->menu() ? open->menu()->objectName() : open->objectName(), menu);
        QVERIFY(!s.playing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    void theActiveWindowsMnemonicComesBeforeTheMenus_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("drums") << "Percusion";
        QTest::newRow("bass") << "Bajo1";
        QTest::newRow("chords") << "Bajo2";
        QTest::newRow("desk") << "Mesa";
    }
    void theActiveWindowsMnemonicComesBeforeTheMenus() {
        QFETCH(QString, window);
        Started s;
        QWidget* w = s.focusIn(window, "Command1(1)");
        QVERIFY(w);
        // Alt+I: "&Inicio" of this window, not the menu "&Instrumentos".
        QTest::keyClick(w, Qt::Key_I, Qt::AltModifier);
        QVERIFY(s.playing());
        QCOMPARE(s.app.comun.Modo, s.mode(window));
        // No active title in the menu bar means that the key did not open a menu on top of
        // starting the line.
        QVERIFY(!s.frame.menuBar()->activeAction());
        // Alt+F: "&Fin".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
        QVERIFY(!s.playing());
    }
};

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
