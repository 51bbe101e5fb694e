#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/controls.h"
#include "ui/pattern_length.h"
#include "ui/swing.h"

// Binds Qt widgets to the controls of the windows' logic. The widget shows the control's
// value and state and follows it on every refresh; what the musician does on the widget is
// written through the control's setters, so it raises the same events a procedure would.
// Each widget takes the control's name as objectName and a name a person hears as
// accessible name (its caption, or the description given).
namespace tamborel::ui {

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string s(const QString& q) {
    return q.toStdString();
}

// Runs a handler for a musician's action; an error it raises is shown in a message box
// by the application's error report (the handlers of the classic controls had no trap of
// their own, so an error reached the musician as a message). The child window that holds
// w becomes the active one first, unless told otherwise (a focus that leaves a window, a
// mouse passing over it).
void runAction(QWidget* w, const std::function<void()>& action, bool activates = true);

void bindCommon(QWidget* w, const Control& c, const QString& accessible);

// A button: its caption, enabled state; a press clicks the control. Its accessible name is
// its caption, unless a description is given (for buttons whose captions are alike).
void bind(QPushButton* w, ButtonControl& c, const QString& accessible = {});
// A check box: its value; a click by the musician sets the value.
void bind(QCheckBox* w, CheckControl& c, const QString& accessible);
// A label showing a text control.
void bind(QLabel* w, TextControl& c, const QString& accessible = {});
// A text box: its text; typing sets the text.
void bind(QLineEdit* w, TextControl& c, const QString& accessible);
// A scroll bar: its range and value; moving it sets the value.
void bind(QScrollBar* w, ScrollControl& c, const QString& accessible);
// A combo box: items, selection and, when editable, its text; picking an entry selects it,
// typing sets the text.
void bind(QComboBox* w, ListControl& c, const QString& accessible);
// A list box: items and selection; a click selects.
void bind(QListWidget* w, ListControl& c, const QString& accessible);

// The fonts of the line windows: Arial (or the desktop's sans serif where it is missing) at
// a size, bold unless told otherwise, and the small serif of the step columns' names.
QFont lineFont(double points, bool bold = true);
QFont stepNameFont();
// The row of a window's swing: its label, a bar from 0 to 75 %, the percentage and the box
// that moves the swing onto the eighths (at its end, or under it where the window has no
// width to spare).
QBoxLayout* swingRow(SwingControls& s, QWidget* parent, bool boxBelow = false);
// The row of the pattern's length: "Pasos:", its list of 1 to 16 and the "Tresillo" box (under
// them where the window has no width to spare).
QBoxLayout* lengthRow(LengthControls& l, QWidget* parent, bool boxBelow = false);

// A row label of the line windows that passes the mouse on as the row gestures take it: the
// code of the button pressed, the sum of the buttons held while the mouse moves over it,
// and a double click with the left button (the second press of another button is a press).
// A gesture with no handler set is left to the label as Qt has it.
class GestureLabel : public QLabel {
  public:
    explicit GestureLabel(QWidget* parent = nullptr);
    std::function<void(int16_t)> mouseDown;
    std::function<void(int16_t)> mouseMove;
    std::function<void()> dblClick;

    // Button codes: left 1, right 2, middle 4, added up when several are held.
    static int16_t code(Qt::MouseButtons buttons);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// A step lamp: a small filled rectangle that shows a shape control's fill colour.
class LampWidget : public QWidget {
  public:
    LampWidget(ShapeControl& c, const QString& accessible, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 10}; }

  protected:
    // A lamp past the pattern's length (its control disabled) is drawn dim.
    void paintEvent(QPaintEvent*) override;

  private:
    ShapeControl& c_;
};

}  // namespace tamborel::ui
