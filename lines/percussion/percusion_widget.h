#pragma once

#include <QWidget>

namespace tamborel {
class Percusion;
namespace ui {

// The widgets of the window Percusion, bound to its logic.
class PercusionWidget : public QWidget {
public:
    PercusionWidget(Percusion& logic, QWidget* parent = nullptr);

private:
    Percusion& logic_;
};

}  // namespace ui
}  // namespace tamborel
