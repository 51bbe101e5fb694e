#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/signal.h"
#include "model/text_limits.h"

// The values of a window's controls, kept apart from the widgets that show them.
//
// Every control raises its change (or click) event when its value really changes, whether
// the musician changed it on screen or a procedure set it; setting the value it already
// holds raises nothing. Write-through editing of the pattern banks relies on this.
// A widget bound to a control listens to `refresh` to show the new value, and writes the
// musician's changes through the same setters, so both paths raise the same events.
namespace tamborel {

// The text cut to kMaxText characters (never inside a character).
std::string clipText(const std::string& t);

// What every control has: a name (the widget's objectName), enabled and visible states.
class Control {
  public:
    explicit Control(std::string name = {}) : name_(std::move(name)) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool visible() const { return visible_; }
    void setVisible(bool v);

    // Raised whenever anything the widget shows changes (value, caption, state, items).
    Signal<> refresh;

  protected:
    void changed() { refresh(); }

  private:
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
};

// A text box or a label: one text. Change is raised when the text changes.
class TextControl : public Control {
  public:
    using Control::Control;
    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    bool locked() const { return locked_; }
    void setLocked(bool l) { locked_ = l; }
    Signal<> Change;
    // Focus events, raised by the widget (or a test standing for the musician).
    Signal<> GotFocus;
    Signal<> LostFocus;

  private:
    std::string text_;
    bool locked_ = false;
};

// A check box: 0 or 1. Click is raised when the value changes.
class CheckControl : public Control {
  public:
    using Control::Control;
    int16_t value() const { return value_; }
    void setValue(int16_t v);
    Signal<> Click;

  private:
    int16_t value_ = 0;
};

// A scroll bar with a range. Change is raised when the value changes; a value outside
// the range is refused with the invalid-value error.
class ScrollControl : public Control {
  public:
    using Control::Control;
    int16_t min() const { return min_; }
    int16_t max() const { return max_; }
    int16_t value() const { return value_; }
    void setRange(int16_t min, int16_t max);
    void setValue(int16_t v);
    Signal<> Change;

  private:
    int16_t min_ = 0;
    int16_t max_ = 32767;
    int16_t value_ = 0;
};

// A list box or a combo box: items, a selected index (-1 for none) and, for an editable
// combo box, its own text. Selecting an entry raises Click and, for a combo box, puts the
// entry's text into the box (raising Change when that text changes).
class ListControl : public Control {
  public:
    explicit ListControl(std::string name = {}, bool combo = false)
        : Control(std::move(name)), combo_(combo) {}
    bool isCombo() const { return combo_; }
    void setCombo(bool c) { combo_ = c; }
    // A combo box whose text can only be one of its items (a drop-down list).
    bool listOnly() const { return listOnly_; }
    void setListOnly(bool l) { listOnly_ = l; }

    const std::vector<std::string>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    const std::string& item(int i) const;  // throws the invalid-call error when out of range
    void addItem(const std::string& t);
    void insertItem(int index, const std::string& t);
    void removeItem(int index);
    void setItem(int index, const std::string& t);
    void clear();
    // Replaces every entry at once, with no entry selected (one refresh for the whole list).
    void setItems(std::vector<std::string> items);

    int listIndex() const { return listIndex_; }
    // Selects an entry (-1 for none); an index outside the list is an invalid value.
    void setListIndex(int i);

    // The box's text: for a combo box its edit text; for a list box the selected entry.
    std::string text() const;
    void setText(const std::string& t);

    Signal<> Click;
    Signal<> Change;
    Signal<> GotFocus;
    Signal<> LostFocus;

  private:
    bool combo_ = false;
    bool listOnly_ = false;
    std::vector<std::string> items_;
    int listIndex_ = -1;
    std::string text_;
};

// Puts a text into a combo box as the musician would: a box that only takes its entries
// picks the entry of that text; an editable box, or a text no entry has, is typed in.
void showText(ListControl& box, const std::string& text);

// A command button. click() is what a press of the button does.
class ButtonControl : public Control {
  public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    void click() { Click(); }
    Signal<> Click;

  private:
    std::string caption_;
};

// A filled shape (the step lamps). Colours as the classic RGB value: 255 is red, 0 black.
class ShapeControl : public Control {
  public:
    using Control::Control;
    static constexpr int32_t kRed = 255;
    static constexpr int32_t kBlack = 0;
    int32_t fillColor() const { return fillColor_; }
    void setFillColor(int32_t c);

  private:
    int32_t fillColor_ = kBlack;
};

// A window's own state: name, caption, whether it is shown, and its Activate event.
class WindowState : public Control {
  public:
    using Control::Control;
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& c);
    bool loaded() const { return loaded_; }
    void setLoaded(bool l) { loaded_ = l; }
    bool minimized() const { return minimized_; }
    void setMinimized(bool m);
    Signal<> Activate;

  private:
    std::string caption_;
    bool loaded_ = false;
    bool minimized_ = false;
};

// Names the elements of a control array "Name(0)", "Name(1)", ...
template <class T, size_t N>
void nameArray(std::array<T, N>& arr, const std::string& base) {
    for (size_t i = 0; i < N; ++i)
        arr[i].setName(base + "(" + std::to_string(i) + ")");
}

}  // namespace tamborel
