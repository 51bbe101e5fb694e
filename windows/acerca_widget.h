#pragma once

#include <QWidget>

namespace tamborel {
class Acerca;
namespace ui {

// The widgets of the window Acerca, bound to its logic.
class AcercaWidget : public QWidget {
public:
    AcercaWidget(Acerca& logic, QWidget* parent = nullptr);

private:
    Acerca& logic_;
};

}  // namespace ui
}  // namespace tamborel
