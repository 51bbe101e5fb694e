#pragma once

#include <QWidget>

namespace tamborel {
class Sincronizacion;
namespace ui {

// The window "Sincronizacion": its check boxes, the number of Link peers beside "Link",
// and a line for what the window has to say.
class SincronizacionWidget : public QWidget {
  public:
    SincronizacionWidget(Sincronizacion& logic, QWidget* parent = nullptr);

  private:
    Sincronizacion& logic_;
};

}  // namespace ui
}  // namespace tamborel
