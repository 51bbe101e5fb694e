#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "ui/bar_switch.h"
#include "ui/controls.h"

namespace tamborel::ui {

// The box "Cambiar al final del compas" of a line window; the pattern label `shown`, bound
// to `patron`, shows the pattern waiting after the one that plays ("3 > 5"). Its text goes
// on two lines where the window has more room down than across.
QCheckBox* barSwitchBox(BarSwitch& s, QLabel* shown, TextControl& patron, QWidget* parent,
                        bool twoLines = false);

}  // namespace tamborel::ui
