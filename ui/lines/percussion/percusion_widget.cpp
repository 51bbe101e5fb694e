#include "ui/lines/percussion/percusion_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "ui/bar_switch_widget.h"
#include "ui/bind_widget.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/midi_record_widget.h"
#include "ui/variations_widget.h"

namespace tamborel::ui {

namespace {

constexpr int kCell = 30;  // height of a grid cell, and its width less the velocity bar
constexpr int kBox = 20;   // the check box's indicator
// A cell of the grid: a check box ringed in the highlight colour while it has the focus,
// where the arrows and Return act. A set cell shows its velocity as a bar at its right,
// full height at 127; the wheel moves it a notch at a time, and a vertical drag from the
// cell sets it when the button is let go (up is louder), without toggling the cell.
class Cell : public QCheckBox {
  public:
    Cell(Percusion& logic, int row, int step, QWidget* parent)
        : QCheckBox(parent), logic_(logic), row_(row), step_(static_cast<int16_t>(step)) {}

    // What its tooltip and description say of its variations.
    ShownVariations shownVariations;

    static constexpr int kWheelStep = 8;  // velocity per notch of the wheel
    static constexpr int kBar = 4;        // width of the velocity bar

    int velocity() const { return logic_.velocity(row_, step_); }
    void setVelocity(int v) { logic_.setVelocity(row_, step_, v); }
    // Whether the velocity moved since this was last asked; the bar is drawn anew only
    // then (a song loads the pattern at every row, mostly with the same velocities).
    bool velocityMoved() {
        const int v = velocity();
        if (v == shown_) return false;
        shown_ = v;
        return true;
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QCheckBox::paintEvent(e);
        QPainter p(this);
        const int v = dragging_ ? dragged_ : logic_.velocity(row_, step_);
        if (v > 0) {
            const QRect r = rect().adjusted(width() - kBar - 2, 3, -2, -3);
            p.fillRect(r, palette().color(QPalette::Mid));
            const int h = std::max(1, r.height() * v / kFullVelocity);
            p.fillRect(QRect(r.left(), r.bottom() - h + 1, r.width(), h),
                       palette().color(QPalette::Highlight));
        }
        // A cell that plays otherwise than plainly (chance, condition, repeats, nudge) has a
        // corner marked.
        if (v > 0 && varied(logic_.variaciones(row_), static_cast<size_t>(step_))) {
            const QPointF corner[] = {{2, 2}, {9, 2}, {2, 9}};
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(230, 120, 0));
            p.drawPolygon(corner, 3);
        }
        if (!hasFocus()) return;
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // The menu of a set cell's variations (the right button, or the menu key).
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (logic_.velocity(row_, step_) == 0) return;
        QMenu menu(this);
        fillVariationsMenu(&menu, logic_.variaciones(row_), static_cast<size_t>(step_), true, this,
                           [this](Variacion k, int v) { logic_.Variar(row_, step_, k, v); });
        menu.exec(e->globalPos());
    }
    void wheelEvent(QWheelEvent* e) override {
        wheel_ += e->angleDelta().y();
        const int notches = wheel_ / 120;
        wheel_ %= 120;
        if (notches != 0 && logic_.velocity(row_, step_) > 0)
            logic_.setVelocity(row_, step_, logic_.velocity(row_, step_) + notches * kWheelStep);
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressY_ = e->position().y();
        dragging_ = false;
        QCheckBox::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int start = logic_.velocity(row_, step_);
        if ((e->buttons() & Qt::LeftButton) && start > 0) {
            const int dy = static_cast<int>(pressY_ - e->position().y());
            if (!dragging_ && std::abs(dy) >= QApplication::startDragDistance()) dragging_ = true;
            if (dragging_) {
                dragged_ = std::clamp(start + 2 * dy, 1, int{kFullVelocity});
                update();
                return;
            }
        }
        QCheckBox::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_) {
            QCheckBox::mouseReleaseEvent(e);
            return;
        }
        dragging_ = false;
        setDown(false);
        logic_.setVelocity(row_, step_, dragged_);
        update();
    }

