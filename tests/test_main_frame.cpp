#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "frame_fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/acerca.h"
#include "ui/windows/acerca_widget.h"
#include "ui/windows/devices_widget.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_learn.h"

using namespace tamborel;

namespace {

struct Started : StartedFrame {
    QRect viewport() const { return frame.area()->viewport()->rect(); }
    // The entries of the window list at the end of the "&Ventana" menu.
    QStringList windowList() {
        // Stands in for opening the menu, which is when the window list is brought up to date.
        // Without it the entries could still describe an earlier state.
        emit frame.windowMenu()->aboutToShow();
        QStringList list;
        bool after = false;
        // Whatever follows the first separator counts as a window, so a separator placed among the
        // fixed entries would add the entries below it to the result. A checked entry gets a star:
        // "&4 Linea de Percusiones" becomes "&4 Linea de Percusiones *".
        for (QAction* a : frame.windowMenu()->actions()) {
            if (a->isSeparator())
                after = true;
            else if (after)
                list << a->text() + (a->isChecked() ? " *" : "");
        }
        return list;
    }
    // Names not matched here mean the desk. patron() has the same fallback but no branch for
    // "Devices", so that name would give it the desk's text.
    WindowState& form(const QString& name) {
        if (name == "Bajo1") return app.bajo1().form;
        if (name == "Bajo2") return app.bajo2().form;
        if (name == "Percusion") return app.percusion().form;
        if (name == "Devices") return app.devices().form;
        return app.mesa().form;
    }
    TextControl& patron(const QString& name) {
        if (name == "Bajo1") return app.bajo1().Patron;
        if (name == "Bajo2") return app.bajo2().Patron;
        if (name == "Percusion") return app.percusion().Patron;
        return app.mesa().Patron;
    }
};

// Names a window and its place in a failure message, for example "Mesa de Control (0,400
// 1100x200)".
QString describe(QMdiSubWindow* w) {
    QRect g = w->geometry();
    return QString("%1 (%2,%3 %4x%5)")
        .arg(w->windowTitle())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

}  // namespace

class TestMainFrame : public QObject {
    Q_OBJECT
  private slots:
    void startUpStacksTheFourWindowsFullWidth() {
        Started s;
        QRect r = s.viewport();
        // The expected order from top to bottom, which is not the order of creation or of
        // stacking.
        QList<QMdiSubWindow*> order{s.sub(s.app.bajo1().form), s.sub(s.app.bajo2().form),
                                    s.sub(s.app.mesa().form), s.sub(s.app.percusion().form)};
        // The edge where the next window must begin. QRect::bottom() is the last row inside, so a
        // window with top 0 and height 200 has bottom 199 and the next one must start at 200.
        int y = r.top();
        for (QMdiSubWindow* w : order) {
            QVERIFY(w);
            QVERIFY(w->isVisible());
            QCOMPARE(w->geometry().left(), r.left());
            QCOMPARE(w->geometry().width(), r.width());
            QCOMPARE(w->geometry().top(), y);
            y = w->geometry().bottom() + 1;
        }
        // The last window ends exactly at the viewport's lower edge. With the checks in the loop
        // this leaves neither a gap nor an overlap.
        QCOMPARE(y, r.bottom() + 1);
        QCOMPARE(s.frame.area()->activeSubWindow(), order.last());
        QCOMPARE(s.frame.windowTitle(),
                 QString("Caja de Ritmos Virtual Tamborel Version 5.0 beta"));
        QCOMPARE(s.frame.objectName(), QString("MDIForm1"));
        // The device window is made when it is first needed, not at start-up.
        QVERIFY(!s.app.hasDevices());
        // Four subwindows and no fifth: the device window has no hidden subwindow waiting either.
        QCOMPARE(s.frame.area()->subWindowList().size(), 4);
    }

