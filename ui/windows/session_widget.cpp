#include "ui/windows/session_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QStandardPaths>

#include "ui/bind_widget.h"
#include "ui/windows/app.h"
#include "ui/windows/file_chooser_widget.h"
#include "ui/windows/session.h"
#include "ui/windows/session_changes.h"

namespace tamborel::ui {

namespace {
const QStringList kFilters = {QStringLiteral("Sesiones de Tamborel (*.tamborel)"),
                              QStringLiteral("Todos los archivos (*)")};
}

SessionActions::SessionActions(App& app, QMenu* menu, QWidget* dialogParent)
    : QObject(menu), app_(app), parent_(dialogParent) {
    setObjectName("SessionActions");
    abrir_ = new QAction(QStringLiteral("&Abrir sesion..."), menu);
    abrir_->setObjectName("Abrir_sesion");
    abrir_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    guardar_ = new QAction(QStringLiteral("&Guardar sesion..."), menu);
    guardar_->setObjectName("Guardar_sesion");
    guardar_->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    recientes_ = new QMenu(QStringLiteral("Sesiones &recientes"), menu);
    recientes_->setObjectName("Sesiones_recientes");
    recientes_->menuAction()->setObjectName("Sesiones_recientes");

    // The sessions come first, then the menu's other entries; "&Salir" is set apart.
    QAction* salir = nullptr;
    QAction* first = nullptr;
    for (QAction* a : menu->actions()) {
        if (!first) first = a;
        if (a->objectName() == QLatin1String("Salir")) salir = a;
    }
    menu->insertAction(first, abrir_);
    menu->insertAction(first, guardar_);
    menu->insertMenu(first, recientes_);
    if (salir) menu->insertSeparator(salir);

    connect(abrir_, &QAction::triggered, this, [this] { abrirSesion(); });
    connect(guardar_, &QAction::triggered, this, [this] { guardarSesion(); });
    // The list's entries are made as it opens: an entry is never taken away while it acts.
    connect(recientes_, &QMenu::aboutToShow, this, [this] { fillRecent(); });
    recientes_->setEnabled(false);

    chooseOpen = [this](const QString& from) {
        FileChoice c;
        c.title = QStringLiteral("Abrir sesion");
        c.start = from;
        c.filters = kFilters;
        return FileChooser::runningIn(dialogProgram()).choose(parent_, c);
    };
    chooseSave = [this](const QString& from) {
        FileChoice c;
        c.mode = FileChoice::Mode::Save;
        c.title = QStringLiteral("Guardar sesion");
        c.start = from;
        c.filters = kFilters;
        // A name typed without an extension gets ".tamborel", and the dialog asks before
        // that file is replaced.
        c.defaultSuffix = QStringLiteral("tamborel");
        return FileChooser::runningIn(dialogProgram()).choose(parent_, c);
    };
}

QString SessionActions::dialogProgram() const {
    return QString::fromStdString(app_.services.dialogProgram);
}

QString SessionActions::start() const {
    // At first the dialogs open in the folder recordings go into.
    return lastPath_.isEmpty() ? QString::fromStdString(app_.services.recordingFolder())
                               : lastPath_;
}

void SessionActions::abrirSesion() {
    // Work not saved is asked about before anything else.
    bool go = false;
    runAction(parent_, [&] { go = app_.sessionChanges().letGo(); });
    if (!go) return;
    QString path = chooseOpen(start());
    if (path.isEmpty()) return;
    open(path);
}

void SessionActions::open(const QString& path) {
    bool opened = false;
    runAction(parent_, [&] { opened = openSession(app_, s(path)); });
    if (opened) {
        lastPath_ = path;
        recent_.add(s(path));
    } else if (!QFileInfo::exists(path)) {
        // A session that is gone leaves the list; one that is there but could not be
        // opened stays, to be tried again.
        recent_.remove(s(path));
    }
    recientes_->setEnabled(!recent_.paths().empty());
}

void SessionActions::openAsking(const QString& path) {
    bool go = false;
    runAction(parent_, [&] { go = app_.sessionChanges().letGo(); });
    if (go) open(path);
}

void SessionActions::guardarSesion() {
    QString path = chooseSave(start());
    if (path.isEmpty()) return;
    bool saved = false;
    runAction(parent_, [&] { saved = saveSession(app_, s(path)); });
    if (!saved) return;
    lastPath_ = path;
    recent_.add(s(path));
    recientes_->setEnabled(true);
}

void SessionActions::setRecentFile(const QString& settingsPath) {
    recent_ = RecentSessions(s(settingsPath));
    recientes_->setEnabled(!recent_.paths().empty());
}

QString SessionActions::defaultRecentPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/recientes.ini");
}

void SessionActions::fillRecent() {
    recientes_->clear();
    int n = 0;
    for (const std::string& p : recent_.paths()) {
        const QFileInfo file(q(p));
        ++n;
        // "&1 ritmo.tamborel  (/home/musico/Musica)": the name first, the folder to tell
        // sessions of the same name apart.
        QAction* a = recientes_->addAction(
            QStringLiteral("&%1 %2  (%3)").arg(n).arg(file.fileName(), file.absolutePath()));
        a->setObjectName(QStringLiteral("Sesion_reciente_%1").arg(n));
        a->setData(q(p));
        connect(a, &QAction::triggered, this, [this, path = q(p)] { openAsking(path); });
    }
}

}  // namespace tamborel::ui
