#pragma once

#include <QWidget>

namespace tamborel {
class Bajo1;
namespace ui {

// The widgets of the window Bajo1, bound to its logic.
class Bajo1Widget : public QWidget {
public:
    Bajo1Widget(Bajo1& logic, QWidget* parent = nullptr);

private:
    Bajo1& logic_;
};

}  // namespace ui
}  // namespace tamborel
