#include "desk/mesa_widget.h"

#include "desk/mesa.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

MesaWidget::MesaWidget(Mesa& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
