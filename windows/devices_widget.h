#pragma once

#include <QWidget>

namespace tamborel {
class Devices;
namespace ui {

// The widgets of the window Devices, bound to its logic.
class DevicesWidget : public QWidget {
public:
    DevicesWidget(Devices& logic, QWidget* parent = nullptr);

private:
    Devices& logic_;
};

}  // namespace ui
}  // namespace tamborel
