#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/signal.h"

namespace tamborel {

class App;
class KnobControl;
class ScrollControl;

// MIDI learn: a control change of the MIDI input bound to a knob of the desk or to a tempo
// bar turns it as the musician's hand does, so the knob's own messages go out and the edit
// is the same. The controls are named as the session keeps them: a knob by its name
// ("Knob1"), a tempo bar by its window ("Mesa.tempo", "Percusion.tempo", "Bajo1.tempo",
// "Bajo2.tempo").
//
// Threads: the window thread only.
class MidiLearn {
  public:
    struct Binding {
        std::string control;
        int channel = 1;     // 1 to 16
        int controller = 0;  // 0 to 127
        bool operator==(const Binding&) const = default;
    };

    explicit MidiLearn(App& app);

    // Every control that can learn, knobs first.
    std::vector<std::string> controls() const;
    bool isControl(const std::string& control) const;

    // "Aprender control MIDI": the next control change received is bound to `control`.
    void learn(const std::string& control);
    // "Olvidar control MIDI": the control is bound to nothing; one waiting to learn waits
    // no more.
    void forget(const std::string& control);
    // The control waiting for its control change; empty when none.
    const std::string& waiting() const { return waiting_; }
    std::optional<Binding> bindingOf(const std::string& control) const;

    // A control change received (channel 1 to 16): bound to the control waiting, if one
    // is, else it turns the control it is bound to, from its lowest position at 0 to its
    // highest at 127. A controller binds one control, and a control one controller.
    void control(int channel, int controller, int value);

    const std::vector<Binding>& bindings() const { return bindings_; }
    // The bindings of a session; those of controls this program does not have are left out.
    void setBindings(const std::vector<Binding>& bindings);

    // Raised when a binding, or the control waiting, changed.
    Signal<> Changed;

  private:
    KnobControl* knob(const std::string& control) const;
    ScrollControl* tempoBar(const std::string& control) const;
    void bind(Binding b);
    App& app_;
    std::string waiting_;
    std::vector<Binding> bindings_;
};

}  // namespace tamborel
