#pragma once

#include <QWidget>

namespace tamborel {
class Percusion;
namespace ui {

// The widgets of the window Percusion, bound to its logic: the names at the left, the
// grid of eleven rows by sixteen steps in four framed groups of four steps with the step
// lamps above, the current pattern above the lamps, and below the pattern buttons in four
// rows of four, "&Limpiar", "&Inicio", "&Fin", the program list and the tempo.
class PercusionWidget : public QWidget {
  public:
    PercusionWidget(Percusion& logic, QWidget* parent = nullptr);

  private:
    Percusion& logic_;
};

}  // namespace ui
}  // namespace tamborel
