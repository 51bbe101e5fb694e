#pragma once

#include <QHash>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <utility>

namespace tamborel::ui {

// The content of a child window drawn at a scale: its fonts and the sizes its widgets were
// given (lamps, cells, bars, buttons, knobs) times one factor, so that the window's grids,
// lamps, bars and knobs grow and shrink with the space they have.
class ScaledContent {
  public:
    explicit ScaledContent(QWidget* root) : root_(root) {}
    // Draws the content at `factor` (1 is the size its widgets were made at).
    void apply(double factor);
    double factor() const { return factor_; }
    // The smallest size of the content at a factor, leaving it at its present one.
    QSize minimumAt(double factor);

  private:
    // What a widget was made with: its size limits and, when it has a font of its own (or
    // is the content itself), that font's size.
    struct Base {
        QSize min, max;
        double points = -1;
        int pixels = -1;
    };
    // What a layout was made with: its margins and spacings, and in a grid the smallest
    // sizes of its rows and columns.
    struct LayoutBase {
        QMargins margins;
        int hSpacing = -1, vSpacing = -1, spacing = -1;
        QList<int> rows, columns;
        // Fixed room put into the layout (its spacer items, by their place).
        QList<std::pair<int, QSize>> spacers;
    };
    void record();
    QList<QLayout*> layouts() const;
    QPointer<QWidget> root_;
    QHash<const QWidget*, Base> base_;
    QHash<const QLayout*, LayoutBase> layoutBase_;
    double factor_ = 1.0;
    bool recorded_ = false;
};

}  // namespace tamborel::ui
