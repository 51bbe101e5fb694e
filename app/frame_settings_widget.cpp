#include "app/frame_settings_widget.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "app/main_frame_widget.h"
#include "ui/bind_widget.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_entrada.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/soundfonts.h"

namespace tamborel::ui {

namespace {

constexpr int kVersion = 1;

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

// The room the child windows are kept within: the screen, or the frame's workspace where
// that is larger. The frame may not have its final size yet when they are restored (a
// window manager maximizes it later), so the screen is what a place is measured against.
QRect workspace(const MainFrame& frame) {
    return QRect(QPoint(0, 0), frame.screen()->availableGeometry().size().expandedTo(
                                   frame.area()->viewport()->size()));
}

// A place moved and cut to lie within an area: no larger than it, its title bar in sight.
QRect keptWithin(QRect g, const QRect& area) {
    g.setSize(g.size().boundedTo(area.size()));
    g.moveLeft(std::clamp(g.left(), area.left(), area.right() + 1 - g.width()));
    g.moveTop(std::clamp(g.top(), area.top(), area.bottom() + 1 - g.height()));
    return g;
}

// A child window as it was: a place that still lies partly in the workspace, kept within
// it, then its state.
void restoreWindow(QSettings& s, WindowState& w, QMdiSubWindow* sub, const QRect& area) {
    const QRect g = s.value(key(w, "geometria")).toRect();
    if (g.isValid() && g.width() >= 50 && g.height() >= 30 && area.intersects(g))
        sub->setGeometry(keptWithin(g, area));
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
    if (g.isValid() && screen.intersects(g))
        sub->move(keptWithin(QRect(g.topLeft(), sub->size()), screen).topLeft());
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
    // The SoundFont of the last run; one no longer there leaves the default.
    if (const QString font = s.value("sonido").toString(); !font.isEmpty())
        runAction(&frame_, [this, &font] {
            app_.soundFonts().use(font.toStdString());
            app_.sessionChanges().startedEmpty();
        });
    bool ok = false;
    const int arrangement = s.value("marco/arreglo").toInt(&ok);
    const QRect area = workspace(frame_);
    for (WindowState* w : frame_.mainWindows())
        if (QMdiSubWindow* sub = frame_.subWindow(*w)) restoreWindow(s, *w, sub, area);
    bool zoomOk = false;
    const int zoom = s.value("zoom").toInt(&zoomOk);
    if (zoomOk) frame_.setZoom(zoom);
    // The channel of the program changes that pick patterns; none unless one was kept.
    bool channelOk = false;
    const int channel = s.value("canal_patrones").toInt(&channelOk);
    if (channelOk && channel >= 1 && channel <= 16)
        app_.midiEntrada().CanalPatrones.setListIndex(channel);
    // Windows placed by hand stay where they were; an arrangement is followed again. An
    // arrangement that is no number leaves the one of start-up.
    if (ok && arrangement >= -1 && arrangement <= 4 && arrangement != 3) {
        frame_.setFollowing(arrangement);
        if (arrangement >= 0) frame_.arrange(arrangement);
    }
    // The device and synchronization windows come back when they were shown, at their
    // places (the device window is then made now, as its menu entry would make it); a fit
    // that is followed places them again with the others.
    bool small = false;
    if (s.value(QStringLiteral("ventanas/Devices/visible"), false).toBool()) {
        Devices& d = app_.devices();
        if (QMdiSubWindow* sub = frame_.subWindow(d.form)) restoreWindow(s, d.form, sub, area);
        small = true;
    }
    if (Sincronizacion& sync = app_.sincronizacion(); s.value(key(sync.form, "visible")).toBool()) {
        sync.Show();
        if (QMdiSubWindow* sub = frame_.subWindow(sync.form))
            restoreWindow(s, sync.form, sub, area);
        small = true;
    }
    if (small && frame_.following() == MDIForm1::kFit) frame_.arrange(MDIForm1::kFit);

    // The device window is made on first use; it then gets its place and the device.
    const QString device = s.value("dispositivo").toString();
    const QString input = s.value("entrada").toString();
    auto devices = [this, device, input, path = path_] {
        Devices& d = app_.devices();
        if (QMdiSubWindow* sub = frame_.subWindow(d.form))
            moveToSaved(path, d.form, sub, workspace(frame_));
        for (int i = 0; i < d.Combo2.count(); ++i)
            if (!device.isEmpty() && q(d.Combo2.item(i)) == device) {
                if (d.Combo2.listIndex() != i)
                    runAction(&frame_, [&d, i] { d.Combo2.setListIndex(i); });
                break;
            }
        // An input no longer there is left unchosen, with no message.
        if (!input.isEmpty()) d.setEntrada(input.toStdString());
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
            moveToSaved(path, sync, sub, workspace(*guard));
        }
    });
}

void FrameSettings::save() {
    // Something else in the file's place (a named pipe, a folder) is left alone: opening a
    // pipe would wait for a writer for good.
    if (const QFileInfo at(path_); at.exists() && !at.isFile()) return;
    QSettings s(path_, QSettings::IniFormat);
    const QString device = s.value("dispositivo").toString();
    const QString input = s.value("entrada").toString();
    WindowState& sync = app_.sincronizacion().form;
    const QVariant syncPlace = s.value(key(sync, "geometria"));
    s.clear();
    s.setValue("version", kVersion);
    s.setValue("marco/geometria", frame_.saveGeometry());
    s.setValue("marco/arreglo", frame_.following());
    s.setValue("zoom", frame_.zoom());
    if (const int channel = app_.midiEntrada().canalPatrones(); channel > 0)
        s.setValue("canal_patrones", channel);
    if (!app_.soundFonts().chosen().empty()) s.setValue("sonido", q(app_.soundFonts().chosen()));
    for (WindowState* w : frame_.mainWindows())
        if (QMdiSubWindow* sub = frame_.subWindow(*w)) saveWindow(s, *w, sub);
    if (app_.hasDevices()) {
        Devices& d = app_.devices();
        if (QMdiSubWindow* sub = frame_.subWindow(d.form)) saveWindow(s, d.form, sub);
        s.setValue("dispositivo", q(d.Combo2.text()));
        if (d.entrada() != MidiInput::kNone) s.setValue("entrada", q(d.entrada()));
    } else {
        // A run that never needed the device window keeps the devices chosen before.
        if (!device.isEmpty()) s.setValue("dispositivo", device);
        if (!input.isEmpty()) s.setValue("entrada", input);
    }
    if (QMdiSubWindow* sub = frame_.subWindow(sync))
        saveWindow(s, sync, sub);
    else if (syncPlace.isValid())
        // A run that never showed it keeps its place from before.
        s.setValue(key(sync, "geometria"), syncPlace);
    s.sync();
}

}  // namespace tamborel::ui
