#pragma once

#include <QBoxLayout>
#include <QWidget>

namespace tamborel {
class Mesa;
namespace ui {

// Adds the desk's recording controls ("Grabar Sesion", the file name and the hidden
// buttons "Crear" and "Cerrar") to the layout of the desk's right-hand column.
void addRecordingControls(Mesa& logic, QBoxLayout* layout, QWidget* parent);

}  // namespace ui
}  // namespace tamborel
