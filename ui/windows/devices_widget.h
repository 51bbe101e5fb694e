#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tamborel {
class Devices;
namespace ui {

// The widgets of the device window "Dispositivos MIDI", bound to its logic: the label,
// the editable list of output devices, the list of MIDI inputs and "&Continuar...".
class DevicesWidget : public QWidget {
  public:
    DevicesWidget(Devices& logic, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }
    QPushButton* continuar() const { return continuar_; }
    QComboBox* entrada() const { return entrada_; }

  private:
    Devices& logic_;
    QLabel* label_;
    QComboBox* combo_;
    QPushButton* continuar_;
    QLabel* entradaLabel_;
    QComboBox* entrada_;
};

}  // namespace ui
}  // namespace tamborel
