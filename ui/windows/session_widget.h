#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>

namespace tamborel {
class App;
namespace ui {

// The two session entries of the "&Archivos" menu, "&Abrir sesion..." (Ctrl+O) and
// "&Guardar sesion..." (Ctrl+S), with their file dialogs. Each dialog starts at the session
// last opened or saved.
class SessionActions : public QObject {
    Q_OBJECT
  public:
    // Puts the entries at the top of menu, and a separator above its "&Salir" entry.
    SessionActions(App& app, QMenu* menu, QWidget* dialogParent);

    QAction* abrir() const { return abrir_; }
    QAction* guardar() const { return guardar_; }
    const QString& lastPath() const { return lastPath_; }

    // The file dialogs: each gets the path to start at and returns the chosen file, or an
    // empty text when the musician cancels. Tests stand in for the musician here.
    std::function<QString(const QString& start)> chooseOpen;
    std::function<QString(const QString& start)> chooseSave;

  private:
    void abrirSesion();
    void guardarSesion();
    QString start() const;

    App& app_;
    QWidget* parent_;
    QAction* abrir_;
    QAction* guardar_;
    QString lastPath_;
};

}  // namespace ui
}  // namespace tamborel
