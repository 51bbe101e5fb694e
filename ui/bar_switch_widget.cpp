#include "ui/bar_switch_widget.h"

#include <QPointer>

#include "ui/bind_widget.h"

namespace tamborel::ui {

QCheckBox* barSwitchBox(BarSwitch& s, QLabel* shown, TextControl& patron, QWidget* parent,
                        bool twoLines) {
    auto* box = new QCheckBox(
        twoLines ? "Cambiar al final\ndel compas" : "Cambiar al final del compas", parent);
    bind(box, s.CambiarFinal, "Cambiar al final del compas");
    box->setToolTip("Un patron elegido mientras suena entra al empezar el compas siguiente");
    // After the label's own binding, which writes the pattern alone.
    auto show = [label = QPointer<QLabel>(shown), &s, &patron] {
        if (label) label->setText(q(s.shown(patron.text())));
    };
    s.Change.connect(show);
    patron.refresh.connect(show);
    return box;
}

}  // namespace tamborel::ui
