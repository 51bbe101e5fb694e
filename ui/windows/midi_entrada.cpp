#include "ui/windows/midi_entrada.h"

#include "ui/windows/app.h"
#include "ui/windows/midi_learn.h"

namespace tamborel {

MidiEntrada::MidiEntrada(App& app) : app_(app) {
    CanalPatrones.setListOnly(true);
    std::vector<std::string> entries{"Ninguno"};
    for (int c = 1; c <= 16; ++c)
        entries.push_back(std::to_string(c));
    CanalPatrones.setItems(std::move(entries));
    CanalPatrones.setListIndex(0);
}

void MidiEntrada::received(const IncomingMidi& m) {
    // What a message does goes through the controls as the musician's hand would; what they
    // refuse is told as it is then.
    try {
        take(m);
    } catch (const std::exception& e) {
        app_.messages.show(e.what(), Icon::Exclamation);
    }
}

void MidiEntrada::take(const IncomingMidi& m) {
    if (m.controlChange()) app_.midiLearn().control(m.channel() + 1, m.bytes[1], m.bytes[2]);
    if (m.programChange() && m.channel() + 1 == canalPatrones() && m.bytes[1] < 16)
        pattern(m.bytes[1]);
    const int kind = m.status() & 0xF0;
    if (kind == 0x80 || kind == 0x90) echo(m);
    if (!m.noteOn()) return;
    // Every line whose channel it is takes it, each its own way.
    for (const LineWindow& line : app_.lineWindows())
        if (m.channel() + 1 == line.noteChannel()) line.takeNote(m.bytes[1], m.bytes[2], m.ns);
}

void MidiEntrada::pattern(int index) {
    // As the pattern button pressed: with "Cambiar al final del compas" set and the line
    // playing, at the end of its bar.
    const WindowState* active = app_.activeWindow();
    const auto i = static_cast<int16_t>(index);
    for (const LineWindow& line : app_.lineWindows())
        if (active == &line.form) line.press(i);
}

void MidiEntrada::echo(const IncomingMidi& m) {
    // At once, to the device open or, with none open, to the one opened last. Before any
    // device was ever opened, the first note opens the chosen one, so that a keyboard is
    // heard before the first start; a start opens it anew.
    MIDIOutput& out = app_.output();
    if (!out.openState() && !opened_) {
        opened_ = true;
        app_.comun.Abrir_salida();
    }
    out.setStatus(m.bytes[0]);
    out.setData1(m.bytes[1]);
    out.setData2(m.bytes[2]);
    out.setTime(0);
    out.action(action::kSendNow);
}

}  // namespace tamborel
