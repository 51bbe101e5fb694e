#pragma once

#include <QCheckBox>
#include <QWidget>
#include <array>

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

  protected:
    // The arrows move the focus between the cells of the grid: left and right along the
    // steps, up and down across the rows; at an edge it stays.
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    Percusion& logic_;
    std::array<std::array<QCheckBox*, 16>, 11> cells_{};
};

}  // namespace ui
}  // namespace tamborel
