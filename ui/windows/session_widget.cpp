#include "ui/windows/session_widget.h"

#include <QDir>
#include <QFileDialog>
#include <QKeySequence>

#include "ui/bind_widget.h"
#include "ui/windows/app.h"
#include "ui/windows/session.h"

namespace tamborel::ui {

namespace {
const QString kFilter = QStringLiteral("Sesiones de Tamborel (*.tamborel);;Todos los archivos (*)");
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

    // The sessions come first, then the menu's other entries; "&Salir" is set apart.
    QAction* salir = nullptr;
    QAction* first = nullptr;
    for (QAction* a : menu->actions()) {
        if (!first) first = a;
        if (a->objectName() == QLatin1String("Salir")) salir = a;
    }
    menu->insertAction(first, abrir_);
    menu->insertAction(first, guardar_);
    if (salir) menu->insertSeparator(salir);

    connect(abrir_, &QAction::triggered, this, [this] { abrirSesion(); });
    connect(guardar_, &QAction::triggered, this, [this] { guardarSesion(); });

    chooseOpen = [this](const QString& from) {
        return QFileDialog::getOpenFileName(parent_, QStringLiteral("Abrir sesion"), from, kFilter);
    };
    chooseSave = [this](const QString& from) {
        QFileDialog d(parent_, QStringLiteral("Guardar sesion"), from, kFilter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets ".tamborel", and the dialog asks before
        // that file is replaced.
        d.setDefaultSuffix(QStringLiteral("tamborel"));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
        return d.selectedFiles().first();
    };
}

QString SessionActions::start() const {
    // At first the dialogs open in the folder recordings go into.
    return lastPath_.isEmpty() ? QString::fromStdString(app_.services.recordingFolder())
                               : lastPath_;
}

void SessionActions::abrirSesion() {
    QString path = chooseOpen(start());
    if (path.isEmpty()) return;
    bool opened = false;
    runAction(parent_, [&] { opened = openSession(app_, s(path)); });
    if (opened) lastPath_ = path;
}

void SessionActions::guardarSesion() {
    QString path = chooseSave(start());
    if (path.isEmpty()) return;
    bool saved = false;
    runAction(parent_, [&] { saved = saveSession(app_, s(path)); });
    if (saved) lastPath_ = path;
}

}  // namespace tamborel::ui
