#pragma once

#include <QWidget>

namespace tamborel {
class Bajo1;
namespace ui {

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
