#pragma once

#include <QWidget>

#include "core/services.h"

namespace tamborel::ui {

// Message boxes as Qt dialogs, under the program's title.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* p) { parent_ = p; }
    Answer show(const MessageBox& box) override;

  private:
    QWidget* parent_;
};

// Opens a file with the desktop's program for it, passing the path as an argument.
class QtFileOpener : public FileOpener {
  public:
    bool open(const std::string& path) override;
};

}  // namespace tamborel::ui
