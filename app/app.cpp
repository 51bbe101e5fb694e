#include "ui/windows/app.h"

#include <chrono>

#include "app/audio_export.h"
#include "app/midi_export.h"
#include "app/song_lines.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/acerca.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_entrada.h"
#include "ui/windows/midi_learn.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/soundfonts.h"

namespace tamborel {

App::App(AppServices s)
    : services(std::move(s)),
      comun([this]() -> MIDIOutput& { return output(); }),
      messages(services.dialogs),
      clock(comun, messages) {
    acerca_ = std::make_unique<Acerca>(*this);
    // The lines, in the windows' order: each window with its model, its menu entry, its
    // place in the frame and its loop's export.
    auto made = [this](auto window) -> auto& {
        lineOwners_.push_back(window);
        return *window;
    };
    auto loop = [this](ExportSource s) { return [this, s] { audioExport_->exportLine(s); }; };
    lines_.push_back(lineWindow(
        made(std::make_shared<Percusion>(lineHost())), PlayMode::Percussion, comun.drums,
        {"Linea_de_percusiones", "&Linea de Percusiones", true, loop(ExportSource::Percussion)},
        true));
    lines_.push_back(
        lineWindow(made(std::make_shared<Bajo1>(lineHost())), PlayMode::Bass, comun.bass,
                   {"Linea_de_bajos_1", "Linea de Bajos &1", false, loop(ExportSource::Bass)}));
    lines_.push_back(
        lineWindow(made(std::make_shared<Bajo2>(lineHost())), PlayMode::Chords, comun.chords,
                   {"Linea_De_bajos_2", "Linea de &Acordes", false, loop(ExportSource::Chords)}));
    comun.songLines = songLines(comun);
    // Each line's part of a session file is its entry in sessionLines() (io/session_lines.h).

    // The frame's menus list the lines' windows.
    mdi_ = std::make_unique<MDIForm1>(*this);
    mesa_ = std::make_unique<Mesa>(DeskHost{comun, messages, services.dialogs, lines_, leaving,
                                            [this] { return services.recordingFolder(); }, clock,
                                            [this] { return nowMs(); }});
    audioExport_ = std::make_unique<AudioExport>(*this);
    mesa_->ExportarAudio.Click.connect([this] { audioExport_->exportSong(); });
    // A recording on disk is confirmed in the frame's status line.
    mesa_->Grabada.connect(
        [this](const std::string& path) { mdi_->Estado("Grabacion guardada en " + path); });
    midiExport_ = std::make_unique<MidiExport>(*this);
    mdi_->Exportar_MIDI.Click.connect([this] { midiExport_->exportSong(); });
    sync_ = std::make_unique<Sincronizacion>(*this);
    learn_ = std::make_unique<MidiLearn>(*this);
    entrada_ = std::make_unique<MidiEntrada>(*this);
    soundFonts_ = std::make_unique<SoundFonts>(*this);
    changes_ = std::make_unique<SessionChanges>(*this);
    Mesa& m = *mesa_;
    players_.push_back(Player{m.form, PlayMode::Song, m.Inicio, [&m] { m.Inicio_Click(); },
                              [&m] { m.Fin_Click(); }, [&m] { m.edits.undo(); },
                              [&m] { m.edits.redo(); }});
    for (const LineWindow& line : lines_)
        players_.push_back(
            Player{line.form, line.mode, line.Inicio, line.start, line.stop, line.undo, line.redo});
    for (const LineWindow& line : lines_)
        follow(line.form);
    follow(m.form);
}

void App::follow(WindowState& form) {
    form.Activate.connect([this, &form] { active_ = &form; });
}

App::~App() {
    // First: it lets go of the output before the windows go.
    sync_.reset();
}

double App::nowMs() const {
    if (clockMs) return clockMs();
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

MidiInput& App::input() {
    if (!input_) devices();
    return *input_;
}

MIDIOutput& App::output() {
    if (!output_) devices();
    return *output_;
}

Devices& App::devices() {
    if (!devices_) {
        output_ = services.makeOutput();
        if (!soundFonts_->chosen().empty()) output_->setSoundFont(soundFonts_->chosen());
        output_->Tick.connect([this] { clock.MIDIOutput1_Tick(); });
        // A device lost stops what played; the windows say so before the loss is told.
        output_->Lost.connect([this] { mdi().Salida_detenida(); });
        output_->Error.connect(
            [this](int16_t code, const std::string& text) { clock.MIDIOutput1_Error(code, text); });
        if (services.makeInput) input_ = services.makeInput();
        if (!input_) input_ = std::make_unique<NoMidiInput>();
        input_->Received.connect([this](const IncomingMidi& m) { entrada_->received(m); });
        input_->Lost.connect(
            [this](const std::string& text) { messages.show(text, Icon::Exclamation); });
        devices_ = std::make_unique<Devices>(*this, *output_);
        follow(devices_->form);
        devices_->Load();
        // The program lists follow the device: the SoundFont's names for the synthesizer.
        devices_->Combo2.refresh.connect([this] { soundFonts_->showPrograms(); });
        soundFonts_->showPrograms();
        devicesCreated();
    }
    return *devices_;
}

}  // namespace tamborel