    void menuBarAsTheMusicianSeesIt() {
        Started s;
        QStringList seen;
        for (QAction* title : s.frame.menuBar()->actions()) {
            QString line = title->objectName() + " \"" + title->text() + "\":";
            if (QMenu* m = title->menu())
                for (QAction* e : m->actions())
                    if (!e->isSeparator() && !e->objectName().isEmpty())
                        line += " " + e->objectName() + " \"" + e->text() + "\"";
            seen << line;
        }
        QCOMPARE(
            seen,
            (QStringList{
                "Archivos \"&Archivos\": Abrir_sesion \"&Abrir sesion...\" "
                "Guardar_sesion \"&Guardar sesion...\" Sesiones_recientes \"Sesiones &recientes\" "
                "Exportar_MIDI \"Exportar &MIDI...\" "
                "Salir \"&Salir\"",
                "Edicion \"&Edicion\": Deshacer \"&Deshacer\" Rehacer \"&Rehacer\" "
                "Copiar_patron \"&Copiar patron\" Pegar_patron \"&Pegar patron\" "
                "Duplicar_patron \"Duplicar en el siguiente patron libre\"",
                "Intsrumentos \"&Instrumentos\": Linea_de_bajos_1 \"Linea de Bajos &1\" "
                "Linea_De_bajos_2 \"Linea de &Acordes\" Linea_de_percusiones \"&Linea de "
                "Percusiones\"",
                "Control \"&Control\": Ver_mezcladora \"&Ver Mezcladora\"",
                "Ventana \"&Ventana\": Cascada \"&Cascada\" Mosaico_horizontal \"Mosaico "
                "&Horizontal\" "
                "Mosaico_vertical \"Mosaico &Vertical\" Arreglar_iconos \"Arreglar Iconos\" "
                "Ajustar_pantalla \"&Ajustar a la pantalla\" Zoom \"&Zoom\"",
                "Cofigurar \"&Configurar\": Seleccionar_dispositivos \"Seleccionar Dispositivos\" "
                "Reinicializar_Puerto \"Reinicializar Puerto\" "
                "Ver_sincronizacion \"&Sincronizacion...\" Sonido \"S&onido...\" "
                "CanalPatrones \"Patrones por MIDI\"",
                "Acerca_de \"Acerca &de \":",
            }));
    }

