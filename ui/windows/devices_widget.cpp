#include "ui/windows/devices_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/bind_widget.h"
#include "ui/windows/devices.h"

namespace tamborel::ui {

namespace {
// The device list reads the system's devices again each time it opens, so that a port
// started meanwhile (a JACK client, a synthesizer) is offered.
class DeviceCombo : public QComboBox {
  public:
    explicit DeviceCombo(Devices& logic) : logic_(logic) {}
    void showPopup() override {
        runAction(this, [this] { logic_.Combo2_DropDown(); });
        QComboBox::showPopup();
    }

  private:
    Devices& logic_;
};
}  // namespace

DevicesWidget::DevicesWidget(Devices& logic, QWidget* parent)
    : QWidget(parent),
      logic_(logic),
      label_(new QLabel),
      combo_(new DeviceCombo(logic)),
      continuar_(new QPushButton) {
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(combo_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(continuar_);
    layout->addLayout(buttons);
    layout->addStretch();
}

}  // namespace tamborel::ui
