#pragma once

#include <QWidget>

namespace tamborel {
class Mesa;
namespace ui {

// The widgets of the window Mesa, bound to its logic.
class MesaWidget : public QWidget {
public:
    MesaWidget(Mesa& logic, QWidget* parent = nullptr);

private:
    Mesa& logic_;
};

}  // namespace ui
}  // namespace tamborel
