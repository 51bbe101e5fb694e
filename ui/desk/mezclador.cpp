// The mixer: a column of knobs per line and a row per sound setting, as the mixer's table
// lists them; a knob turned sends its row's control changes on its line's channel, as the
// line's window tells it.
#include <exception>
#include <utility>
#include <vector>

#include "engine/comun.h"
#include "model/mixer.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"

namespace tamborel {

std::vector<std::pair<int16_t, int16_t>> Mesa::knobMessages(int row, int16_t value) {
    if (row < 0 || row >= kRows) return {};
    return mixer::messages(mixer::kMixerRows[static_cast<size_t>(row)], value);
}

int16_t Mesa::knobChannel(int column) {
    return this->column(static_cast<size_t>(column)).channel();
}

void Mesa::Knob_Change(int row, int column) {
    const int16_t value = num::toInt16(knob(row, column).value());
    // The channel is read afresh for every message, so a channel box changed meanwhile
    // counts at once.
    for (const auto& [controller, data] : knobMessages(row, value))
        Control(controller, data, knobChannel(column));
}

void Mesa::Envia_mezcla() {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            Knob_Change(r, c);
}

void Mesa::Control(int16_t Status, int16_t Dato, int16_t Channel) {
    // Each operation that fails is skipped and the next one is done; nothing is reported.
    auto attempt = [](auto&& operation) {
        try {
            operation();
        } catch (const std::exception&) {
        }
    };
    Comun& c = app_.comun;
    attempt([&] {
        c.output().setStatus(static_cast<int16_t>(midi::status(midi::kControlChange, Channel)));
    });
    attempt([&] { c.output().setData1(Status); });
    attempt([&] { c.output().setData2(Dato); });
    attempt([&] { c.output().setTime(num::stepLengthExact(tempo.Text2.text())); });
    attempt([&] { c.output().action(action::kSendNow); });
    attempt([&] {
        if (Option1.value() == 1) recorder.control(c.Pista, Status, Dato, Channel);
    });
}

}  // namespace tamborel
