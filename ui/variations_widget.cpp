#include "ui/variations_widget.h"

#include <QAction>
#include <QActionGroup>
#include <QPointer>
#include <memory>

#include "ui/bind_widget.h"

namespace tamborel::ui {

namespace {
template <class Values, class Name>
void addChoices(QMenu* menu, const QString& title, const Values& values, int held, Name name,
                QWidget* w, const std::function<void(int)>& pick) {
    QMenu* sub = menu->addMenu(title);
    auto* group = new QActionGroup(sub);
    for (int value : values) {
        QAction* a = sub->addAction(name(value));
        a->setCheckable(true);
        a->setChecked(value == held);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, w,
                         [w, pick, value] { runAction(w, [pick, value] { pick(value); }); });
    }
}
}  // namespace

void fillVariationsMenu(QMenu* menu, const Variaciones& v, size_t step, bool repeats, QWidget* w,
                        const std::function<void(Variacion, int)>& set) {
    addChoices(
        menu, "Probabilidad", kChances, variation(v, step, Variacion::Probabilidad),
        [](int p) { return QString("%1 %").arg(p); }, w,
        [set](int p) { set(Variacion::Probabilidad, p); });
    std::array<int, cond::kCount> conditions{};
    for (int c = 0; c < cond::kCount; ++c)
        conditions[static_cast<size_t>(c)] = c;
    addChoices(
        menu, "Condicion", conditions, variation(v, step, Variacion::Condicion),
        [](int c) {
            const auto t = cond::text(static_cast<uint8_t>(c));
            return t.empty() ? QString("siempre")
                             : QString::fromUtf8(t.data(), qsizetype(t.size()));
        },
        w, [set](int c) { set(Variacion::Condicion, c); });
    if (repeats)
        addChoices(
            menu, "Repeticiones", kRepeats, variation(v, step, Variacion::Repeticiones),
            [](int n) { return n == 1 ? QString("una vez") : QString("%1 veces").arg(n); }, w,
            [set](int n) { set(Variacion::Repeticiones, n); });
    addChoices(
        menu, "Desplazamiento", kNudges, variation(v, step, Variacion::Desplazamiento),
        [](int d) {
            return d == 0 ? QString("en su sitio") : QString("%1%2 %").arg(d > 0 ? "+" : "").arg(d);
        },
        w, [set](int d) { set(Variacion::Desplazamiento, d); });
}

void stepVariationsBox(QLineEdit* box, size_t step, bool repeats,
                       std::function<const Variaciones&()> held,
                       std::function<void(Variacion, int)> set, Signal<>& changed) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box,
                     [box, step, repeats, held, set](const QPoint& at) {
                         QMenu menu(box);
                         fillVariationsMenu(&menu, held(), step, repeats, box, set);
                         menu.exec(box->mapToGlobal(at));
                     });
    // What the box shows now: tinted or not (unknown before the first showing), and its
    // text. The copies of the handler share it.
    struct Shown {
        int tinted = -1;
        ShownVariations text;
    };
    const QPalette plain = box->palette();
    auto show = [guard = QPointer<QLineEdit>(box), step, held, plain,
                 shown = std::make_shared<Shown>()] {
        if (!guard) return;
        const Variaciones& v = held();
        const int tint = varied(v, step) ? 1 : 0;
        if (tint != shown->tinted) {
            QPalette p = plain;
            if (tint) p.setColor(QPalette::Base, QColor(255, 214, 160));
            guard->setPalette(p);
            shown->tinted = tint;
        }
        shown->text.show(guard, v, step);
    };
    show();
    changed.connect(show);
}

bool showVariations(QWidget* w, const Variaciones& v, size_t step) {
    const QString text = q(describeVariations(v, step));
    if (w->toolTip() == text) return false;
    w->setToolTip(text);
    w->setAccessibleDescription(text);
    return true;
}

bool ShownVariations::show(QWidget* w, const Variaciones& v, size_t step) {
    const std::array<int, 4> now{v.Probabilidad.at(step), v.Condicion.at(step),
                                 v.Repeticiones.at(step), v.Desplazamiento.at(step)};
    if (any_ && now == last_) return false;
    any_ = true;
    last_ = now;
    return showVariations(w, v, step);
}

}  // namespace tamborel::ui
