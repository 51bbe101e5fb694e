#pragma once

#include <QTranslator>
#include <QWidget>
#include <memory>
#include <string>

#include "core/services.h"

namespace tamborel::ui {

// Message boxes as Qt dialogs, under the program's title.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* p) { parent_ = p; }
    Answer show(const MessageBox& box) override;
    std::string saveFile(const SaveRequest& request) override;
    bool askWhole(const std::string& title, const std::string& label, int& value, int lo,
                  int hi) override;
    std::unique_ptr<Progress> progress(const std::string& title, const std::string& text) override;

  private:
    QWidget* parent_;
};

// Opens a file with the desktop's program for it, passing the path as an argument.
class QtFileOpener : public FileOpener {
  public:
    bool open(const std::string& path) override;
};

// Qt's own texts (file dialogs, context menus, the buttons of message boxes) in Spanish:
// loads Qt's translation of its base module into `translator` and installs it in the
// application. False, and nothing installed, when that translation is not on the system.
bool installQtSpanish(QTranslator& translator);

}  // namespace tamborel::ui
