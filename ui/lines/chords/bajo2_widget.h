#pragma once

#include <QWidget>

namespace tamborel {
class Bajo2;
namespace ui {

// The widgets of the window Bajo2 ("Linea de Acordes"), bound to its logic.
class Bajo2Widget : public QWidget {
  public:
    Bajo2Widget(Bajo2& logic, QWidget* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Bajo2& logic_;
};

}  // namespace ui
}  // namespace tamborel
