// The windows fit their space: "Ajustar a la pantalla" leaves every control of the four
// windows in sight on the screens musicians have, the content grows and shrinks with its
// window, and the zoom makes it larger or smaller.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "desk/mesa.h"
#include "frame_fixture.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "windows/devices.h"
#include "windows/main_frame_widget.h"
#include "windows/mdiform.h"
#include "windows/sincronizacion.h"

using namespace tamborel;

namespace {

// Room a window manager takes from a maximized frame for its title bar.
constexpr int kTitleBar = 24;

struct Started : StartedFrame {
    explicit Started(QSize screen = {1280, 1024})
        : StartedFrame({screen.width(), screen.height() - kTitleBar}) {}
    QList<QMdiSubWindow*> four() {
        return {frame.subWindow(app.bajo1().form), frame.subWindow(app.bajo2().form),
                frame.subWindow(app.mesa().form), frame.subWindow(app.percusion().form)};
    }
    void triggerNow(const QString& name) {
        QAction* a = action(name);
        QVERIFY2(a, qPrintable(name));
        a->trigger();
        QCoreApplication::processEvents();
    }
};

QScrollArea* scrollOf(QMdiSubWindow* w) {
    return static_cast<QScrollArea*>(w->widget());
}

// The visible controls of a window that lie outside what its scroll area shows.
QStringList outOfSight(QMdiSubWindow* w) {
    QScrollArea* scroll = scrollOf(w);
    QWidget* content = scroll->widget();
    const QRect shown = scroll->viewport()->rect();
    QStringList out;
    for (QWidget* c : content->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w) || c->objectName().startsWith("qt_")) continue;
        const QRect at(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
        if (!shown.contains(at))
            out << QString("%1 %2 (%3,%4 %5x%6)")
                       .arg(c->metaObject()->className(), c->objectName())
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height());
    }
    return out;
}

}  // namespace

class TestFit : public QObject {
    Q_OBJECT
  private slots:
    // With the device and synchronization windows shown as well, these keep their own
    // size in a row along the bottom, under none of the four.
    void everyControlIsInSightAfterFitting_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("small");
        QTest::newRow("1280x1024") << QSize(1280, 1024) << false;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
        QTest::newRow("1280x1024, the device and synchronization windows shown")
            << QSize(1280, 1024) << true;
    }
    void everyControlIsInSightAfterFitting() {
        QFETCH(QSize, screen);
        QFETCH(bool, small);
        Started s(screen);
        QList<QMdiSubWindow*> smallOnes;
        if (small) {
            s.triggerNow("Seleccionar_dispositivos");
            s.triggerNow("Ver_sincronizacion");
            smallOnes = {s.frame.subWindow(s.app.devices().form),
                         s.frame.subWindow(s.app.sincronizacion().form)};
            for (QMdiSubWindow* w : smallOnes) {
                QVERIFY(w && w->isVisible());
                // Put where a fit must move them from: over the windows and partly outside.
                w->move(s.frame.area()->viewport()->width() - 40, 10);
            }
        }
        s.triggerNow("Ajustar_pantalla");
        const QRect area = s.frame.area()->viewport()->rect();
        const QList<QMdiSubWindow*> four = s.four();
        for (QMdiSubWindow* w : smallOnes) {
            QVERIFY2(area.contains(w->geometry()), qPrintable(w->windowTitle()));
            QCOMPARE(w->size(), w->sizeHint());
            for (QMdiSubWindow* other : four + smallOnes)
                if (other != w)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(w->windowTitle() + " / " + other->windowTitle()));
        }
        for (int i = 0; i < four.size(); ++i) {
            QMdiSubWindow* w = four[i];
            QVERIFY2(area.contains(w->geometry()), qPrintable(w->windowTitle()));
            for (int j = i + 1; j < four.size(); ++j)
                QVERIFY(!w->geometry().intersects(four[j]->geometry()));
            QVERIFY2(!scrollOf(w)->verticalScrollBar()->isVisible(), qPrintable(w->windowTitle()));
            QVERIFY2(!scrollOf(w)->horizontalScrollBar()->isVisible(),
                     qPrintable(w->windowTitle()));
            const QStringList out = outOfSight(w);
            QVERIFY2(out.isEmpty(), qPrintable(w->windowTitle() + ": " + out.join(", ")));
            // Drawn at a readable size at least, at the zoom the fit kept (lower when the
            // small windows take their row).
            QVERIFY(s.frame.scaleOf(w) >= ui::MainFrame::kReadable * s.frame.zoom() / 100 - 1e-9);
        }
        if (!small) QCOMPARE(s.frame.zoom(), 100);
    }

    void theContentGrowsAndShrinksWithItsWindow() {
        Started s;
        QMdiSubWindow* drums = s.frame.subWindow(s.app.percusion().form);
        drums->showMaximized();
        QCoreApplication::processEvents();
        const double large = s.frame.scaleOf(drums);
        QVERIFY2(large > 1.0, qPrintable(QString::number(large)));
        QVERIFY(outOfSight(drums).isEmpty());
        drums->showNormal();
        drums->resize(300, 200);
        QCoreApplication::processEvents();
        // Down to the readable size; below it the window scrolls.
        QCOMPARE(s.frame.scaleOf(drums), ui::MainFrame::kReadable);
        QVERIFY(scrollOf(drums)->verticalScrollBar()->isVisible());
    }

    void theZoomScalesTheContent() {
        Started s(QSize(1920, 1080));
        s.triggerNow("Ajustar_pantalla");
        QMdiSubWindow* desk = s.frame.subWindow(s.app.mesa().form);
        const double at100 = s.frame.scaleOf(desk);
        // Ctrl++ and Ctrl+- step through the zoom levels.
        QTest::keyClick(&s.frame, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(s.frame.zoom(), 125);
        QVERIFY(qAbs(s.frame.scaleOf(desk) - at100 * 1.25) < 0.05 || s.frame.scaleOf(desk) > at100);
        QTest::keyClick(&s.frame, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(&s.frame, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(s.frame.zoom(), 75);
        QVERIFY(s.frame.scaleOf(desk) < at100);
        QTest::keyClick(&s.frame, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(s.frame.zoom(), 75);
        // The menu's levels, one of them checked.
        s.triggerNow("Zoom_200");
        QCOMPARE(s.frame.zoom(), 200);
        QVERIFY(s.frame.findChild<QAction*>("Zoom_200")->isChecked());
        QVERIFY(!s.frame.findChild<QAction*>("Zoom_75")->isChecked());
    }
};

QTEST_MAIN(TestFit)
#include "test_fit.moc"
