#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace tamborel {
class App;
namespace ui {

// Work not lost to a crash or a power cut: while the windows hold unsaved work, it is
// written every few seconds into a recovery file in the user's data folder, and at the
// next start after an unclean end the program asks whether to take it back. Only the
// first instance of the program keeps one; a second one running beside it keeps none.
class Recovery : public QObject {
  public:
    static constexpr int kIntervalMs = 10000;
    // `folder`: where the file lives ($XDG_DATA_HOME/tamborel by default).
    Recovery(App& app, QString folder = defaultFolder(), int intervalMs = kIntervalMs);
    static QString defaultFolder();
    QString file() const;

    // At start: asks "Se encontro trabajo sin guardar de <fecha>. ¿Recuperarlo?" when an
    // unclean end left a file; Si opens it as unsaved work, No lets it go. Then keeps the
    // file from now on. Returns whether work was taken back.
    bool offer();

  private:
    App& app_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QTimer timer_;
};

}  // namespace ui
}  // namespace tamborel
