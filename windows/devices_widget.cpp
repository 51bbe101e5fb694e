#include "windows/devices_widget.h"

#include "windows/devices.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

DevicesWidget::DevicesWidget(Devices& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
