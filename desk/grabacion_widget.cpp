#include "desk/grabacion_widget.h"

#include "desk/mesa.h"

namespace tamborel::ui {

void addRecordingControls(Mesa& logic, QBoxLayout* layout, QWidget* parent) {
    // The recording controls are not shown yet.
    (void)logic;
    (void)layout;
    (void)parent;
}

}  // namespace tamborel::ui
