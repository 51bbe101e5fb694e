#include "ui/knob_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/bind_widget.h"

namespace tamborel::ui {

namespace {
// The dial runs through 270 degrees, from 225 degrees (bottom left) clockwise to -45
// degrees (bottom right), in Qt's counter-clockwise angles with 0 at three o'clock.
constexpr double kStartAngle = 225.0;
constexpr double kSweep = 270.0;

// What a screen reader meets in a knob: a dial with its position as value, within the knob's
// range, which it can also set.
class KnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit KnobAccessible(KnobWidget* w) : QAccessibleWidget(w, QAccessible::Dial) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(position());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return position(); }
    void setCurrentValue(const QVariant& v) override {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && std::isfinite(d)) knob()->turnTo(d);
    }
    QVariant maximumValue() const override { return static_cast<int>(knob()->control().highest()); }
    QVariant minimumValue() const override { return static_cast<int>(knob()->control().lowest()); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    KnobWidget* knob() const { return static_cast<KnobWidget*>(widget()); }
    int position() const { return static_cast<int>(std::lround(knob()->value())); }
};

QAccessibleInterface* knobFactory(const QString&, QObject* o) {
    if (auto* k = qobject_cast<KnobWidget*>(o)) return new KnobAccessible(k);
    return nullptr;
}

}  // namespace

KnobWidget::KnobWidget(KnobControl& c, const QString& accessible, QWidget* parent)
    : QWidget(parent), c_(c) {
    static const bool bridged = [] {
        QAccessible::installFactory(knobFactory);
        return true;
    }();
    (void)bridged;
    bindCommon(this, c, accessible);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SizeVerCursor);
    hideValue_.setSingleShot(true);
    hideValue_.setInterval(900);
    connect(&hideValue_, &QTimer::timeout, this, [this] {
        showValue_ = dragging_;
        update();
    });
    QPointer<QWidget> guard(this);
    c.refresh.connect([guard, this] {
        if (!guard) return;
        setEnabled(c_.enabled());
        setVisible(c_.visible());
        updateDescription();
        update();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent e(this, static_cast<int>(std::lround(c_.value())));
            QAccessible::updateAccessibility(&e);
        }
    });
    updateDescription();
}

void KnobWidget::updateDescription() {
    const QString v = QString::number(std::lround(c_.value()));
    setAccessibleDescription(v);
    setToolTip(accessibleName() + ": " + v);
}

void KnobWidget::turnTo(double v) {
    v = std::clamp(std::round(v), c_.lowest(), c_.highest());
    if (v == c_.value()) return;
    runAction(this, [this, v] { c_.setValue(v); });
}

void KnobWidget::showValueBriefly() {
    showValue_ = true;
    hideValue_.start();
    update();
}

void KnobWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = true;
    dragStartY_ = qRound(e->position().y());
    dragStartValue_ = c_.value();
    showValue_ = true;
    hideValue_.stop();
    update();
}

void KnobWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return QWidget::mouseMoveEvent(e);
    // Up is higher: screen y grows downwards.
    int travel = dragStartY_ - qRound(e->position().y());
    turnTo(dragStartValue_ + static_cast<double>(travel / kPixelsPerStep));
}

void KnobWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(e);
    dragging_ = false;
    showValueBriefly();
}

void KnobWidget::wheelEvent(QWheelEvent* e) {
    // One notch (120 eighths of a degree) is one step; smaller deltas of a touchpad add up.
    wheelRemainder_ += e->angleDelta().y();
    int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        turnTo(c_.value() + steps);
        showValueBriefly();
    }
    e->accept();
}

void KnobWidget::keyPressEvent(QKeyEvent* e) {
    double v = c_.value();
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            v += 1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
            v -= 1;
            break;
        case Qt::Key_PageUp:
            v += 10;
            break;
        case Qt::Key_PageDown:
            v -= 10;
            break;
        case Qt::Key_Home:
            v = c_.lowest();
            break;
        case Qt::Key_End:
            v = c_.highest();
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    turnTo(v);
    showValueBriefly();
}

void KnobWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 4.0;
    const QRectF dial((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const double fraction = (c_.value() - c_.lowest()) / (c_.highest() - c_.lowest());
    const QPalette& pal = palette();
    const QColor accent = isEnabled() ? QColor(0xD0, 0x50, 0x10) : pal.color(QPalette::Mid);

    // The track of the arc, then the part of it up to the knob's position.
    const double arcWidth = std::max(2.0, side / 11.0);
    const QRectF arcRect = dial.adjusted(arcWidth / 2, arcWidth / 2, -arcWidth / 2, -arcWidth / 2);
    p.setPen(QPen(pal.color(QPalette::Mid), arcWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arcRect, qRound(kStartAngle * 16), qRound(-kSweep * 16));
    p.setPen(QPen(accent, arcWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arcRect, qRound(kStartAngle * 16), qRound(-kSweep * fraction * 16));

    // The body of the knob.
    const QRectF body =
        dial.adjusted(arcWidth * 1.6, arcWidth * 1.6, -arcWidth * 1.6, -arcWidth * 1.6);
    QRadialGradient shade(body.center() - QPointF(body.width() / 5, body.height() / 5),
                          body.width());
    shade.setColorAt(0, pal.color(QPalette::Light));
    shade.setColorAt(1, pal.color(QPalette::Button).darker(125));
    p.setPen(QPen(pal.color(QPalette::Shadow), 1));
    p.setBrush(shade);
    p.drawEllipse(body);

    // The pointer, from near the centre to the rim, at the knob's position.
    const double angle = (kStartAngle - kSweep * fraction) * M_PI / 180.0;
    const QPointF centre = body.center();
    const double r = body.width() / 2.0;
    const QPointF dir(std::cos(angle), -std::sin(angle));
    p.setPen(
        QPen(pal.color(QPalette::Text), std::max(2.0, side / 16.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + dir * (r * 0.3), centre + dir * (r * 0.9));

    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dial.adjusted(-1, -1, 1, 1));
    }

    if (showValue_) {
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(std::max(9, static_cast<int>(side / 3.2)));
        p.setFont(f);
        const QString text = QString::number(std::lround(c_.value()));
        QFontMetricsF fm(f);
        QRectF box = fm.boundingRect(text).adjusted(-3, -1, 3, 1);
        box.moveCenter(centre);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 224, 235));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

}  // namespace tamborel::ui
