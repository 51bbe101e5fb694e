#pragma once

#include <QListWidget>
#include <QWidget>
#include <array>

#include "model/song.h"

namespace tamborel {
class Mesa;
namespace ui {

// The widgets of the window Mesa, bound to its logic: the mixer of knobs at the left, the
// song lists in the middle, the pattern buttons, the range, start and stop and the
// tempo at the right.
class MesaWidget : public QWidget {
  public:
    MesaWidget(Mesa& logic, QWidget* parent = nullptr);

  private:
    // Marks the row in play in every list and keeps it in sight. The row in play moving on
    // changes only the rows it leaves and reaches; a list changed is looked at row by row.
    void markRowInPlay(bool everyRow);
    Mesa& logic_;
    std::array<QListWidget*, song::kLines> lists_{};
    // The row of each list that holds the mark, -1 for none.
    std::array<int, song::kLines> marked_;
};

}  // namespace ui
}  // namespace tamborel
