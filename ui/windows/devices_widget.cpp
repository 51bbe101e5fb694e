#include "ui/windows/devices_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "ui/bind_widget.h"
#include "ui/windows/devices.h"

namespace tamborel::ui {

namespace {
// The device lists read the system's devices again each time they open, so that a port
// started meanwhile (a JACK client, a synthesizer, a keyboard plugged in) is offered.
class DeviceCombo : public QComboBox {
  public:
    explicit DeviceCombo(std::function<void()> dropDown) : dropDown_(std::move(dropDown)) {}
    void showPopup() override {
        runAction(this, dropDown_);
        QComboBox::showPopup();
    }

  private:
    std::function<void()> dropDown_;
};
}  // namespace

DevicesWidget::DevicesWidget(Devices& logic, QWidget* parent)
    : QWidget(parent),
      logic_(logic),
      label_(new QLabel),
      combo_(new DeviceCombo([&logic] { logic.Combo2_DropDown(); })),
      continuar_(new QPushButton),
      entradaLabel_(new QLabel),
      entrada_(new DeviceCombo([&logic] { logic.Combo3_DropDown(); })) {
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));
    // Bold 8.25-point MS Sans Serif, or the desktop's nearest sans-serif font.
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);

    bind(label_, logic_.Label2);
    bind(combo_, logic_.Combo2, q(logic_.Label2.text()));
    bind(continuar_, logic_.Command1);
    label_->setBuddy(combo_);
    combo_->setMinimumContentsLength(28);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bind(entradaLabel_, logic_.Label3);
    bind(entrada_, logic_.Combo3, "Entrada MIDI");
    entradaLabel_->setBuddy(entrada_);
    entrada_->setMinimumContentsLength(12);
    entrada_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    // The input's list under the output's, its label and "&Continuar..." beside it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(combo_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(entradaLabel_);
    buttons->addWidget(entrada_, 1);
    buttons->addWidget(continuar_);
    layout->addLayout(buttons);
    layout->addStretch();
}

}  // namespace tamborel::ui
