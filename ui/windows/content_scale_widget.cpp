#include "ui/windows/content_scale_widget.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLayout>
#include <algorithm>
#include <cmath>

namespace tamborel::ui {

namespace {

int scaled(int v, double f) {
    return static_cast<int>(std::lround(v * f));
}

}  // namespace

QList<QLayout*> ScaledContent::layouts() const {
    QList<QLayout*> all = root_->findChildren<QLayout*>();
    if (QLayout* l = root_->layout(); l && !all.contains(l)) all.prepend(l);
    return all;
}

void ScaledContent::record() {
    if (recorded_ || !root_) return;
    recorded_ = true;
    QList<QWidget*> all = root_->findChildren<QWidget*>();
    all.prepend(root_);
    for (QWidget* w : all) {
        Base b{w->minimumSize(), w->maximumSize()};
        if (w == root_ || w->testAttribute(Qt::WA_SetFont)) {
            b.points = w->font().pointSizeF();
            b.pixels = w->font().pixelSize();
        }
        base_.insert(w, b);
    }
    for (QLayout* l : layouts()) {
        LayoutBase b;
        b.margins = l->contentsMargins();
        if (auto* g = qobject_cast<QGridLayout*>(l)) {
            b.hSpacing = g->horizontalSpacing();
            b.vSpacing = g->verticalSpacing();
            for (int r = 0; r < g->rowCount(); ++r)
                b.rows << g->rowMinimumHeight(r);
            for (int c = 0; c < g->columnCount(); ++c)
                b.columns << g->columnMinimumWidth(c);
        } else {
            b.spacing = l->spacing();
        }
        for (int i = 0; i < l->count(); ++i)
            if (QSpacerItem* sp = l->itemAt(i)->spacerItem();
                sp && (sp->sizeHint().width() > 0 || sp->sizeHint().height() > 0))
                b.spacers.append({i, sp->sizeHint()});
        layoutBase_.insert(l, b);
    }
}

void ScaledContent::apply(double factor) {
    if (!root_) return;
    record();
    factor_ = factor;
    QList<QWidget*> all = root_->findChildren<QWidget*>();
    all.prepend(root_);
    for (QWidget* w : all) {
        auto it = base_.constFind(w);
        if (it == base_.constEnd()) continue;
        const Base& b = *it;
        if (b.points > 0 || b.pixels > 0) {
            QFont f = w->font();
            if (b.points > 0)
                f.setPointSizeF(b.points * factor);
            else
                f.setPixelSize(std::max(1, scaled(b.pixels, factor)));
            w->setFont(f);
        }
        // Sizes that were set: a minimum above nothing, a maximum below the unbounded one.
        QSize min(b.min.width() > 0 ? scaled(b.min.width(), factor) : 0,
                  b.min.height() > 0 ? scaled(b.min.height(), factor) : 0);
        QSize max(
            b.max.width() < QWIDGETSIZE_MAX ? scaled(b.max.width(), factor) : QWIDGETSIZE_MAX,
            b.max.height() < QWIDGETSIZE_MAX ? scaled(b.max.height(), factor) : QWIDGETSIZE_MAX);
        w->setMinimumSize(min);
        w->setMaximumSize(max);
    }
    for (QLayout* l : layouts()) {
        auto it = layoutBase_.constFind(l);
        if (it == layoutBase_.constEnd()) continue;
        const LayoutBase& b = *it;
        const QMargins& m = b.margins;
        l->setContentsMargins(scaled(m.left(), factor), scaled(m.top(), factor),
                              scaled(m.right(), factor), scaled(m.bottom(), factor));
        if (auto* g = qobject_cast<QGridLayout*>(l)) {
            // A spacing of the style's (below 0) stays the style's.
            if (b.hSpacing >= 0) g->setHorizontalSpacing(scaled(b.hSpacing, factor));
            if (b.vSpacing >= 0) g->setVerticalSpacing(scaled(b.vSpacing, factor));
            for (int r = 0; r < b.rows.size(); ++r)
                if (b.rows[r] > 0) g->setRowMinimumHeight(r, scaled(b.rows[r], factor));
            for (int c = 0; c < b.columns.size(); ++c)
                if (b.columns[c] > 0) g->setColumnMinimumWidth(c, scaled(b.columns[c], factor));
        } else if (b.spacing >= 0) {
            l->setSpacing(scaled(b.spacing, factor));
        }
        for (const auto& [i, size] : b.spacers)
            if (i < l->count())
                if (QSpacerItem* sp = l->itemAt(i)->spacerItem()) {
                    const QSizePolicy p = sp->sizePolicy();
                    sp->changeSize(scaled(size.width(), factor), scaled(size.height(), factor),
                                   p.horizontalPolicy(), p.verticalPolicy());
                }
        l->invalidate();
    }
    if (QLayout* l = root_->layout()) l->activate();
}

QSize ScaledContent::minimumAt(double factor) {
    if (!root_) return {};
    const double was = factor_;
    apply(factor);
    const QSize m = root_->minimumSizeHint().expandedTo(root_->minimumSize());
    apply(was);
    return m;
}

}  // namespace tamborel::ui