  private:
    Percusion& logic_;
    int row_;
    int16_t step_;
    int wheel_ = 0;
    qreal pressY_ = 0;
    bool dragging_ = false;
    int dragged_ = 0;
    int shown_ = -1;
};

// What a screen reader meets in a cell: a check box whose value is the cell's velocity, 0
// while it is off; a value given through the bridge is an edit like the wheel's.
class CellAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit CellAccessible(Cell* w) : QAccessibleWidget(w, QAccessible::CheckBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = true;
        st.checked = cell()->isChecked();
        return st;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(cell()->velocity());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == toggleAction() || action == pressAction())
            cell()->toggle();
        else
            QAccessibleWidget::doAction(action);
    }
    QVariant currentValue() const override { return cell()->velocity(); }
    void setCurrentValue(const QVariant& value) override { cell()->setVelocity(value.toInt()); }
    QVariant maximumValue() const override { return int{kFullVelocity}; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    Cell* cell() const { return static_cast<Cell*>(widget()); }
};

QAccessibleInterface* cellFactory(const QString&, QObject* o) {
    if (auto* cell = dynamic_cast<Cell*>(o)) return new CellAccessible(cell);
    return nullptr;
}

// Check boxes large enough to hit at a glance: the desktop's style with a larger indicator.
// (A style sheet gave the same size at several megabytes of rule caches for every widget of
// the window, and every repaint went through it.)
class LargeBoxStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric m, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (m == PM_IndicatorWidth || m == PM_IndicatorHeight) return kBox;
        return QProxyStyle::pixelMetric(m, option, widget);
    }
};

const char* const kCellRow = "tamborelRow";
const char* const kCellStep = "tamborelStep";

}  // namespace

