#include "lines/bass/bajo1_widget.h"

#include "lines/bass/bajo1.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

Bajo1Widget::Bajo1Widget(Bajo1& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
