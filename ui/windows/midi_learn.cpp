#include "ui/windows/midi_learn.h"

#include <algorithm>
#include <cmath>

#include "model/mixer.h"
#include "ui/desk/mesa.h"
#include "ui/knob_control.h"
#include "ui/windows/app.h"

namespace tamborel {

namespace {
// A tempo bar is named by its window: "Mesa.tempo", "Percusion.tempo", ...
std::string tempoName(const WindowState& form) {
    return form.name() + ".tempo";
}
}  // namespace

MidiLearn::MidiLearn(App& app) : app_(app) {}

std::vector<std::string> MidiLearn::controls() const {
    std::vector<std::string> names;
    for (int r = 0; r < Mesa::kRows; ++r)
        for (int c = 0; c < Mesa::kColumns; ++c)
            names.push_back(app_.mesa().knob(r, c).name());
    names.push_back(tempoName(app_.mesa().form));
    for (const LineWindow& line : app_.lineWindows())
        names.push_back(tempoName(line.form));
    return names;
}

bool MidiLearn::isControl(const std::string& control) const {
    return knob(control) || tempoBar(control);
}

KnobControl* MidiLearn::knob(const std::string& control) const {
    for (int r = 0; r < Mesa::kRows; ++r)
        for (int c = 0; c < Mesa::kColumns; ++c)
            if (app_.mesa().knob(r, c).name() == control) return &app_.mesa().knob(r, c);
    return nullptr;
}

ScrollControl* MidiLearn::tempoBar(const std::string& control) const {
    if (control == tempoName(app_.mesa().form)) return &app_.mesa().tempo.HScroll2;
    for (const LineWindow& line : app_.lineWindows())
        if (control == tempoName(line.form)) return &line.tempo.HScroll2;
    return nullptr;
}

void MidiLearn::learn(const std::string& control) {
    if (!isControl(control)) return;
    waiting_ = control;
    Changed();
}

void MidiLearn::forget(const std::string& control) {
    if (waiting_ == control) waiting_.clear();
    std::erase_if(bindings_, [&](const Binding& b) { return b.control == control; });
    Changed();
}

std::optional<MidiLearn::Binding> MidiLearn::bindingOf(const std::string& control) const {
    for (const auto& b : bindings_)
        if (b.control == control) return b;
    return std::nullopt;
}

void MidiLearn::bind(Binding b) {
    std::erase_if(bindings_, [&](const Binding& o) {
        return o.control == b.control || (o.channel == b.channel && o.controller == b.controller);
    });
    bindings_.push_back(std::move(b));
}

void MidiLearn::control(int channel, int controller, int value) {
    if (!waiting_.empty()) {
        bind({waiting_, channel, controller});
        waiting_.clear();
        Changed();
        return;
    }
    for (const auto& b : bindings_) {
        if (b.channel != channel || b.controller != controller) continue;
        const double share = std::clamp(value, 0, 127) / 127.0;
        if (KnobControl* k = knob(b.control)) {
            const double v = std::round(k->lowest() + share * (k->highest() - k->lowest()));
            k->setValue(std::clamp(v, k->lowest(), k->highest()));
        } else if (ScrollControl* s = tempoBar(b.control)) {
            const double v = std::round(s->min() + share * (s->max() - s->min()));
            s->setValue(static_cast<int16_t>(v));
        }
        return;
    }
}

void MidiLearn::setBindings(const std::vector<Binding>& bindings) {
    bindings_.clear();
    waiting_.clear();
    for (const auto& b : bindings)
        if (isControl(b.control)) bind(b);
    Changed();
}

}  // namespace tamborel
