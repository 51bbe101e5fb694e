#include "windows/acerca_widget.h"

#include "windows/acerca.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

AcercaWidget::AcercaWidget(Acerca& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