PercusionWidget::PercusionWidget(Percusion& logic, QWidget* parent)
    : QWidget(parent), logic_(logic) {
    // Before anything asks the bridge about a cell.
    static const bool cellsHeard = [] {
        QAccessible::installFactory(cellFactory);
        return true;
    }();
    (void)cellsHeard;
    setObjectName(q(logic_.form.name()));
    setWindowTitle(q(logic_.form.caption()));
    setAccessibleName(q(logic_.form.caption()));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(10);

    // The grid: row 0 the current pattern, row 1 the lamps, rows 2..12 the instruments;
    // column 0 the names, columns 1..16 the steps.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    outer->addLayout(grid);

    // The four frames go in first so that the lamps and check boxes lie on top of them.
    for (int g = 0; g < 4; ++g) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QString("Shape%1").arg(g + 2));
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        frame->setAccessibleName(QString("Pasos %1 a %2").arg(4 * g).arg(4 * g + 3));
        grid->addWidget(frame, 1, 1 + 4 * g, 1 + Percusion::kRows, 4);
    }

    auto* titulo = new QLabel(this);
    bind(titulo, logic_.Label7);
    titulo->setFont(lineFont(14.25));
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setFrameShape(QFrame::Box);
    titulo->setContentsMargins(6, 2, 6, 2);
    grid->addWidget(titulo, 0, 1, 1, 8);

    auto* patron = new QLabel(this);
    bind(patron, logic_.Patron, "Numero del patron actual");
    patron->setFont(lineFont(14.25));
    patron->setAlignment(Qt::AlignCenter);
    patron->setFrameShape(QFrame::Box);
    patron->setContentsMargins(6, 2, 6, 2);
    grid->addWidget(patron, 0, 9, 1, 3);
    grid->addWidget(barSwitchBox(logic_.cambio, patron, logic_.Patron, this), 0, 12, 1, 6);

    for (int i = 0; i < 16; ++i) {
        auto* lamp = new LampWidget(logic_.Shape1[static_cast<size_t>(i)],
                                    QString("Luz, paso %1").arg(i), this);
        lamp->setFixedSize(kBox, 10);
        grid->addWidget(lamp, 1, 1 + i, Qt::AlignHCenter | Qt::AlignBottom);
        grid->setColumnMinimumWidth(1 + i, kCell + 4);
    }
    grid->setRowMinimumHeight(1, 18);

    for (int r = 1; r <= Percusion::kRows; ++r) {
        // The name of an instrument row: a right button clears the row, a double click
        // fills it at random.
        auto* name = new GestureLabel(this);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setContentsMargins(0, 0, 6, 0);
        name->setToolTip("Boton derecho: borrar la fila. Doble clic: llenarla al azar.");
        name->mouseDown = [this, r](int16_t button) { logic_.Label_MouseDown(r, button); };
        name->dblClick = [this, r] { logic_.Label_DblClick(r); };
        bind(name, logic_.Label(r));
        // The row's mute box, beside its name.
        auto* mute = new QCheckBox(this);
        bind(mute, logic_.Mudo[static_cast<size_t>(r - 1)],
             QString("Mudo de %1").arg(q(logic_.Label(r).text())));
        mute->setToolTip("Silenciar la fila");
        auto* head = new QHBoxLayout;
        head->setSpacing(2);
        head->addWidget(mute);
        head->addWidget(name, 1);
        grid->addLayout(head, 1 + r, 0);
        grid->setRowMinimumHeight(1 + r, kCell);
        for (int i = 0; i < 16; ++i) {
            auto* box = new Cell(logic_, r, i, this);
            bind(box, logic_.Inst(r)[static_cast<size_t>(i)],
                 QString("%1, paso %2").arg(q(logic_.Label(r).text())).arg(i));
            box->setFixedSize(kBox + 4 + Cell::kBar + 2, kBox + 4);
            box->setProperty(kCellRow, r);
            box->setProperty(kCellStep, i);
            box->installEventFilter(this);
            cells_[static_cast<size_t>(r - 1)][static_cast<size_t>(i)] = box;
            grid->addWidget(box, 1 + r, 1 + i, Qt::AlignCenter);
        }
    }
    // The logic outlives its window's widgets.
    logic_.VelocityChange.connect([self = QPointer<PercusionWidget>(this)] {
        if (!self) return;
        for (size_t r = 0; r < self->cells_.size(); ++r)
            for (size_t i = 0; i < self->cells_[r].size(); ++i) {
                QCheckBox* box = self->cells_[r][i];
                // Its variations first, which tell whether its mark moved.
                const bool marked = static_cast<Cell*>(box)->shownVariations.show(
                    box, self->logic_.variaciones(static_cast<int>(r) + 1), i);
                if (!static_cast<Cell*>(box)->velocityMoved() && !marked) continue;
                box->update();
                if (QAccessible::isActive()) {
                    QAccessibleValueChangeEvent e(box, static_cast<Cell*>(box)->velocity());
                    QAccessible::updateAccessibility(&e);
                }
            }
    });
    // A little room inside the frames, below the last row and right of the last column.
    grid->setRowMinimumHeight(2 + Percusion::kRows, 4);
    grid->setColumnStretch(17, 1);

    // Below: the pattern buttons at the left, then the play buttons, program and tempo.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    outer->addLayout(bottom);

    auto* patterns = new QGridLayout;
    patterns->setSpacing(3);
    for (int i = 0; i < 16; ++i) {
        auto* b = new QPushButton(this);
        bind(b, logic_.Command1[static_cast<size_t>(i)]);
        b->setFont(lineFont(15));
        b->setFixedSize(46, 34);
        b->setToolTip(QString("Patron %1").arg(i + 1));
        patterns->addWidget(b, i / 4, i % 4);
    }
    bottom->addLayout(patterns);

    auto* play = new QVBoxLayout;
    play->setSpacing(6);
    for (ButtonControl* c : {&logic_.Command2, &logic_.Inicio, &logic_.Fin}) {
        auto* b = new QPushButton(this);
        bind(b, *c);
        b->setFont(lineFont(12));
        b->setMinimumWidth(110);
        play->addWidget(b);
    }
    play->addStretch(1);
    bottom->addLayout(play);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(6);
    settings->setVerticalSpacing(6);
    auto* programaLabel = new QLabel(this);
    bind(programaLabel, logic_.Label2);
    auto* combo = new QComboBox(this);
    bind(combo, logic_.Combo2, "Programa");
    combo->setMinimumWidth(70);
    programaLabel->setBuddy(combo);
    settings->addWidget(programaLabel, 0, 0, Qt::AlignRight);
    settings->addWidget(combo, 0, 1, 1, 2, Qt::AlignLeft);

    auto* tempoLabel = new QLabel(this);
    bind(tempoLabel, logic_.Label6);
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bind(bar, logic_.tempo.HScroll2, "Tempo");
    bar->setMinimumWidth(120);
    auto* shown = new QLineEdit(this);
    bind(shown, logic_.tempo.Text3, "Tempo en negras por minuto");
    shown->setFixedWidth(48);
    shown->setAlignment(Qt::AlignRight);
    tempoLabel->setBuddy(bar);
    settings->addWidget(tempoLabel, 1, 0, Qt::AlignRight);
    settings->addWidget(bar, 1, 1);
    settings->addWidget(shown, 1, 2);
    // A fifth of the step length; kept, but not shown in this window.
    auto* fifth = new QLineEdit(this);
    bind(fifth, logic_.tempo.Text2, "Quinto del paso en milisegundos");
    settings->addWidget(fifth, 2, 1, 1, 2);
    settings->addLayout(swingRow(logic_.swing, this), 3, 0, 1, 3);
    settings->addWidget(midiRecordBox(logic_.midi, this, false), 4, 0, 1, 3);
    settings->addLayout(lengthRow(logic_.largo, this, true), 0, 3, 2, 1, Qt::AlignTop);
    settings->setRowStretch(5, 1);
    bottom->addLayout(settings);
    bottom->addStretch(1);

    outer->addStretch(1);

    // The grid's style, made after its check boxes so that it is deleted after them.
    auto* boxes = new LargeBoxStyle;
    boxes->setParent(this);
    for (auto& row : cells_)
        for (QCheckBox* box : row)
            box->setStyle(boxes);
}

