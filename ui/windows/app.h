#pragma once

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/comun.h"
#include "engine/midi_input.h"
#include "engine/midi_output.h"
#include "engine/services.h"
#include "engine/step_clock.h"
#include "platform/sync_sources.h"
#include "ui/controls.h"
#include "ui/line_host.h"
#include "ui/line_window.h"

namespace tamborel {

class Devices;
class MDIForm1;
class Acerca;
class Percusion;
class Bajo1;
class Bajo2;
class Mesa;
class AudioExport;
class MidiExport;
class Sincronizacion;
class MidiEntrada;
class MidiLearn;
class SoundFonts;
class SessionChanges;

// What an application is built from: the outside world it talks to.
struct AppServices {
    Dialogs& dialogs;
    Random& random;
    FileOpener& opener;
    // Makes the MIDI output control when it, or the device window, is first needed.
    std::function<std::unique_ptr<MIDIOutput>()> makeOutput;
    // The program's folder: where patches.ini and faq.txt are looked for.
    std::string programDir = ".";
    // A folder of installed data files, looked in after the program's folder.
    std::string dataDir;
    // Where recordings are written; empty: the program's folder.
    std::string recordDir = std::string();
    std::string recordingFolder() const { return recordDir.empty() ? programDir : recordDir; }
    // Makes the Link session at the tempo given, and the JACK transport, when the
    // "Sincronizacion" window first needs them; without them that window's Link and JACK
    // boxes say they are not available.
    std::function<std::unique_ptr<SharedSession>(double bpm)> makeLink = nullptr;
    std::function<std::unique_ptr<Transport>()> makeTransport = nullptr;
    // Makes the MIDI input, right after the output; without it the program listens to
    // nothing.
    std::function<std::unique_ptr<MidiInput>()> makeInput = nullptr;
    // Whether the program lists name the presets of the built-in synthesizer's SoundFont
    // while it is the device (the program; elsewhere they keep the patch list's names).
    bool soundFontLists = false;
    // The program that shows the file dialogs in a process of its own (this program,
    // started again); empty: they open in this process.
    std::string dialogProgram = std::string();
};

// A window that plays: its mode, its Inicio, and what its Inicio, Fin, undo and redo do.
struct Player {
    WindowState& form;
    PlayMode mode;
    const ButtonControl& Inicio;
    std::function<void()> start, stop, undo, redo;
};

// One run of the program: the shared state, the MIDI output, the step clock and every
// window's logic. Tests build a fresh one each; nothing here is global.
//
// Threads: every member is for the window thread only (the thread that runs the program's
// logic and made the instance).
class App {
  public:
    explicit App(AppServices services);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    AppServices services;
    Comun comun;
    Messages messages;
    StepClock clock;

    Dialogs& dialogs() { return services.dialogs; }
    // What the line windows are given of this run.
    LineHost lineHost() { return {comun, clock, messages, services.random}; }
    // The time now on the application's monotonic clock, in milliseconds (tap tempo).
    double nowMs() const;
    // Stands in for the system's monotonic clock when set (tests move it by hand).
    std::function<double()> clockMs;
    Random& random() { return services.random; }

    // The MIDI output through which all sound leaves, and the device window that lists its
    // ports and chooses the device it opens. Both are made together on first use of either
    // (the output first; the window then lists its devices).
    MIDIOutput& output();
    bool hasOutput() const { return output_ != nullptr; }
    // The MIDI input the device window chooses, made with the output.
    MidiInput& input();
    Devices& devices();
    bool hasDevices() const { return devices_ != nullptr; }
    Signal<> devicesCreated;

    MDIForm1& mdi() { return *mdi_; }
    Acerca& acerca() { return *acerca_; }
    // A line window by its class (each line has a class of its own).
    template <class Window>
    Window& line() const {
        for (const LineWindow& l : lines_)
            if (Window* const* w = std::any_cast<Window*>(&l.window)) return **w;
        throw std::logic_error("no line window of that class");
    }
    Percusion& percusion() { return line<Percusion>(); }
    Bajo1& bajo1() { return line<Bajo1>(); }
    Bajo2& bajo2() { return line<Bajo2>(); }
    Mesa& mesa() { return *mesa_; }
    // Exporting the song or a line's loop as audio.
    AudioExport& audioExport() { return *audioExport_; }
    // Exporting the song as a MIDI file without playing it.
    MidiExport& midiExport() { return *midiExport_; }

    // The line windows, percussion, bass and chords: every line is registered there once.
    const LineWindows& lineWindows() const { return lines_; }
    // The windows that play; the desk first, as its Fin also closes a recording in progress.
    const std::vector<Player>& players() const { return players_; }

    // The window that last raised Activate (null before any has); the edit menu acts on it.
    WindowState* activeWindow() const { return active_; }
    Sincronizacion& sincronizacion() { return *sync_; }
    // The knobs and tempo bars turned by control changes of the MIDI input.
    MidiLearn& midiLearn() { return *learn_; }
    // What the messages of the MIDI input do.
    MidiEntrada& midiEntrada() { return *entrada_; }
    // The built-in synthesizer's SoundFont and the program lists that go with it.
    SoundFonts& soundFonts() { return *soundFonts_; }
    // Whether the windows hold work not saved in a session, and its recovery file.
    SessionChanges& sessionChanges() { return *changes_; }

    // Ends the program at once (set by the program; tests record the call).
    std::function<void()> quit;
    // Raised when the musician has confirmed leaving, before the output is closed and the
    // program ends: windows finish what must not be lost (an open recording).
    Signal<> leaving;

  private:
    void follow(WindowState& form);
    WindowState* active_ = nullptr;
    LineWindows lines_;
    std::vector<Player> players_;
    // The output outlives the device window, which refers to it.
    std::unique_ptr<MIDIOutput> output_;
    // Made after the output and gone before it: its JACK port is the output's client's.
    std::unique_ptr<MidiInput> input_;
    std::unique_ptr<MidiEntrada> entrada_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<MDIForm1> mdi_;
    std::unique_ptr<Acerca> acerca_;
    // The line windows of the table.
    std::vector<std::shared_ptr<void>> lineOwners_;
    std::unique_ptr<Mesa> mesa_;
    std::unique_ptr<AudioExport> audioExport_;
    std::unique_ptr<MidiExport> midiExport_;
    std::unique_ptr<Sincronizacion> sync_;
    std::unique_ptr<MidiLearn> learn_;
    std::unique_ptr<SoundFonts> soundFonts_;
    std::unique_ptr<SessionChanges> changes_;
};

}  // namespace tamborel
