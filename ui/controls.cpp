#include "ui/controls.h"

#include <algorithm>

#include "model/errors.h"

namespace tamborel {

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    changed();
}

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    changed();
}

std::string clipText(const std::string& t) {
    // No UTF-8 text has more UTF-16 code units than bytes.
    if (t.size() <= static_cast<size_t>(kMaxText)) return t;
    int units = 0;
    size_t i = 0;
    while (i < t.size()) {
        const auto lead = static_cast<unsigned char>(t[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int need = length == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
        if (units + need > kMaxText) break;
        units += need;
        i = std::min(t.size(), i + length);
    }
    return t.substr(0, i);
}

void TextControl::setText(const std::string& given) {
    const std::string t = clipText(given);
    if (text_ == t) return;
    text_ = t;
    changed();
    Change();
}

void CheckControl::setValue(int16_t v) {
    if (v != 0 && v != 1) throw err::invalidValue();
    if (value_ == v) return;
    value_ = v;
    changed();
    Click();
}

void ScrollControl::setRange(int16_t min, int16_t max) {
    min_ = min;
    max_ = max;
    changed();
}

void ScrollControl::setValue(int16_t v) {
    int16_t lo = min_ < max_ ? min_ : max_;
    int16_t hi = min_ < max_ ? max_ : min_;
    if (v < lo || v > hi) throw err::invalidValue();
    if (value_ == v) return;
    value_ = v;
    changed();
    Change();
}

const std::string& ListControl::item(int i) const {
    if (i < 0 || i >= count()) throw err::invalidCall();
    return items_[static_cast<size_t>(i)];
}

void ListControl::addItem(const std::string& t) {
    items_.push_back(clipText(t));
    changed();
}

void ListControl::insertItem(int index, const std::string& t) {
    if (index < 0 || index > count()) throw err::invalidCall();
    items_.insert(items_.begin() + index, clipText(t));
    if (listIndex_ >= index) ++listIndex_;
    changed();
}

void ListControl::removeItem(int index) {
    if (index < 0 || index >= count()) throw err::invalidCall();
    items_.erase(items_.begin() + index);
    if (listIndex_ == index)
        listIndex_ = -1;
    else if (listIndex_ > index)
        --listIndex_;
    changed();
}

void ListControl::setItem(int index, const std::string& t) {
    if (index < 0 || index >= count()) throw err::invalidCall();
    items_[static_cast<size_t>(index)] = clipText(t);
    changed();
}

void ListControl::clear() {
    items_.clear();
    listIndex_ = -1;
    changed();
}

void ListControl::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    for (auto& item : items_)
        item = clipText(item);
    listIndex_ = -1;
    changed();
}

void ListControl::setListIndex(int i) {
    if (i < -1 || i >= count()) throw err::invalidValue();
    if (listIndex_ == i) return;
    listIndex_ = i;
    // The box's text follows before anything is shown, so a widget shows the new entry.
    bool textChanged = combo_ && i >= 0 && text_ != items_[static_cast<size_t>(i)];
    if (textChanged) text_ = items_[static_cast<size_t>(i)];
    changed();
    if (textChanged) Change();
    Click();
}

std::string ListControl::text() const {
    if (combo_) return text_;
    return listIndex_ >= 0 ? items_[static_cast<size_t>(listIndex_)] : std::string();
}

void ListControl::setText(const std::string& given) {
    const std::string t = clipText(given);
    if (!combo_) {
        // A list box selects the entry with that text, as the classic list box does.
        for (int i = 0; i < count(); ++i)
            if (items_[static_cast<size_t>(i)] == t) return setListIndex(i);
        return;
    }
    if (text_ == t) return;
    text_ = t;
    // A typed text that matches no entry leaves no entry selected.
    int match = -1;
    for (int i = 0; i < count(); ++i)
        if (items_[static_cast<size_t>(i)] == t) {
            match = i;
            break;
        }
    if (listIndex_ >= 0 && match != listIndex_) listIndex_ = -1;
    changed();
    Change();
}

void showText(ListControl& c, const std::string& t) {
    if (c.listOnly()) {
        for (int i = 0; i < c.count(); ++i)
            if (c.item(i) == t) {
                if (c.listIndex() != i) c.setListIndex(i);
                return;
            }
    }
    c.setText(t);
}

void ButtonControl::setCaption(const std::string& c) {
    if (caption_ == c) return;
    caption_ = c;
    changed();
}

void ShapeControl::setFillColor(int32_t c) {
    if (fillColor_ == c) return;
    fillColor_ = c;
    changed();
}

void WindowState::setCaption(const std::string& c) {
    if (caption_ == c) return;
    caption_ = c;
    changed();
}

void WindowState::setMinimized(bool m) {
    if (minimized_ == m) return;
    minimized_ = m;
    changed();
}

}  // namespace tamborel
