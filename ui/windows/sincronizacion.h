#pragma once

#include <memory>
#include <string>

#include "engine/clock_follower.h"
#include "model/sync_settings.h"
#include "platform/sync_sources.h"
#include "ui/controls.h"

namespace tamborel {

class App;

// The window "Sincronizacion": playing in time with other programs and machines. A shared
// Link session (tempo both ways, steps on the session's beats, start and stop with its
// members), MIDI beat clock on the output device, the MIDI beat clock of another machine at
// the program's MIDI input (followed: its Start, Stop and Continue start and stop the
// program, its clocks place the steps), and the transport of a JACK server (followed, or
// served as its timebase master). One source of time places the steps at once; the window
// says which.
//
// Threads: every member is for the window thread only; what the Link session and the JACK
// transport tell comes to it as events on that thread.
class Sincronizacion {
  public:
    static constexpr const char* kCaption = "Sincronizacion";
    static constexpr const char* kLink = "Link";
    static constexpr const char* kInicioFin = "Sincronizar inicio/fin";
    static constexpr const char* kReloj = "Enviar reloj MIDI";
    static constexpr const char* kSeguirReloj = "Seguir reloj MIDI";
    static constexpr const char* kRelojPerdido =
        "Se dejo de recibir el reloj MIDI: el programa se detuvo";
    static constexpr const char* kSeguir = "Seguir el transporte JACK";
    static constexpr const char* kMaestro = "Ser maestro del transporte JACK";
    explicit Sincronizacion(App& app);
    ~Sincronizacion();

    WindowState form{"Sincronizacion"};
    CheckControl Link{"Link"};
    TextControl Companeros{"Companeros"};
    CheckControl Inicio_fin{"Inicio_fin"};
    CheckControl Reloj_midi{"Reloj_midi"};
    CheckControl Seguir_reloj{"Seguir_reloj"};
    CheckControl Seguir_jack{"Seguir_jack"};
    CheckControl Maestro_jack{"Maestro_jack"};
    // What the window has to say: a session tempo beyond the bars, no JACK server.
    TextControl Estado{"Estado"};
    // Where the steps take their time from: the program's own tempo, the Link session or the
    // MIDI clock followed (with its tempo).
    TextControl Fuente{"Fuente"};

    void Show();

    // What a session keeps of the window.
    using Settings = SyncSettings;
    Settings settings() const;
    void apply(const Settings& s);

    // The Link session and the JACK transport, once made (tests look at them).
    SharedSession* session() { return session_.get(); }
    Transport* transport() { return transport_.get(); }
    // What the MIDI input received, in the order it came; the window thread.
    void midiIn(const IncomingMidi& m);
    ClockFollower& follower() { return follower_; }

  private:
    void Link_Click();
    void Inicio_fin_Click();
    void Reloj_midi_Click();
    void Seguir_reloj_Click();
    bool following() const { return Seguir_reloj.value() == 1; }
    // The timeline the output takes its steps from now, none for its own grid.
    StepTimeline* timeline();
    void showSource();
    void clockStart(int sixteenth);
    void clockStop();
    void clockLost();
    void clockTempo(int bpm);
    void setBars(int bpm);
    void Seguir_jack_Click();
    void Maestro_jack_Click();
    void outputMade();
    // The device the clock went to was lost while it played.
    void deviceLost();
    // The JACK server of the transport ended.
    void transportLost();
    void tempoBarMoved(int value);
    void otherTempo(double bpm, bool fromSession);
    void aloneInSession();
    void otherStart(bool playing);
    bool playing() const;
    Transport* makeTransport();
    int deskTempo() const;

    App& app_;
    ClockFollower follower_;
    std::unique_ptr<SharedSession> session_;
    std::unique_ptr<Transport> transport_;
    bool settingBars_ = false;  // the bars are being moved to another clock's tempo
    // The transport's server ended; the transport goes when one is next needed (not inside
    // its own report).
    bool transportLost_ = false;
    // Cleared when the window goes: the output, which may outlive it, stops calling in.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tamborel
