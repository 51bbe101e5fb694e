#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

// The frame on screen after start-up, with the window of a line active.
struct Shown {
    // Members are built in this order and destroyed in reverse: the fixture needs the directory's
    // path, the frame needs the app, and the directory is removed last.
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    App& app = *f.app;
    ui::MainFrame frame{*f.app};
    Shown() {
        frame.resize(1100, 860);
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        app.mdi().Load();
    }
    void activate(const WindowState& s) {
        frame.area()->setActiveSubWindow(frame.subWindow(s));
        // Confirms that activating the subwindow also reached the app.
        QCOMPARE(app.activeWindow(), &s);
    }
};

}  // namespace

class TestEditingWidget : public QObject {
    Q_OBJECT
  private slots:
    // The keys of the edit menu act on the active window.
    void keysOfTheEditMenu() {
        Shown s;
        Percusion& p = s.app.percusion();
        s.activate(p.form);
        p.Inst(4)[4].setValue(1);
        QTest::keyClick(&s.frame, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.Inst(4)[4].value(), int16_t{0});
        QTest::keyClick(&s.frame, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(p.Inst(4)[4].value(), int16_t{1});
        // Undo takes the cell back to 0 first, so the 1 read below can only come from Ctrl+Shift+Z
        // acting as a second redo key.
        QTest::keyClick(&s.frame, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&s.frame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(p.Inst(4)[4].value(), int16_t{1});

        QTest::keyClick(&s.frame, Qt::Key_C, Qt::ControlModifier);
        // Button index 2 selects bank[3], so the paste lands away from bank[1], where the copied
        // edit was made.
        p.Command1[2].click();
        QTest::keyClick(&s.frame, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(p.Inst(4)[4].value(), int16_t{1});
        QVERIFY(s.app.comun.drums.bank[3] == s.app.comun.drums.bank[1]);

        // Onto another kind of line: refused, and the status line says why.
        s.activate(s.app.bajo2().form);
        // A copy by value, so a partial paste would show too.
        Patron_bajo2 before = s.app.comun.chords.bank[1];
        QTest::keyClick(&s.frame, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(s.app.comun.chords.bank[1] == before);
        QCOMPARE(s.frame.statusBar()->currentMessage(),
                 QString("El patron copiado es de otra linea"));
    }

    // In a text box with the focus, the keys copy and paste text, as everywhere.
    void textBoxesKeepTheirOwnCopyAndPaste() {
        Shown s;
        Bajo2& a = s.app.bajo2();
        s.activate(a.form);
        auto* box = s.frame.findChild<QLineEdit*>("Acord(3)");
        QVERIFY(box);
        box->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(box->window()));
        QApplication::clipboard()->setText("4");
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(a.Acord[3].text(), std::string("4"));
        QCOMPARE(int(s.app.comun.chords.bank[1].Acorde[3]), 4);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!s.app.mdi().copiado().has_value());
        QCOMPARE(QApplication::clipboard()->text(), QString("4"));
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestEditingWidget)
#include "test_editing_widget.moc"
