#include "ui/windows/midi_learn.h"

#include <algorithm>
#include <cmath>

#include "model/mixer.h"
#include "ui/desk/mesa.h"
#include "ui/knob_control.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"

namespace tamborel {

namespace {
constexpr const char* kTempoBars[] = {"Mesa.tempo", "Percusion.tempo", "Bajo1.tempo",
                                      "Bajo2.tempo"};
}

MidiLearn::MidiLearn(App& app) : app_(app) {}

std::vector<std::string> MidiLearn::controls() const {
    std::vector<std::string> names;
    for (int r = 0; r < Mesa::kRows; ++r)
        for (int c = 0; c < Mesa::kColumns; ++c)
            names.push_back(app_.mesa().knob(r, c).name());
    for (const char* t : kTempoBars)
        names.push_back(t);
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
    if (control == kTempoBars[0]) return &app_.mesa().tempo.HScroll2;
    if (control == kTempoBars[1]) return &app_.percusion().tempo.HScroll2;
    if (control == kTempoBars[2]) return &app_.bajo1().tempo.HScroll2;
    if (control == kTempoBars[3]) return &app_.bajo2().tempo.HScroll2;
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
