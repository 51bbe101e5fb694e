#pragma once

#include <QBoxLayout>
#include <QWidget>

namespace tamborel {
class Mesa;
namespace ui {

// Adds the desk's recording controls ("Grabar Sesion" and the file name) to the layout
// of the desk's right-hand column.
void addRecordingControls(Mesa& logic, QBoxLayout* layout, QWidget* parent);

}  // namespace ui
}  // namespace tamborel
