#include "ui/bind_widget.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <exception>

#include "engine/services.h"

namespace tamborel::ui {

GestureLabel::GestureLabel(QWidget* parent) : QLabel(parent) {}

int16_t GestureLabel::code(Qt::MouseButtons buttons) {
    int16_t c = 0;
    if (buttons & Qt::LeftButton) c += 1;
    if (buttons & Qt::RightButton) c += 2;
    if (buttons & Qt::MiddleButton) c += 4;
    return c;
}

void GestureLabel::mousePressEvent(QMouseEvent* e) {
    if (!mouseDown) {
        QLabel::mousePressEvent(e);
        return;
    }
    int16_t c = code(e->button());
    if (c != 0) runAction(this, [this, c] { mouseDown(c); });
    e->accept();
}

void GestureLabel::mouseMoveEvent(QMouseEvent* e) {
    if (!mouseMove) {
        QLabel::mouseMoveEvent(e);
        return;
    }
    // Only a move over the label itself counts, even while it holds the mouse; a move
    // leaves the active window as it is (the press that began a stroke activated it).
    if (rect().contains(e->position().toPoint())) {
        int16_t c = code(e->buttons());
        runAction(
            this, [this, c] { mouseMove(c); }, false);
    }
    e->accept();
}

void GestureLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!dblClick) {
        QLabel::mouseDoubleClickEvent(e);
        return;
    }
    // A double click is the left button's; the second press of another button is a press.
    if (e->button() == Qt::LeftButton) {
        runAction(this, [this] { dblClick(); });
    } else {
        mousePressEvent(e);
    }
    e->accept();
}

QFont lineFont(double points, bool bold) {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont stepNameFont() {
    QFont f("MS Serif");
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(8.25);
    return f;
}

namespace {
// The musician's actions handled so far; an action that runs inside another is part of it.
unsigned actionsRun = 0;
int actionDepth = 0;
}  // namespace

void runAction(QWidget* w, const std::function<void()>& action, bool activates) {
    // The window of a widget the musician acts on becomes the active one, whatever acts
    // (a click activates it anyway; the accessibility bridge's actions do not), so that
    // the menus act on the window that changed.
    if (activates && w && !qobject_cast<QMdiSubWindow*>(w)) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
                QMdiArea* area = sub->mdiArea();
                if (area && area->activeSubWindow() != sub && sub->isVisible())
                    area->setActiveSubWindow(sub);
                break;
            }
    }
    if (actionDepth == 0) ++actionsRun;
    ++actionDepth;
    struct Done {
        ~Done() { --actionDepth; }
    } done;
    try {
        action();
    } catch (const std::exception& e) {
        QMessageBox::warning(w ? w->window() : nullptr, q(kProgramTitle), q(e.what()));
    }
}

QBoxLayout* swingRow(SwingControls& s, QWidget* parent, bool boxBelow) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = new QLabel(parent);
    bind(label, s.LabelSwing);
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bind(bar, s.Swing, "Swing, en porcentaje de medio paso");
    bar->setMinimumWidth(80);
    label->setBuddy(bar);
    auto* shown = new QLabel(parent);
    bind(shown, s.TextSwing, "Swing actual");
    shown->setMinimumWidth(36);
    auto* eighths = new QCheckBox("Corcheas", parent);
    bind(eighths, s.Corcheas, "Swing en las corcheas a contratiempo");
    eighths->setToolTip(
        "El swing retrasa las corcheas a contratiempo en lugar de las semicorcheas");
    row->addWidget(label);
    row->addWidget(bar, 1);
    row->addWidget(shown);
    if (!boxBelow) {
        row->addWidget(eighths);
        return row;
    }
    auto* both = new QVBoxLayout;
    both->setSpacing(2);
    both->addLayout(row);
    both->addWidget(eighths, 0, Qt::AlignRight);
    return both;
}

QBoxLayout* lengthRow(LengthControls& l, QWidget* parent, bool boxBelow) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = new QLabel(parent);
    bind(label, l.LabelPasos);
    auto* steps = new QComboBox(parent);
    bind(steps, l.Pasos, "Pasos del patron");
    steps->setToolTip("Los pasos que toca el patron antes de volver al primero");
    label->setBuddy(steps);
    auto* triplet = new QCheckBox("Tresillo", parent);
    bind(triplet, l.Tresillo, "Tresillo: pasos de semicorchea en tresillo");
    triplet->setToolTip("Cada paso dura dos tercios de semicorchea");
    row->addWidget(label);
    row->addWidget(steps);
    if (!boxBelow) {
        row->addWidget(triplet);
        return row;
    }
    auto* both = new QVBoxLayout;
    both->setSpacing(2);
    both->addLayout(row);
    both->addWidget(triplet);
    return both;
}

