#include "app/line_widgets_widget.h"

#include <any>

#include "ui/line_window.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/bass/bajo1_widget.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/chords/bajo2_widget.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/lines/percussion/percusion_widget.h"

namespace tamborel::ui {

namespace {

template <class Window, class Widget>
QWidget* make(const std::any& window) {
    Window* const* w = std::any_cast<Window*>(&window);
    return w ? new Widget(**w) : nullptr;
}

constexpr QWidget* (*kMakers[])(const std::any&) = {
    &make<Percusion, PercusionWidget>,
    &make<Bajo1, Bajo1Widget>,
    &make<Bajo2, Bajo2Widget>,
};

}  // namespace

QWidget* makeLineWidget(const LineWindow& line) {
    for (auto maker : kMakers)
        if (QWidget* w = maker(line.window)) return w;
    return nullptr;
}

}  // namespace tamborel::ui
