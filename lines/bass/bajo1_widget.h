#pragma once

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace tamborel {
class Bajo1;
namespace ui {

// A label that passes the mouse on as the row gestures take it: the code of the button
// pressed, the sum of the buttons held while the mouse moves over it, and a double click.
class GestureLabel : public QLabel {
  public:
    explicit GestureLabel(QWidget* parent = nullptr);
    std::function<void(int16_t)> mouseDown;
    std::function<void(int16_t)> mouseMove;
    std::function<void()> dblClick;

    // Button codes: left 1, right 2, middle 4, added up when several are held.
    static int16_t code(Qt::MouseButtons buttons);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The widgets of the window Bajo1, bound to its logic: the pattern buttons with Inicio and
// Fin at the left, sixteen step columns (lamp, pitch bar, note name, mute, accent) in four
// frames of four, the generators in two columns at the right, and the program, octave,
// channel and tempo controls below the steps.
class Bajo1Widget : public QWidget {
  public:
    Bajo1Widget(Bajo1& logic, QWidget* parent = nullptr);

  private:
    Bajo1& logic_;
};

}  // namespace ui
}  // namespace tamborel
