#pragma once

#include <QTimer>
#include <QWidget>

#include "ui/knob_control.h"

namespace tamborel::ui {

// A round knob bound to a knob control: a dial with a pointer and an arc from the lowest
// position at the bottom left to the highest at the bottom right. Dragging up
// turns it up and dragging down turns it down; the mouse wheel and the arrow keys turn it
// one step at a time, Page Up and Page Down ten. Its position is shown in the middle
// while it is being turned. Every change of position the musician makes is written
// through the control, so it raises the control's Change event once.
class KnobWidget : public QWidget {
    Q_OBJECT

  public:
    KnobWidget(KnobControl& c, const QString& accessible, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 46}; }
    QSize minimumSizeHint() const override { return {32, 32}; }

    // Pixels of mouse travel for one step of the knob.
    static constexpr int kPixelsPerStep = 2;

    // The knob's position, within its control's range.
    double value() const { return c_.value(); }
    const KnobControl& control() const { return c_; }
    // Moves the knob to v (held within the range, rounded to a whole step) as the musician's
    // change: the control raises Change when the position really changes. The mouse, the
    // keys and the accessibility bridge all turn the knob this way.
    void turnTo(double v);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void showValueBriefly();
    void updateDescription();

    KnobControl& c_;
    bool dragging_ = false;
    int dragStartY_ = 0;
    double dragStartValue_ = 0;
    int wheelRemainder_ = 0;
    bool showValue_ = false;
    QTimer hideValue_;
};

}  // namespace tamborel::ui