void bindCommon(QWidget* w, const Control& c, const QString& accessible) {
    w->setObjectName(q(c.name()));
    if (!accessible.isEmpty()) w->setAccessibleName(accessible);
    w->setEnabled(c.enabled());
    w->setVisible(c.visible());
}

namespace {
// Removes the accelerator marks of a caption for the name a person hears.
QString spoken(const std::string& caption) {
    QString t = q(caption);
    t.remove('&');
    return t;
}
// A widget disabled while it has the focus (Inicio, once it has started the line) passes
// the focus to the widget of the same parent that the same action enabled (Fin), before or
// after; until there is one its parent holds the focus. Qt would pass it on to the next
// widget in the tab order, which may be a text box that takes the keys meant for the window.
const char* const kHoldsFocus = "tamborelHoldsFocus";
const char* const kEnabledBy = "tamborelEnabledBy";  // the action that last enabled a widget
bool canTakeFocus(QWidget* w, QWidget* parent) {
    return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(parent);
}
void holdFocus(QWidget* w) {
    QWidget* parent = w->parentWidget();
    if (!parent || w->window()->focusWidget() != w) return;
    for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != w && other->property(kEnabledBy).toUInt() == actionsRun &&
            canTakeFocus(other, parent)) {
            other->setFocus(Qt::OtherFocusReason);
            return;
        }
    parent->setFocus(Qt::OtherFocusReason);
    parent->setProperty(kHoldsFocus, true);
}
void takeHeldFocus(QWidget* w) {
    w->setProperty(kEnabledBy, actionsRun);
    QWidget* parent = w->parentWidget();
    if (!parent || !parent->property(kHoldsFocus).toBool()) return;
    if (w->window()->focusWidget() != parent) {
        parent->setProperty(kHoldsFocus, false);  // the focus has moved on since
        return;
    }
    if (!canTakeFocus(w, parent)) return;
    parent->setProperty(kHoldsFocus, false);
    w->setFocus(Qt::OtherFocusReason);
}
// The control usually outlives its widget, so the handler checks that the widget is still
// there.
void follow(QWidget* w, const Control& c, const std::function<void()>& show) {
    show();
    QPointer<QWidget> guard(w);
    const_cast<Control&>(c).refresh.connect([guard, w, &c, show] {
        if (!guard) return;
        const bool was = w->isEnabled();
        if (was && !c.enabled()) holdFocus(w);
        w->setEnabled(c.enabled());
        if (!w->isWindow()) w->setVisible(c.visible());
        if (!was && w->isEnabled()) takeHeldFocus(w);
        show();
    });
}
}  // namespace

void bind(QPushButton* w, ButtonControl& c, const QString& accessible) {
    bindCommon(w, c, accessible.isEmpty() ? spoken(c.caption()) : accessible);
    follow(w, c, [w, &c, accessible] {
        w->setText(q(c.caption()));
        if (accessible.isEmpty()) w->setAccessibleName(spoken(c.caption()));
    });
    QObject::connect(w, &QPushButton::clicked, w, [w, &c] { runAction(w, [&c] { c.click(); }); });
}

// Every change of a widget's value, whoever makes it (a click, a key, the accessibility
// bridge's actions and texts, a procedure), is written through the control; the widget's
// own signals are blocked while it shows the control's value, so that showing is no change.
// After the control has taken (or refused) the change, the widget shows its value again.
void bind(QCheckBox* w, CheckControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    auto show = [w, &c] {
        QSignalBlocker b(w);
        w->setChecked(c.value() == 1);
    };
    follow(w, c, show);
    QObject::connect(w, &QCheckBox::toggled, w, [w, &c, show](bool on) {
        runAction(w, [&c, on] { c.setValue(on ? 1 : 0); });
        show();
    });
}

namespace {
// A label that shows a value under a name of its own (the number of the pattern shown,
// the row being played): it is heard by its name, and its text is its value and the text
// a screen reader reads.
class ValueLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ValueLabelAccessible(QLabel* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        return QAccessibleWidget::text(t);
    }

