#pragma once

#include <QString>
#include <QTranslator>
#include <QWidget>
#include <memory>
#include <string>

#include "engine/services.h"

namespace tamborel::ui {

// Message boxes as Qt dialogs, under the program's title.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* p) { parent_ = p; }
    // The program that shows the file dialogs in a process of its own (FileChooser); empty:
    // they open in this process.
    void setDialogProgram(const QString& program) { dialogProgram_ = program; }
    Answer show(const MessageBox& box) override;
    std::string saveFile(const SaveRequest& request) override;
    bool askWhole(const std::string& title, const std::string& label, int& value, int lo,
                  int hi) override;
    int chooseItem(const std::string& title, const std::string& label,
                   const std::vector<std::string>& items, int current) override;
    std::string openFile(const std::string& title, const std::string& folder,
                         const std::vector<std::string>& filters) override;
    std::unique_ptr<Progress> progress(const std::string& title, const std::string& text) override;

  private:
    QWidget* parent_;
    QString dialogProgram_;
};

// Opens a file with the desktop's program for it, passing the path as an argument.
class QtFileOpener : public FileOpener {
  public:
    bool open(const std::string& path) override;
};

// Qt's own texts (file dialogs, context menus, the buttons of message boxes) in Spanish and
// in the program's words: Qt's translation of its base module, with "archivo" and "carpeta"
// where it says "fichero" and "directorio", and the program's own wording of the file
// dialogs' labels and of the texts the translation leaves in English.
class QtSpanish : public QTranslator {
  public:
    // Loads Qt's translation; false when it is not on the system (the program's own
    // wording still applies then).
    bool loadQt();
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

  private:
    QTranslator qt_;
};

// Installs `texts` in the application, with Qt's translation loaded into it, and makes
// Spanish the language Qt describes things in (the types of files in the file dialogs).
// False when Qt's translation is not on the system: then only the program's own wording
// is Spanish.
bool installQtSpanish(QtSpanish& texts);

}  // namespace tamborel::ui
