#include "windows/frame_settings_widget.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

#include "core/bind_widget.h"
#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "windows/app.h"
#include "windows/devices.h"
#include "windows/main_frame_widget.h"
#include "windows/sincronizacion.h"

namespace tamborel::ui {

namespace {

constexpr int kVersion = 1;

QList<WindowState*> children(App& app) {
    return {&app.bajo1().form, &app.bajo2().form, &app.mesa().form, &app.percusion().form};
}

QString key(const WindowState& w, const char* what) {
    return QStringLiteral("ventanas/%1/%2").arg(q(w.name()), QLatin1String(what));
}

void saveWindow(QSettings& s, const WindowState& w, const QMdiSubWindow* sub) {
    s.setValue(key(w, "geometria"),
               sub->isMinimized() || sub->isMaximized() ? sub->normalGeometry() : sub->geometry());
    s.setValue(key(w, "visible"), w.visible());
    s.setValue(key(w, "minimizada"), sub->isMinimized());
    s.setValue(key(w, "maximizada"), sub->isMaximized());
}

// A child window as it was: a place that still lies in the workspace, then its state.
void restoreWindow(QSettings& s, WindowState& w, QMdiSubWindow* sub, const QRect& area) {
    const QRect g = s.value(key(w, "geometria")).toRect();
    if (g.isValid() && g.width() >= 50 && g.height() >= 30 && area.intersects(g))
        sub->setGeometry(g);
    if (s.value(key(w, "maximizada")).toBool()) sub->showMaximized();
    runAction(sub, [&] {
        w.setVisible(s.value(key(w, "visible"), true).toBool());
        w.setMinimized(s.value(key(w, "minimizada"), false).toBool());
    });
}

// Puts a window made on first use at its saved place, when that still lies on the screen.
void moveToSaved(const QString& path, const WindowState& w, QMdiSubWindow* sub,
                 const QRect& screen) {
    QSettings kept(path, QSettings::IniFormat);
    const QRect g = kept.value(key(w, "geometria")).toRect();
    if (g.isValid() && screen.intersects(g)) sub->move(g.topLeft());
}

}  // namespace

FrameSettings::FrameSettings(MainFrame& frame, App& app, QString path)
    : frame_(frame), app_(app), path_(std::move(path)) {}

QString FrameSettings::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/tamborel.ini");
}

bool FrameSettings::readable() const {
    if (!QFileInfo(path_).isFile()) return false;
    QSettings s(path_, QSettings::IniFormat);
    return s.status() == QSettings::NoError && s.value("version").toInt() == kVersion;
}

bool FrameSettings::restoreFrame() {
    if (!readable()) return false;
    QSettings s(path_, QSettings::IniFormat);
    return frame_.restoreGeometry(s.value("marco/geometria").toByteArray());
}

void FrameSettings::restoreWindows() {
    if (!readable()) return;
    QSettings s(path_, QSettings::IniFormat);
    bool ok = false;
    const int arrangement = s.value("marco/arreglo").toInt(&ok);
    // The frame may not have its final size yet (a window manager maximizes it later): a
    // place is good when it lies on the screen.
    const QRect area(QPoint(0, 0), frame_.screen()->availableGeometry().size());
    for (WindowState* w : children(app_))
        if (QMdiSubWindow* sub = frame_.subWindow(*w)) restoreWindow(s, *w, sub, area);
    bool zoomOk = false;
    const int zoom = s.value("zoom").toInt(&zoomOk);
    if (zoomOk) frame_.setZoom(zoom);
    // Windows placed by hand stay where they were; an arrangement is followed again. An
    // arrangement that is no number leaves the one of start-up.
    if (ok && arrangement >= -1 && arrangement <= 4 && arrangement != 3) {
        frame_.setFollowing(arrangement);
        if (arrangement >= 0) frame_.arrange(arrangement);
    }

    // The device window is made on first use; it then gets its place and the device.
    const QString device = s.value("dispositivo").toString();
    auto devices = [this, device, path = path_] {
        Devices& d = app_.devices();
        if (QMdiSubWindow* sub = frame_.subWindow(d.form))
            moveToSaved(path, d.form, sub,
                        QRect(QPoint(0, 0), frame_.screen()->availableGeometry().size()));
        for (int i = 0; i < d.Combo2.count(); ++i)
            if (!device.isEmpty() && q(d.Combo2.item(i)) == device) {
                if (d.Combo2.listIndex() != i)
                    runAction(&frame_, [&d, i] { d.Combo2.setListIndex(i); });
                break;
            }
    };
    if (app_.hasDevices())
        devices();
    else
        app_.devicesCreated.connect([guard = QPointer<MainFrame>(&frame_), devices] {
            if (guard) devices();
        });

    // So is the synchronization window, when it is first shown.
    WindowState& sync = app_.sincronizacion().form;
    if (QMdiSubWindow* sub = frame_.subWindow(sync)) {
        moveToSaved(path_, sync, sub, area);
        return;
    }
    auto placed = std::make_shared<bool>(false);
    sync.refresh.connect([guard = QPointer<MainFrame>(&frame_), &sync, placed, path = path_] {
        if (!guard || *placed) return;
        if (QMdiSubWindow* sub = guard->subWindow(sync)) {
            *placed = true;
            moveToSaved(path, sync, sub,
                        QRect(QPoint(0, 0), guard->screen()->availableGeometry().size()));
        }
    });
}

void FrameSettings::save() {
    QSettings s(path_, QSettings::IniFormat);
    const QString device = s.value("dispositivo").toString();
    WindowState& sync = app_.sincronizacion().form;
    const QVariant syncPlace = s.value(key(sync, "geometria"));
    s.clear();
    s.setValue("version", kVersion);
    s.setValue("marco/geometria", frame_.saveGeometry());
    s.setValue("marco/arreglo", frame_.following());
    s.setValue("zoom", frame_.zoom());
    for (WindowState* w : children(app_))
        if (QMdiSubWindow* sub = frame_.subWindow(*w)) saveWindow(s, *w, sub);
    if (app_.hasDevices()) {
        Devices& d = app_.devices();
        if (QMdiSubWindow* sub = frame_.subWindow(d.form)) saveWindow(s, d.form, sub);
        s.setValue("dispositivo", q(d.Combo2.text()));
    } else if (!device.isEmpty()) {
        // A run that never needed the device window keeps the device chosen before.
        s.setValue("dispositivo", device);
    }
    if (QMdiSubWindow* sub = frame_.subWindow(sync))
        saveWindow(s, sync, sub);
    else if (syncPlace.isValid())
        // A run that never showed it keeps its place from before.
        s.setValue(key(sync, "geometria"), syncPlace);
    s.sync();
}

}  // namespace tamborel::ui