    QString text(int startOffset, int endOffset) const override {
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

  private:
    QString shown() const { return static_cast<QLabel*>(widget())->text(); }
};

const char* const kValueLabel = "tamborelValueLabel";

QAccessibleInterface* valueLabelFactory(const QString&, QObject* o) {
    auto* label = qobject_cast<QLabel*>(o);
    if (label && label->property(kValueLabel).toBool()) return new ValueLabelAccessible(label);
    return nullptr;
}
}  // namespace

void bind(QLabel* w, TextControl& c, const QString& accessible) {
    // Before anything asks the bridge about the label (naming it does).
    if (!accessible.isEmpty()) {
        static const bool installed = [] {
            QAccessible::installFactory(valueLabelFactory);
            return true;
        }();
        (void)installed;
        w->setProperty(kValueLabel, true);
    }
    bindCommon(w, c, accessible.isEmpty() ? spoken(c.text()) : accessible);
    follow(w, c, [w, &c, accessible] {
        const QString before = w->text();
        w->setText(q(c.text()));
        if (accessible.isEmpty()) {
            w->setAccessibleName(spoken(c.text()));
        } else if (before != w->text() && QAccessible::isActive()) {
            QAccessibleValueChangeEvent value(w, w->text());
            QAccessible::updateAccessibility(&value);
            QAccessibleTextUpdateEvent text(w, 0, before, w->text());
            QAccessible::updateAccessibility(&text);
        }
    });
}

void bind(QLineEdit* w, TextControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    w->setReadOnly(c.locked());
    w->setMaxLength(kMaxText);
    auto show = [w, &c] {
        if (w->text() != q(c.text())) {
            QSignalBlocker b(w);
            w->setText(q(c.text()));
            // A text the window sets is read from its start when it is longer than the box;
            // a box being typed into keeps its cursor where the typing is.
            if (!w->hasFocus()) w->setCursorPosition(0);
        }
    };
    follow(w, c, show);
    QObject::connect(w, &QLineEdit::textChanged, w, [w, &c, show](const QString& t) {
        // A locked box is only shown: a text that reaches it all the same (through the
        // accessibility bridge, which writes read-only boxes too) is not taken.
        if (!c.locked()) runAction(w, [&c, t] { c.setText(s(t)); });
        show();
    });
}

void bind(QScrollBar* w, ScrollControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    auto show = [w, &c] {
        QSignalBlocker b(w);
        w->setRange(std::min(c.min(), c.max()), std::max(c.min(), c.max()));
        w->setValue(c.value());
    };
    follow(w, c, show);
    QObject::connect(w, &QScrollBar::valueChanged, w, [w, &c, show](int v) {
        runAction(w, [&c, v] { c.setValue(static_cast<int16_t>(v)); });
        show();
    });
}

namespace {
// The entry a combo box shows: the one selected; else the one with the box's text; else,
// for a box that holds a program's number, the entry that begins with that number.
int entryShown(const ListControl& c) {
    if (c.listIndex() >= 0) return c.listIndex();
    const std::string t = c.text();
    if (t.empty()) return -1;
    for (int i = 0; i < c.count(); ++i)
        if (c.item(i) == t) return i;
    const std::string head = t.substr(0, t.find(' '));
    for (int i = 0; i < c.count(); ++i)
        if (c.item(i).substr(0, c.item(i).find(' ')) == head) return i;
    return -1;
}

// Opens a combo box's list at the entry the box shows, whether or not it is selected.
class OpensAtShown : public QObject {
  public:
    OpensAtShown(QComboBox* w, const ListControl& c) : QObject(w), w_(w), c_(c) {
        w->view()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched == w_->view()) {
            const int row = entryShown(c_);
            if (row >= 0 && row < w_->count()) {
                const QModelIndex at = w_->model()->index(row, w_->modelColumn());
                w_->view()->setCurrentIndex(at);
                w_->view()->scrollTo(at, QAbstractItemView::PositionAtCenter);
            }
        }
        return false;
    }

  private:
    QComboBox* w_;
    const ListControl& c_;
};
}  // namespace

