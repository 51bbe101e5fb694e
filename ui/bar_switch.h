#pragma once

#include <cstdint>
#include <string>

#include "model/line_model.h"
#include "model/numbers.h"
#include "ui/controls.h"

namespace tamborel {

// "Cambiar al final del compas" of a line window: while it is set, a pattern button pressed
// while the line plays leaves the pattern playing to the end of its bar, and the pattern
// chosen comes in at the line's next step 0. Unset, a pattern button acts at once.
class BarSwitch {
  public:
    CheckControl CambiarFinal{"CambiarFinal"};
    // Raised when a pattern starts or stops waiting.
    Signal<> Change;

    // The pattern button Index (0 to 15) pressed: true when it is to wait, the box set and
    // the line playing. Pressing the pattern that plays takes back the one waiting.
    bool waits(int16_t index, bool playing, int current) {
        if (CambiarFinal.value() == 0 || !playing) return false;
        set(index + 1 == current ? int16_t(-1) : index);
        return true;
    }
    // At the step about to play (the line's counter: 0, or 16 once a bar is complete, before
    // step 0 again): the button index whose pattern comes in now, -1 for none.
    int16_t due(int step) {
        if ((step != 0 && step < 16) || waiting_ < 0) return -1;
        const int16_t index = waiting_;
        set(-1);
        return index;
    }
    // Plays the line's clock step with the pattern waiting handed to the line, so that a wrap
    // within the clock step (a triplet line's, falling on its second step) brings it in right
    // there; `show(index)` then shows the pattern the line moved to.
    template <class Play, class Show>
    void across(LineModel& line, Play&& play, Show&& show) {
        const int16_t before = line.pattern;
        line.atWrap = static_cast<int16_t>(waiting_ + 1);
        auto shown = [&] {
            line.atWrap = 0;
            if (line.pattern != before) show(static_cast<int16_t>(line.pattern - 1));
        };
        try {
            play();
        } catch (...) {
            shown();
            throw;
        }
        shown();
    }
    // A pattern made current otherwise (the song, a session, undo) ends the wait.
    void clear() { set(-1); }
    int16_t waiting() const { return waiting_; }
    // What the pattern label shows: "3 > 5" while pattern 5 waits, the label's text else.
    std::string shown(const std::string& patron) const {
        if (waiting_ < 0) return patron;
        return patron + " > " + num::format(waiting_ + 1);
    }

  private:
    void set(int16_t index) {
        if (index == waiting_) return;
        waiting_ = index;
        Change();
    }
    int16_t waiting_ = -1;
};

}  // namespace tamborel
