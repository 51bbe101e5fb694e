#include "lines/chords/bajo2_widget.h"

#include "lines/chords/bajo2.h"
#include "windows/bind_widget.h"

namespace tamborel::ui {

Bajo2Widget::Bajo2Widget(Bajo2& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
}

}  // namespace tamborel::ui
