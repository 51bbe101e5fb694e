#include "lines/percussion/percusion_widget.h"

#include "lines/percussion/percusion.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

PercusionWidget::PercusionWidget(Percusion& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
