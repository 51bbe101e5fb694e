#pragma once

#include <QWidget>

namespace tamborel {
struct LineWindow;
namespace ui {

// The widget that shows a line window of the program's table, for the frame to hold; null
// for a window of a class it does not know. Each line's widget is named here once.
QWidget* makeLineWidget(const LineWindow& line);

}  // namespace ui
}  // namespace tamborel
