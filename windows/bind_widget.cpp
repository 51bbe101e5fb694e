/*
 * Ties the program's controls to Qt widgets. Each bind overload copies the control's state into
 * the widget, then follow repeats that copy whenever the control raises refresh. In the other
 * direction, what the musician does reaches the control through runAction, which turns an
 * exception into a message box; a label only shows. Handlers keep a reference to the control, so
 * the control must live as long as its widget can send signals. LampWidget is the exception: it
 * reads its colour when painted.
 */
#include "windows/bind_widget.h"

#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <exception>

#include "core/services.h"

namespace tamborel::ui {

void runAction(QWidget* w, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        QMessageBox::warning(w ? w->window() : nullptr, q(kProgramTitle), q(e.what()));
    }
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
// The control usually outlives its widget, so the handler checks that the widget is still
// there.
void follow(QWidget* w, const Control& c, const std::function<void()>& show) {
    show();
    QPointer<QWidget> guard(w);
    // connect changes the signal, hence the cast. The guard is tested before the raw pointer w is
    // used, since this handler stays connected after the widget is gone.
    const_cast<Control&>(c).refresh.connect([guard, w, &c, show] {
        if (!guard) return;
        w->setEnabled(c.enabled());
        // A widget without a parent is a window of its own, and a refresh must not open or hide
        // it.
        if (!w->isWindow()) w->setVisible(c.visible());
        show();
    });
}
}  // namespace

void bind(QPushButton* w, ButtonControl& c, const QString& accessible) {
    bindCommon(w, c, accessible.isEmpty() ? spoken(c.caption()) : accessible);
    follow(w, c, [w, &c, accessible] {
        w->setText(q(c.caption()));
        // Without a given name the spoken one follows the caption as it changes.
        if (accessible.isEmpty()) w->setAccessibleName(spoken(c.caption()));
    });
    QObject::connect(w, &QPushButton::clicked, w, [w, &c] { runAction(w, [&c] { c.click(); }); });
}

void bind(QCheckBox* w, CheckControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    follow(w, c, [w, &c] {
        QSignalBlocker b(w);
        // Just the value 1 shows as checked. The handler below listens to clicked, which
        // setChecked does not raise, so only the musician's clicks are written back.
        w->setChecked(c.value() == 1);
    });
    QObject::connect(w, &QCheckBox::clicked, w,
                     [w, &c](bool on) { runAction(w, [&c, on] { c.setValue(on ? 1 : 0); }); });
}

void bind(QLabel* w, TextControl& c, const QString& accessible) {
    bindCommon(w, c, accessible.isEmpty() ? spoken(c.text()) : accessible);
    follow(w, c, [w, &c, accessible] {
        w->setText(q(c.text()));
        if (accessible.isEmpty()) w->setAccessibleName(spoken(c.text()));
    });
}

void bind(QLineEdit* w, TextControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    w->setReadOnly(c.locked());
    follow(w, c, [w, &c] {
        // setText moves the cursor to the end, so equal text is left alone: a refresh caused by
        // typing in the middle of a word keeps the cursor there.
        if (w->text() != q(c.text())) {
            QSignalBlocker b(w);
            w->setText(q(c.text()));
        }
    });
    QObject::connect(w, &QLineEdit::textEdited, w,
                     [w, &c](const QString& t) { runAction(w, [&c, t] { c.setText(s(t)); }); });
}

void bind(QScrollBar* w, ScrollControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    follow(w, c, [w, &c] {
        QSignalBlocker b(w);
        // A control may run backwards: min 127 and max 0 give the range 0 to 127. The range goes
        // before the value because the bar clamps a value to the range it has; 120 would become 99
        // in an old range of 0 to 99.
        w->setRange(std::min(c.min(), c.max()), std::max(c.min(), c.max()));
        w->setValue(c.value());
    });
    // valueChanged also fires when code moves the bar; the blocker above keeps a refresh from
    // coming back here as a change.
    QObject::connect(w, &QScrollBar::valueChanged, w, [w, &c](int v) {
        runAction(w, [&c, v] { c.setValue(static_cast<int16_t>(v)); });
    });
}

void bind(QComboBox* w, ListControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    w->setEditable(c.isCombo() && !c.listOnly());
    w->setInsertPolicy(QComboBox::NoInsert);
    follow(w, c, [w, &c] {
        QSignalBlocker b(w);
        if (w->count() != c.count() ||
            (c.count() > 0 && (w->itemText(0) != q(c.items().front()) ||
                               w->itemText(c.count() - 1) != q(c.items().back())))) {
            w->clear();
            for (const auto& it : c.items())
                w->addItem(q(it));
        }
        w->setCurrentIndex(c.listIndex());
        // Setting the index of an editable box also writes that entry's text into it, so the
        // control's own text has to go in last.
        if (w->isEditable() && w->currentText() != q(c.text())) w->setEditText(q(c.text()));
    });
    // activated comes only from the musician, and also when the current entry is picked again.
    QObject::connect(w, QOverload<int>::of(&QComboBox::activated), w, [w, &c](int i) {
        runAction(w, [&c, i] {
            // Picking the entry already selected is a click too.
            if (c.listIndex() == i) {
                c.Click();
            } else {
                c.setListIndex(i);
            }
        });
    });
    if (w->isEditable()) {
        // Typed text is only text: no completion that would show more than the control
        // holds, and leaving the box does not pick the entry the text happens to match
        // (a pick raises Click, which in the line windows sends a program change).
        w->setCompleter(nullptr);
        // This needs the line edit that setEditable created above.
        QObject::disconnect(w->lineEdit(), &QLineEdit::editingFinished, w, nullptr);
        QObject::connect(w->lineEdit(), &QLineEdit::textEdited, w,
                         [w, &c](const QString& t) { runAction(w, [&c, t] { c.setText(s(t)); }); });
    }
}

void bind(QListWidget* w, ListControl& c, const QString& accessible) {
    bindCommon(w, c, accessible);
    follow(w, c, [w, &c] {
        QSignalBlocker b(w);
        // Equal counts come first, so that item(i) exists for every index compared. An unchanged
        // list is not rebuilt.
        bool same = w->count() == c.count();
        for (int i = 0; same && i < c.count(); ++i)
            same = w->item(i)->text() == q(c.item(i));
        if (!same) {
            w->clear();
            for (const auto& it : c.items())
                w->addItem(q(it));
        }
        w->setCurrentRow(c.listIndex());
    });
    QObject::connect(w, &QListWidget::currentRowChanged, w, [w, &c](int row) {
        runAction(w, [&c, row] {
            // Row -1 means that no row is current and is passed on; a row the control does not
            // have is ignored.
            if (row >= -1 && row < c.count()) c.setListIndex(row);
        });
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
}

void LampWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    int32_t v = c_.fillColor();
    // Red is in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. The top byte is not
    // used.
    QColor color(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    p.fillRect(rect(), color);
}

}  // namespace tamborel::ui
