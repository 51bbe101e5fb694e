#pragma once

#include <exception>
#include <optional>
#include <string>

#include "model/musical_time.h"
#include "model/numbers.h"
#include "ui/controls.h"

namespace tamborel {

// The three tempo controls every playing window has: the bar (1 to 250, quarter notes per
// minute), the tempo shown, and a fifth of the step length in milliseconds. A change of the
// bar writes Text3; a change of Text3 writes Text2. A window may add its own handlers.
//
// Whatever writes Text3, it holds a tempo the bar gives: a whole number from 1 to 250,
// which moves the bar there. Anything else (a fraction, a tempo out of range, no number) is
// refused: Text3 goes back to the bar's tempo and Refused is raised with the text given.
struct TempoControls {
    ScrollControl HScroll2{"HScroll2"};
    TextControl Text3{"Text3"};
    TextControl Text2{"Text2"};
    Signal<std::string> Refused;

    // The message a window shows for a refused text, naming the window.
    static std::string refusal(const std::string& window, const std::string& given) {
        return window + ", casilla del tempo: \"" + given +
               "\" no es un tempo; el tempo es un numero entero de " + num::format(Tempo::kLowest) +
               " a " + num::format(Tempo::kHighest);
    }

    TempoControls() {
        HScroll2.setRange(Tempo::kLowest, Tempo::kHighest);
        HScroll2.setValue(Tempo::kDefault);
        Text3.setText("120");
        Text3.setLocked(true);
        Text2.setText("25");
        Text2.setLocked(true);
        Text2.setVisible(false);
        HScroll2.Change.connect([this] { Text3.setText(num::format(HScroll2.value())); });
        Text3.Change.connect([this] {
            std::optional<Tempo> t;
            try {
                t = Tempo::exactly(num::value(Text3.text()));
            } catch (const std::exception&) {
            }
            if (!t) {
                const std::string given = Text3.text();
                Text3.setText(num::format(HScroll2.value()));
                Refused(given);
                return;
            }
            if (t->bpm() != HScroll2.value()) HScroll2.setValue(static_cast<int16_t>(t->bpm()));
            Text2.setText(num::fifthOfStep(Text3.text()));
        });
    }
    // The notes' length in whole milliseconds, read afresh from Text2.
    int32_t stepLength() const { return num::stepLength(Text2.text()); }
    // The tempo the window plays at, as its bar gives it.
    Tempo tempo() const { return Tempo(HScroll2.value()); }
};

}  // namespace tamborel
