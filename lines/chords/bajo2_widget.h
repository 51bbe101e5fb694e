#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>

namespace tamborel {
class Bajo2;
namespace ui {

// A row label with the row gestures: a mouse move over it reports the buttons held (1 left,
// 2 right, 4 middle, added up) and a double click with the left button is reported too.
class RowLabel : public QLabel {
  public:
    explicit RowLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    std::function<void(int16_t)> mouseMove;
    std::function<void()> doubleClick;

  protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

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
