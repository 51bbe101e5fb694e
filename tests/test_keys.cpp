// The frame's keys: Space starts and stops the active window's line, Esc stops whatever
// plays, and the active window's mnemonics come before the menu titles'.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "desk/mesa.h"
#include "frame_fixture.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "windows/main_frame_widget.h"
#include "windows/mdiform.h"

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

}  // namespace

class TestKeys : public QObject {
    Q_OBJECT
  private slots:
    // The rows pick widgets that have a use for Space of their own, such as buttons, a check box
    // and lists, so a key that still reached them would leave a trace.
    void spaceStartsAndStopsTheActiveWindowsLine_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");  // the widget with the focus
        QTest::newRow("drums, a pattern button") << "Percusion"
                                                 << "Command1(3)";
        QTest::newRow("drums, Limpiar") << "Percusion"
                                        << "Command2";
        QTest::newRow("bass, a program list") << "Bajo1"
                                              << "Combo2";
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
        // Set to 1 so that the comparison at the end can tell a cleared step from an untouched
        // one; a step left at 0 would hide the difference.
        s.app.percusion().Inst(1)[0].setValue(1);
        // A copy taken before the first key, to compare with the list after the second.
        const auto before = s.app.mesa().List1[1].items();
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(s.playing());
        // Playing alone is not enough: the mode shows that the active window's line started and
        // not another one.
        QCOMPARE(s.app.comun.Modo, s.mode(window));
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(!s.playing());
        QVERIFY(s.app.percusion().Inicio.enabled());
        QVERIFY(s.app.mesa().Inicio.enabled());
        // The key did nothing else: no button pressed, no box set, no entry typed.
        QCOMPARE(s.app.percusion().Patron.text(), std::string("1"));
        QCOMPARE(s.app.percusion().Inst(1)[0].value(), int16_t(1));
        // The same box that the mute-box row gives the focus to; two toggles would cancel out, but
        // one would show.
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

    void spaceInATextBoxIsASpace_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::newRow("desk, Desde") << "Mesa"
                                     << "Desde";
        QTest::newRow("chords, a chord-type box") << "Bajo2"
                                                  << "Acord(0)";
        QTest::newRow("bass, the octave box") << "Bajo1"
                                              << "Combo1";
    }
    void spaceInATextBoxIsASpace() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        Started s;
        QWidget* w = s.focusIn(window, focus);
        QVERIFY2(w, qPrintable(focus));
        // Typed text goes to the line edit inside a combo box. A combo that is not editable has
        // none, and the null pointer then fails the check below.
        if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
        auto* edit = qobject_cast<QLineEdit*>(w);
        QVERIFY(edit);
        edit->setFocus();
        // Emptied first, so that the text afterwards must be exactly the one space typed.
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Space);
        QCOMPARE(edit->text(), QString(" "));
        QVERIFY(!s.playing());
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
