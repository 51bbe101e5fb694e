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

#include "app/main_frame_widget.h"
#include "frame_fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/sincronizacion.h"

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
    // With the device and synchronization windows shown as well, before the fit or opened
    // while it is followed, the fit places them too: over none of the four, without
    // lowering the zoom, and leaving no large part of the workspace empty.
    void everyControlIsInSightAfterFitting_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("small");  // "", "before" or "after" the fit
        QTest::newRow("1280x1024") << QSize(1280, 1024) << "";
        QTest::newRow("1920x1080") << QSize(1920, 1080) << "";
        QTest::newRow("1280x1024, device and synchronization windows")
            << QSize(1280, 1024) << "before";
        QTest::newRow("1920x1080, device and synchronization windows")
            << QSize(1920, 1080) << "before";
        QTest::newRow("1280x1024, device and synchronization windows opened after the fit")
            << QSize(1280, 1024) << "after";
    }
    void everyControlIsInSightAfterFitting() {
        QFETCH(QSize, screen);
        QFETCH(QString, small);
        Started s(screen);
        auto openSmall = [&] {
            s.triggerNow("Seleccionar_dispositivos");
            s.triggerNow("Ver_sincronizacion");
        };
        if (small == "before") {
            openSmall();
            // Put where a fit must move them from: over the windows and partly outside.
            for (const WindowState* w : {&s.app.devices().form, &s.app.sincronizacion().form})
                s.frame.subWindow(*w)->move(s.frame.area()->viewport()->width() - 40, 10);
        }
        s.triggerNow("Ajustar_pantalla");
        if (small == "after") openSmall();
        QList<QMdiSubWindow*> smallOnes;
        if (!small.isEmpty())
            smallOnes = {s.frame.subWindow(s.app.devices().form),
                         s.frame.subWindow(s.app.sincronizacion().form)};
        const QRect area = s.frame.area()->viewport()->rect();
        const QList<QMdiSubWindow*> four = s.four();
        const QList<QMdiSubWindow*> all = four + smallOnes;
        qint64 covered = 0;
        for (int i = 0; i < all.size(); ++i) {
            QMdiSubWindow* w = all[i];
            QVERIFY(w && w->isVisible());
            QVERIFY2(area.contains(w->geometry()), qPrintable(w->windowTitle()));
            for (int j = i + 1; j < all.size(); ++j)
                QVERIFY2(!w->geometry().intersects(all[j]->geometry()),
                         qPrintable(w->windowTitle() + " / " + all[j]->windowTitle()));
            const QStringList out = outOfSight(w);
            QVERIFY2(out.isEmpty(), qPrintable(w->windowTitle() + ": " + out.join(", ")));
            // Drawn at a readable size at least.
            QVERIFY2(s.frame.scaleOf(w) >= ui::MainFrame::kReadable - 1e-9,
                     qPrintable(w->windowTitle()));
            covered += qint64(w->width()) * w->height();
        }
        for (QMdiSubWindow* w : four) {
            QVERIFY2(!scrollOf(w)->verticalScrollBar()->isVisible(), qPrintable(w->windowTitle()));
            QVERIFY2(!scrollOf(w)->horizontalScrollBar()->isVisible(),
                     qPrintable(w->windowTitle()));
        }
        if (!smallOnes.isEmpty()) {
            QMdiSubWindow* devices = smallOnes[0];
            QCOMPARE(devices->height(), devices->sizeHint().height());
            QVERIFY(devices->width() >= devices->sizeHint().width());
        }
        QCOMPARE(s.frame.zoom(), 100);
        const double share = double(covered) / (qint64(area.width()) * area.height());
        QVERIFY2(share > 0.95, qPrintable(QString::number(share)));
    }

    // A fit followed while the frame is made smaller and then as large again comes back as
    // it was: the same places, zoom and scales (a smaller frame lowered the zoom for good).
    void theFitComesBackWhenTheFrameDoes() {
        Started s;
        s.triggerNow("Ajustar_pantalla");
        const QList<QMdiSubWindow*> four = s.four();
        QList<QRect> places;
        QList<double> scales;
        for (QMdiSubWindow* w : four) {
            places << w->geometry();
            scales << s.frame.scaleOf(w);
        }
        const QSize full = s.frame.size();
        s.frame.resize(820, 640);
        QCoreApplication::processEvents();
        s.frame.resize(full);
        QCoreApplication::processEvents();
        QCOMPARE(s.frame.zoom(), 100);
        for (int i = 0; i < four.size(); ++i) {
            QCOMPARE(four[i]->geometry(), places[i]);
            QCOMPARE(s.frame.scaleOf(four[i]), scales[i]);
        }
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