bool PercusionWidget::eventFilter(QObject* watched, QEvent* e) {
    static_assert(std::tuple_size_v<decltype(cells_)> == Percusion::kRows);
    // The step of the cell with the focus is the one drum notes go to while the line is
    // stopped: the grid's arrows move it.
    if (e->type() == QEvent::FocusIn && watched->property(kCellStep).isValid()) {
        const int step = watched->property(kCellStep).toInt();
        runAction(
            static_cast<QWidget*>(watched), [this, step] { logic_.midi.select(step); }, false);
    }
    if (e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const QVariant row = watched->property(kCellRow);
    if (!row.isValid() || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::eventFilter(watched, e);
    int r = row.toInt(), i = watched->property(kCellStep).toInt();
    switch (k->key()) {
        case Qt::Key_Left:
            --i;
            break;
        case Qt::Key_Right:
            ++i;
            break;
        case Qt::Key_Up:
            --r;
            break;
        case Qt::Key_Down:
            ++r;
            break;
        default:
            return QWidget::eventFilter(watched, e);
    }
    if (r >= 1 && r <= Percusion::kRows && i >= 0 && i < 16)
        cells_[static_cast<size_t>(r - 1)][static_cast<size_t>(i)]->setFocus(Qt::TabFocusReason);
    return true;
}

}  // namespace tamborel::ui
