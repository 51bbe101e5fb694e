#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>

#include "ui/windows/recent_sessions.h"

namespace tamborel {
class App;
namespace ui {

// The session entries of the "&Archivos" menu, "&Abrir sesion..." (Ctrl+O) and
// "&Guardar sesion..." (Ctrl+S), with their file dialogs, and "Sesiones &recientes", the
// last ones opened or saved. Each dialog starts at the session last opened or saved.
class SessionActions : public QObject {
    Q_OBJECT
  public:
    // Puts the entries at the top of menu, and a separator above its "&Salir" entry.
    SessionActions(App& app, QMenu* menu, QWidget* dialogParent);

    QAction* abrir() const { return abrir_; }
    QAction* guardar() const { return guardar_; }
    QMenu* recientes() const { return recientes_; }
    const QString& lastPath() const { return lastPath_; }
    const RecentSessions& recent() const { return recent_; }

    // Opens a session as "&Abrir sesion..." does once its file is chosen and work not saved
    // has been asked about.
    void open(const QString& path);
    // The same, once work not saved has been asked about (a recent session, the session
    // named on the command line).
    void openAsking(const QString& path);

    // Keeps the recent sessions in that settings file from now on, with those it holds.
    void setRecentFile(const QString& settingsPath);
    // The file in the user's configuration folder.
    static QString defaultRecentPath();

    // The file dialogs: each gets the path to start at and returns the chosen file, or an
    // empty text when the musician cancels. Tests stand in for the musician here.
    std::function<QString(const QString& start)> chooseOpen;
    std::function<QString(const QString& start)> chooseSave;

  private:
    void abrirSesion();
    void guardarSesion();
    QString start() const;
    QString dialogProgram() const;
    void fillRecent();

    App& app_;
    QWidget* parent_;
    QAction* abrir_;
    QAction* guardar_;
    QMenu* recientes_;
    RecentSessions recent_;
    QString lastPath_;
};

}  // namespace ui
}  // namespace tamborel