    // A right click on a knob of the desk or a window's tempo bar offers MIDI learn; its
    // "Aprender control MIDI" makes that control wait for a controller.
    void knobsAndTempoBarsLearn_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("control");
        QTest::newRow("a knob") << "Mesa"
                                << "Knob7"
                                << "Knob7";
        QTest::newRow("the desk's tempo") << "Mesa"
                                          << "HScroll2"
                                          << "Mesa.tempo";
        QTest::newRow("the drums' tempo") << "Percusion"
                                          << "HScroll2"
                                          << "Percusion.tempo";
        QTest::newRow("the chords' tempo") << "Bajo2"
                                           << "HScroll2"
                                           << "Bajo2.tempo";
    }
    void knobsAndTempoBarsLearn() {
        QFETCH(QString, window);
        QFETCH(QString, widget);
        QFETCH(QString, control);
        Started s;
        QWidget* content = s.frame.subWindow(s.form(window))->widget();
        auto* w = content->findChild<QWidget*>(widget);
        QVERIFY(w);
        QCOMPARE(w->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList offered;
        // The menu is picked from as soon as it shows (a menu left open would hold the test).
        QTimer pick;
        pick.setInterval(10);
        QObject::connect(&pick, &QTimer::timeout, [&offered, &pick] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(top);
                if (!menu || !menu->isVisible()) continue;
                pick.stop();
                for (QAction* a : menu->actions())
                    offered << a->text() + (a->isEnabled() ? "" : " (off)");
                for (QAction* a : menu->actions())
                    if (a->text() == "Aprender control MIDI") a->trigger();
                menu->close();
                return;
            }
        });
        pick.start();
        emit w->customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(offered, (QStringList{"Aprender control MIDI", "Olvidar control MIDI (off)"}));
        QCOMPARE(QString::fromStdString(s.app.midiLearn().waiting()), control);
    }

    void windowListNamesTheShownWindows() {
        Started s;
        // The numbers are the mnemonics of the entries, and the star marks the active window.
        QCOMPARE(s.windowList(), (QStringList{"&1 Linea de Bajos uno", "&2 Linea de Acordes",
                                              "&3 Mesa de Control", "&4 Linea de Percusiones *"}));
        // A hidden window leaves the list and the numbers close up: with the desk gone, the
        // percussion window moves from 4 to 3 and the device window, now active, takes 4.
        s.sub(s.app.mesa().form)->close();
        s.trigger("Seleccionar_dispositivos");
        QCOMPARE(s.windowList(),
                 (QStringList{"&1 Linea de Bajos uno", "&2 Linea de Acordes",
                              "&3 Linea de Percusiones", "&4 Dispositivos MIDI *"}));
        // Picking an entry brings that window to the front.
        QAction* bass = nullptr;
        // Looked up after the last windowList() call, so that the action found belongs to the list
        // as it stands now.
        for (QAction* a : s.frame.windowMenu()->actions())
            if (a->text() == "&1 Linea de Bajos uno") bass = a;
        QVERIFY(bass);
        bass->trigger();
        QCOMPARE(s.frame.area()->activeSubWindow(), s.sub(s.app.bajo1().form));
    }

    // Each row sets up a mix of hidden, minimized and maximized windows before the entry is
    // chosen. The row with 5 minimized counts the device window along with the four from start-up,
    // so it needs devices set to true.
    void arrangementsLeaveNoTwoWindowsOverlapping_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("minimized");  // how many windows are minimized first
        QTest::addColumn<bool>("hideOne");
        QTest::addColumn<bool>("devices");
        QTest::addColumn<bool>("maximizeOne");
        QTest::newRow("tile horizontally") << "Mosaico_horizontal" << 0 << false << false << false;
        QTest::newRow("tile vertically") << "Mosaico_vertical" << 0 << false << false << false;
        QTest::newRow("tile horizontally: one hidden, one minimized, device window")
            << "Mosaico_horizontal" << 1 << true << true << false;
        QTest::newRow("tile vertically: device window, one maximized")
            << "Mosaico_vertical" << 0 << false << true << true;
        QTest::newRow("tile vertically: two minimized")
            << "Mosaico_vertical" << 2 << false << false << false;
        QTest::newRow("fit the screen") << "Ajustar_pantalla" << 0 << false << false << false;
        QTest::newRow("fit the screen: one hidden, one minimized")
            << "Ajustar_pantalla" << 1 << true << false << false;
        QTest::newRow("arrange icons: all minimized")
            << "Arreglar_iconos" << 5 << false << true << false;
    }
    void arrangementsLeaveNoTwoWindowsOverlapping() {
        QFETCH(QString, entry);
        QFETCH(int, minimized);
        QFETCH(bool, hideOne);
        QFETCH(bool, devices);
        QFETCH(bool, maximizeOne);
        Started s;
        // Opened before the list of windows is taken below, so that the device window is part of
        // it.
        if (devices) s.trigger("Seleccionar_dispositivos");
        // Scatter the windows first, so that the arrangement has work to do.
        s.trigger("Cascada");
        // Creation order does not change when windows are activated or minimized, so all[i] stays
        // the same window throughout. The device window, made last, is all.last(), which is the
        // one maximized in the row that asks for it.
        QList<QMdiSubWindow*> all = s.frame.area()->subWindowList(QMdiArea::CreationOrder);
        if (hideOne) s.sub(s.app.mesa().form)->close();
        // Minimizing also shows a window. The rows that hide the desk therefore rely on it not
        // being among the first ones created; otherwise the count of shown windows below would be
        // one too high.
        for (int i = 0; i < minimized; ++i)
            all[i]->showMinimized();
        if (maximizeOne) all.last()->showMaximized();
        // Icons dropped anywhere, as the musician might leave them.
        for (int i = 0; i < minimized; ++i)
            all[i]->move(40 * i, 30 * i);

        s.trigger(entry);

        QRect r = s.viewport();
        QList<QMdiSubWindow*> shown;
        for (QMdiSubWindow* w : all)
            if (w->isVisible()) shown << w;
        // The arrangement must not bring back the window that was closed: five windows with one
        // hidden leave four.
        QCOMPARE(shown.size(), all.size() - (hideOne ? 1 : 0));
        for (QMdiSubWindow* w : shown)
            QVERIFY2(r.contains(w->geometry()), qPrintable(describe(w)));
        // Compares each pair once, icons included, so a tile may not cover an icon either.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(describe(shown[i]) + " overlaps " + describe(shown[j])));
        QList<QMdiSubWindow*> normal;
        for (QMdiSubWindow* w : shown)
            if (w->isMinimized()) {
                // Icons lie along the bottom of the frame.
                QVERIFY2(w->geometry().bottom() == r.bottom(), qPrintable(describe(w)));
            } else {
                normal << w;
            }
        // Tiles stacked one above the other each span the whole width.
        if (entry == "Mosaico_horizontal")
            for (QMdiSubWindow* w : normal)
                QCOMPARE(w->width(), r.width());
        // Tiles side by side share the top edge and one height; their widths are left to the area
        // check below.
        if (entry == "Mosaico_vertical")
            for (QMdiSubWindow* w : normal) {
                QCOMPARE(w->geometry().top(), r.top());
                QCOMPARE(w->height(), normal.first()->height());
            }
        if (entry != "Arreglar_iconos") {
            // The tiles fill the frame above the icons.
            int area = 0;
            for (QMdiSubWindow* w : normal)
                area += w->width() * w->height();
            // all[0] is minimized whenever any window is, so its height is that of the icon row;
            // the sum allows for one such row.
            int iconRow = minimized > 0 ? all[0]->height() : 0;
            // The tiles are known to lie inside the viewport without overlapping, so an equal area
            // means no gap. In a viewport of 1000 by 700 with icons 30 high, they must add up to
            // 1000 * 670 = 670000.
            QCOMPARE(area, r.width() * (r.height() - iconRow));
        }
    }

    void cascadeLeavesEveryTitleBarInSight() {
        Started s;
        s.trigger("Cascada");
        // Stacking order runs from the back to the front, so the last window is the topmost and
        // stack[i - 1] lies directly behind stack[i].
        QList<QMdiSubWindow*> stack = s.frame.area()->subWindowList(QMdiArea::StackingOrder);
        QCOMPARE(stack.size(), 4);
        // The active window is in front; each window lies down and to the right of the one
        // behind it, so every title bar shows.
        QCOMPARE(stack.last(), s.frame.area()->activeSubWindow());
        for (int i = 1; i < stack.size(); ++i) {
            QVERIFY(stack[i]->x() > stack[i - 1]->x());
            QVERIFY(stack[i]->y() > stack[i - 1]->y());
        }
        for (QMdiSubWindow* w : stack)
            QVERIFY2(s.viewport().contains(w->geometry()), qPrintable(describe(w)));
    }

    void theTileFollowsTheFrameUntilAWindowIsTakenHold() {
        Started s;
        // No menu entry is chosen here: the layout from start-up has to follow the new size by
        // itself.
        s.frame.resize(900, 700);
        // A resize may reach the viewport only through the event loop, so the check is repeated
        // until it holds or times out.
        QTRY_COMPARE(s.sub(s.app.bajo1().form)->width(), s.viewport().width());
        QCOMPARE(s.sub(s.app.percusion().form)->geometry().bottom(), s.viewport().bottom());
        QMdiSubWindow* bass = s.sub(s.app.bajo1().form);
        // Pressed and released in the title bar, 8 pixels from the top, without moving: taking
        // hold of the window is enough to end the tiling, even if it stays where it is.
        QTest::mousePress(bass, Qt::LeftButton, {}, QPoint(bass->width() / 2, 8));
        QTest::mouseRelease(bass, Qt::LeftButton, {}, QPoint(bass->width() / 2, 8));
        QRect before = bass->geometry();
        s.frame.resize(1000, 800);
        // Waits until the frame has really grown. Compared too early, the window would match its
        // old geometry simply because nothing had happened yet.
        QTRY_VERIFY(s.viewport().width() > before.width());
        QCOMPARE(bass->geometry(), before);
    }

    void closeBoxHidesAndTheMenuShowsTheWindowAsItWas_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("entry");
        QTest::newRow("Bajo1") << "Bajo1"
                               << "Linea_de_bajos_1";
        QTest::newRow("Bajo2") << "Bajo2"
                               << "Linea_De_bajos_2";
        QTest::newRow("Percusion") << "Percusion"
                                   << "Linea_de_percusiones";
        QTest::newRow("Mesa") << "Mesa"
                              << "Ver_mezcladora";
    }
    void closeBoxHidesAndTheMenuShowsTheWindowAsItWas() {
        QFETCH(QString, window);
        QFETCH(QString, entry);
        Started s;
        WindowState& form = s.form(window);
        // A QPointer turns null when its object is deleted, so the checks below can tell a hidden
        // window from one that was destroyed. The same holds for the content.
        QPointer<QMdiSubWindow> sub = s.sub(form);
        auto* scroll = qobject_cast<QScrollArea*>(sub->widget());
        QVERIFY(scroll);
        QPointer<QWidget> content = scroll->widget();
        // Values unlike those a fresh window would be expected to have, with 4 and 9 kept apart
        // for the two instrument lists. Setting the window up again would lose them.
        s.patron(window).setText("7");
        s.app.bajo1().Combo2.setListIndex(4);
        s.app.bajo2().Combo2.setListIndex(9);
        s.f.comun().bass.step = s.f.comun().chords.step = s.f.comun().drums.step = 5;

        // Either answer from close() will do, as long as the subwindow is still there if it
        // reports true. The lines that follow check that it was hidden and not deleted.
        QVERIFY(sub->close() == false || sub);
        QVERIFY(sub);
        QVERIFY(!sub->isVisible());
        QVERIFY(!form.visible());
        // Hidden but still loaded: the program keeps the form's state, which is what lets the menu
        // bring the window back unchanged.
        QVERIFY(form.loaded());
        QVERIFY(!s.windowList().join(" ").contains(sub->windowTitle()));

        s.trigger(entry);
        QVERIFY(sub->isVisible());
        QCOMPARE(s.frame.area()->activeSubWindow(), sub.data());
        // The same content widget, not a new one built from the same state.
        QCOMPARE(scroll->widget(), content.data());
        QCOMPARE(s.patron(window).text(), std::string("7"));
        // Showing a window again must not fill its list a second time, which would give 256
        // entries.
        QCOMPARE(s.app.bajo1().Combo2.count(), 128);
        QCOMPARE(s.app.bajo2().Combo2.count(), 128);
        QCOMPARE(s.app.bajo1().Combo2.listIndex(), 4);
        QCOMPARE(s.app.bajo2().Combo2.listIndex(), 9);
        // The lines' positions stay at 5, so reopening a window does not send a line back to its
        // beginning.
        QCOMPARE(s.f.comun().bass.step, int16_t(5));
        QCOMPARE(s.f.comun().chords.step, int16_t(5));
        QCOMPARE(s.f.comun().drums.step, int16_t(5));
    }

    void activatingAWindowRaisesItsActivateOnce() {
        Started s;
        int desk = 0, bass = 0;
        // Connected after start-up, so the activations that happened while the frame opened are
        // not counted.
        s.app.mesa().form.Activate.connect([&] { ++desk; });
        s.app.bajo1().form.Activate.connect([&] { ++bass; });
        QMdiArea* area = s.frame.area();
        area->setActiveSubWindow(s.sub(s.app.mesa().form));
        // The desk is already the active window, so this second call must raise nothing and the
        // count stays at 1.
        area->setActiveSubWindow(s.sub(s.app.mesa().form));
        QCOMPARE(desk, 1);
        area->setActiveSubWindow(s.sub(s.app.bajo1().form));
        area->setActiveSubWindow(s.sub(s.app.mesa().form));
        // Coming back from the bass window is a new activation: desk, desk again, bass, desk gives
        // 2 for the desk and 1 for the bass.
        QCOMPARE(desk, 2);
        QCOMPARE(bass, 1);
    }

    void deviceWindowFromTheMenu() {
        Started s;
        QVERIFY(!s.frame.subWindow(s.app.mdi().form));
        s.trigger("Seleccionar_dispositivos");
        Devices& d = s.app.devices();
        QMdiSubWindow* sub = s.sub(d.form);
        QVERIFY(sub);
        QVERIFY(sub->isVisible());
        QCOMPARE(s.frame.area()->activeSubWindow(), sub);
        QCOMPARE(sub->windowTitle(), QString("Dispositivos MIDI"));
        Qt::WindowFlags flags = sub->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        // No close box, and no other way of closing it either.
        sub->close();
        QVERIFY(sub->isVisible());

        auto* w =
            dynamic_cast<ui::DevicesWidget*>(qobject_cast<QScrollArea*>(sub->widget())->widget());
        QVERIFY(w);
        QCOMPARE(w->font().bold(), true);
        // A choice among the devices listed: no name can be typed in.
        QVERIFY(!w->combo()->isEditable());
        QCOMPARE(w->combo()->count(), 2);
        QCOMPARE(w->combo()->accessibleName(), QString("Dispositivo de salida"));
        QCOMPARE(w->continuar()->text(), QString("&Continuar..."));

        // Opening the list reads the system's devices again: a port that appeared is offered.
        s.f.out->setSystemDevices({"Grabadora de prueba", "JACK: nuevo"});
        w->combo()->showPopup();
        QCOMPARE(w->combo()->count(), 3);
        QCOMPARE(w->combo()->itemText(2), QString("JACK: nuevo"));
        w->combo()->hidePopup();

        QTest::mouseClick(w->continuar(), Qt::LeftButton);
        QVERIFY(sub->isMinimized());
        QVERIFY(d.form.minimized());
        // The menu entry gives it the focus but does not restore it...
        s.trigger("Seleccionar_dispositivos");
        QVERIFY(sub->isMinimized());
        QCOMPARE(s.frame.area()->activeSubWindow(), sub);
        // ...the window list does.
        for (QAction* a : (s.windowList(), s.frame.windowMenu()->actions()))
            if (a->text().endsWith("Dispositivos MIDI")) a->trigger();
        QVERIFY(!sub->isMinimized());
        QVERIFY(!d.form.minimized());

        // The keys cannot erase the box's text: the device stays chosen. With no text (a
        // procedure's doing), "&Continuar..." says so and leaves the window as it is.
        QTest::keyClick(w->combo(), Qt::Key_Backspace);
        QCOMPARE(d.Combo2.listIndex(), 0);
        QCOMPARE(d.Combo2.text(), d.Combo2.item(0));
        d.Combo2.setText("");
        QCOMPARE(w->combo()->currentText(), QString());
        QTest::mouseClick(w->continuar(), Qt::LeftButton);
        QVERIFY(!sub->isMinimized());
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].text,
                 std::string("No se ha especificado ningun componente MIDI"));
    }

    // A device picked while a line plays, by a click on an entry of the open list or by a
    // key: the line's buttons show it stopped.
    void aDevicePickedWhileALinePlaysShowsTheLineStopped_data() {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("a click on an entry of the open list") << true;
        QTest::newRow("the arrow key") << false;
    }
    void aDevicePickedWhileALinePlaysShowsTheLineStopped() {
        QFETCH(bool, mouse);
        Started s;
        s.trigger("Seleccionar_dispositivos");
        auto* w = dynamic_cast<ui::DevicesWidget*>(
            qobject_cast<QScrollArea*>(s.sub(s.app.devices().form)->widget())->widget());
        QVERIFY(w);
        QMdiSubWindow* line = s.sub(s.app.percusion().form);
        auto* inicio = line->findChild<QPushButton*>("Inicio");
        auto* fin = line->findChild<QPushButton*>("Fin");
        QVERIFY(inicio && fin);
        QTest::mouseClick(inicio, Qt::LeftButton);
        QVERIFY(!inicio->isEnabled() && fin->isEnabled());
        QVERIFY(s.f.out->nextTick());
        if (mouse) {
            w->combo()->showPopup();
            QAbstractItemView* view = w->combo()->view();
            QVERIFY(view->isVisible());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(1, 0)).center());
        } else {
            QTest::keyClick(w->combo(), Qt::Key_Down);
        }
        QCOMPARE(s.app.devices().Combo2.listIndex(), 1);
        QCOMPARE(s.f.out->openState(), int16_t(0));
        QVERIFY(inicio->isEnabled());
        QVERIFY(!fin->isEnabled());
    }

    void deviceWindowMadeByAFirstPlayStaysHidden() {
        Started s;
        s.f.comun().Cerrar_salida();
        // Nobody has chosen the menu entry yet. The window has its subwindow already, but it stays
        // out of sight and out of the window list until the entry shows it.
        QMdiSubWindow* sub = s.sub(s.app.devices().form);
        QVERIFY(sub);
        QVERIFY(!sub->isVisible());
        QVERIFY(!s.windowList().join(" ").contains("Dispositivos MIDI"));
        s.trigger("Seleccionar_dispositivos");
        QVERIFY(sub->isVisible());
    }

    // Both ways out are tried with both answers, since the close box and the menu entry must lead
    // to the same question.
    void exitFromTheFrame_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close box, No") << true << false;
        QTest::newRow("close box, Yes") << true << true;
        QTest::newRow("Salir, No") << false << false;
        QTest::newRow("Salir, Yes") << false << true;
    }
    void exitFromTheFrame() {
        QFETCH(bool, closeBox);
        QFETCH(bool, yes);
        Started s;
        // Queued before the action, because the question is asked while close() or trigger() is
        // still running.
        s.f.dialogs.answers.push_back(yes ? Answer::Yes : Answer::No);
        if (closeBox)
            QCOMPARE(s.frame.close(), yes);
        else
            s.trigger("Salir");
        // Exactly one question: leaving through "Salir" must not ask again when the frame closes.
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].text, std::string("Esta seguro que desea salir"));
        // Quitting is only counted here, so the case goes on and can look at the frame afterwards.
        QCOMPARE(s.f.quits, yes ? 1 : 0);
        // After a No nothing may have been closed on the way: the frame and its four windows are
        // all still visible.
        if (!yes) {
            QVERIFY(s.frame.isVisible());
            QCOMPARE(s.frame.area()->subWindowList().size(), 4);
            for (QMdiSubWindow* w : s.frame.area()->subWindowList())
                QVERIFY(w->isVisible());
        }
    }

    // A list opens at the entry its box shows: the one selected, the one with the box's
    // text, or the program whose number the box holds.
    void aListOpensAtTheEntryItsBoxShows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");  // empty: as at start-up
        QTest::addColumn<int>("row");
        QTest::newRow("bass octave at start-up") << "Bajo1"
                                                 << "Combo1"
                                                 << "" << 1;
        QTest::newRow("bass program typed as its entry") << "Bajo1"
                                                         << "Combo2"
                                                         << "33 Electric Bass (finger)" << 33;
        QTest::newRow("bass program by its number") << "Bajo1"
                                                    << "Combo2"
                                                    << "40" << 40;
        QTest::newRow("chord octave at start-up") << "Bajo2"
                                                  << "Combo1"
                                                  << "" << 1;
        QTest::newRow("chord channel set as text") << "Bajo2"
                                                   << "Combo3"
                                                   << "7" << 6;
        QTest::newRow("percussion program") << "Percusion"
                                            << "Combo2"
                                            << "25" << 25;
    }
    void aListOpensAtTheEntryItsBoxShows() {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, row);
        Started s;
        ListControl* control = nullptr;
        if (window == "Bajo1")
            control = box == "Combo1" ? &s.app.bajo1().Combo1 : &s.app.bajo1().Combo2;
        else if (window == "Bajo2")
            control = box == "Combo1" ? &s.app.bajo2().Combo1 : &s.app.bajo2().Combo3;
        else
            control = &s.app.percusion().Combo2;
        if (!text.isEmpty()) control->setText(text.toStdString());
        const int selected = control->listIndex();
        auto* combo = s.sub(s.form(window))->findChild<QComboBox*>(box);
        QVERIFY(combo);
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(combo->view()->currentIndex().row(), row);
        combo->hidePopup();
        if (!text.isEmpty()) QCOMPARE(combo->currentText(), text);
        // Opening the list picks nothing.
        QCOMPARE(control->listIndex(), selected);
    }

    void aboutBoxIsAToolWindowOfItsOwn() {
        Started s;
        // The box exists from the start and is only shown and hidden, so this pointer is used
        // through the whole case.
        ui::AcercaWidget* box = s.frame.acercaWidget();
        QVERIFY(!box->isVisible());
        s.trigger("Acerca_de");
        QVERIFY(box->isVisible());
        QVERIFY(box->isWindow());
        QCOMPARE(box->windowType(), Qt::Tool);
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Its parent is not a subwindow, so the box is neither tiled with the others nor kept
        // inside the area.
        QVERIFY(!qobject_cast<QMdiSubWindow*>(box->parentWidget()));
        QCOMPARE(box->windowTitle(), QString("Acerca de ...."));
        QStringList texts;
        // The texts of all labels are joined, so the checks do not depend on which label carries
        // which line.
        for (QLabel* l : box->findChildren<QLabel*>())
            texts << l->text();
        QString all = texts.join("\n");
        QVERIFY(all.contains("Para actualizaciones:"));
        QVERIFY(all.contains("faq.txt"));
        QVERIFY(all.contains("Version 5.0 beta"));
        QCOMPARE(box->verFaq()->text(), QString("&Ver FAQ"));
        QTest::mouseClick(box->verFaq(), Qt::LeftButton);
        // No faq.txt in this program folder: the musician is told where it should be.
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY(QString::fromStdString(s.f.dialogs.shown[0].text).endsWith("faq.txt"));
        box->close();
        // Closing the box by its window must also reach the form's state; the entry then has to
        // show it a second time.
        QVERIFY(!s.app.acerca().form.visible());
        s.trigger("Acerca_de");
        QVERIFY(box->isVisible());
    }
};

// The macro's main() makes the QApplication that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestMainFrame)
#include "test_main_frame.moc"