void bind(QComboBox* w, ListControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    new OpensAtShown(w, c);
    w->setEditable(c.isCombo() && !c.listOnly());
    w->setInsertPolicy(QComboBox::NoInsert);
    auto show = [w, &c] {
        QSignalBlocker b(w);
        // Every entry is compared: a list replaced by another of as many entries, alike at
        // both ends (the kits of another SoundFont), still differs in the middle.
        bool same = w->count() == c.count();
        for (int i = 0; same && i < c.count(); ++i)
            same = w->itemText(i) == q(c.item(i));
        if (!same) {
            w->clear();
            for (const auto& it : c.items())
                w->addItem(q(it));
        }
        // Text typed over an entry leaves the box at that entry: selecting none would write
        // the box's text again, which loses the box's own undo.
        const bool typedOver =
            w->isEditable() && c.listIndex() < 0 && w->currentText() == q(c.text());
        // A list of choices only shows the entry its text names, selected or not.
        const int index = w->isEditable() ? c.listIndex() : entryShown(c);
        if (w->currentIndex() != index && !typedOver) w->setCurrentIndex(index);
        if (w->isEditable() && w->currentText() != q(c.text())) w->setEditText(q(c.text()));
    };
    follow(w, c, show);
    QObject::connect(w, QOverload<int>::of(&QComboBox::activated), w, [w, &c, show](int i) {
        runAction(w, [&c, i] {
            // Picking the entry already selected is a click too.
            if (c.listIndex() == i) {
                c.Click();
            } else {
                c.setListIndex(i);
            }
        });
        show();
    });
    if (w->isEditable()) {
        // Typed text is only text: no completion that would show more than the control
        // holds, and leaving the box does not pick the entry the text happens to match
        // (a pick raises Click, which in the line windows sends a program change). The box's
        // text, however it changes (typed, pasted, set through the accessibility bridge, an
        // entry picked), is the control's text.
        w->setCompleter(nullptr);
        w->lineEdit()->setMaxLength(kMaxText);
        QObject::disconnect(w->lineEdit(), &QLineEdit::editingFinished, w, nullptr);
        QObject::connect(w, &QComboBox::editTextChanged, w, [w, &c](const QString& t) {
            // An entry picked shows its text first; the pick itself (activated) selects it
            // in the control, text included.
            const int shown = w->currentIndex();
            if (shown >= 0 && shown != c.listIndex() && w->itemText(shown) == t) return;
            runAction(w, [&c, t] { c.setText(s(t)); });
            if (w->currentText() != q(c.text())) {
                QSignalBlocker b(w);
                w->setEditText(q(c.text()));
            }
        });
    }
}

void bind(QListWidget* w, ListControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    follow(w, c, [w, &c] {
        QSignalBlocker b(w);
        if (w->count() == c.count()) {
            // The same rows: only those that changed are set (a song has up to 32768).
            for (int i = 0; i < c.count(); ++i) {
                QListWidgetItem* item = w->item(i);
                const QString text = q(c.item(i));
                if (item->text() != text) item->setText(text);
            }
        } else {
            w->clear();
            for (const auto& it : c.items())
                w->addItem(q(it));
        }
        w->setCurrentRow(c.listIndex());
    });
    auto select = [w, &c](int row) {
        runAction(w, [&c, row] {
            if (row >= -1 && row < c.count()) c.setListIndex(row);
        });
    };
    QObject::connect(w, &QListWidget::currentRowChanged, w, select);
    // A row selected without moving the current row (as the accessibility bridge selects).
    QObject::connect(w, &QListWidget::itemSelectionChanged, w, [w, &c, select] {
        const auto rows = w->selectionModel()->selectedRows();
        if (rows.size() == 1 && rows.first().row() != c.listIndex()) select(rows.first().row());
    });
}

LampWidget::LampWidget(ShapeControl& c, const QString& accessible, QWidget* parent)
    : QWidget(parent), c_(c) {
    bindCommon(this, c, accessible);
    QPointer<QWidget> guard(this);
    c.refresh.connect([guard, this] {
        if (guard) update();
    });
    setMinimumSize(14, 8);
    // The lamp fills all of itself with one opaque colour, so a lamp that changes repaints
    // only itself and not the window behind it (the lamps change at every step).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LampWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int32_t v = c_.fillColor();
    QColor color(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    if (!c_.enabled()) color = QColor(200, 200, 200);
    p.fillRect(rect(), color);
}

}  // namespace tamborel::ui
