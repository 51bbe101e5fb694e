#include "app/recovery_widget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "io/session_file.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/session.h"
#include "ui/windows/session_changes.h"

namespace tamborel::ui {

Recovery::Recovery(App& app, QString folder, int intervalMs)
    : app_(app), folder_(std::move(folder)) {
    timer_.setInterval(intervalMs);
    // A timer's event never comes inside a tick's handling; the write itself also waits
    // for one to end.
    connect(&timer_, &QTimer::timeout, this, [this] { app_.sessionChanges().keepRecovery(); });
}

QString Recovery::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tamborel"));
}

QString Recovery::file() const {
    return QDir(folder_).filePath(QStringLiteral("recuperacion.tamborel"));
}

bool Recovery::offer() {
    if (!QDir().mkpath(folder_)) return false;
    lock_ =
        std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("recuperacion.lock")));
    // A lock left by a program that ended badly is taken over at once.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    bool taken = false;
    const QFileInfo left(file());
    if (left.exists()) {
        const QString when = left.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        const Answer a = app_.messages.show(MessageBox{
            "Se encontro trabajo sin guardar de " + when.toStdString() + ". ¿Recuperarlo?",
            Buttons::YesNo, Icon::Exclamation, kProgramTitle});
        if (a == Answer::Yes) {
            try {
                SessionData work = readSessionFile(file().toStdString());
                // Work kept before any device was chosen plays on the device of now.
                if (work.device.empty()) work.device = app_.devices().Combo2.text();
                applySession(app_, work);
                app_.sessionChanges().recovered();
                taken = true;
            } catch (const SessionError& e) {
                app_.messages.show(MessageBox{"No se pudo recuperar el trabajo:\n" + e.message(),
                                              Buttons::Ok, Icon::Exclamation, kProgramTitle});
            }
        }
        if (!taken) QFile::remove(file());
    }
    app_.sessionChanges().setRecoveryPath(file().toStdString());
    timer_.start();
    return taken;
}

}  // namespace tamborel::ui
