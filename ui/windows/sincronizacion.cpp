#include "ui/windows/sincronizacion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/musical_time.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"

namespace tamborel {

namespace {
constexpr const char* kTempoSesion = "El tempo de la sesion Link";

std::string peersText(int n) {
    return "Companeros: " + std::to_string(n);
}
constexpr const char* kSinServidor = "No hay ningun servidor JACK en marcha";
}  // namespace

Sincronizacion::Sincronizacion(App& app) : app_(app) {
    form.setCaption(kCaption);
    form.setVisible(false);
    Companeros.setText(peersText(0));
    Link.Click.connect([this] { Link_Click(); });
    Inicio_fin.Click.connect([this] { Inicio_fin_Click(); });
    Reloj_midi.Click.connect([this] { Reloj_midi_Click(); });
    Seguir_reloj.Click.connect([this] { Seguir_reloj_Click(); });
    follower_.Started.connect([this](int sixteenth) { clockStart(sixteenth); });
    follower_.Stopped.connect([this] { clockStop(); });
    follower_.Lost.connect([this] { clockLost(); });
    follower_.TempoShown.connect([this](int bpm) { clockTempo(bpm); });
    follower_.Moved.connect([this] {
        if (following() && app_.hasOutput()) app_.output().timelineMoved();
    });
    showSource();
    Seguir_jack.Click.connect([this] { Seguir_jack_Click(); });
    Maestro_jack.Click.connect([this] { Maestro_jack_Click(); });
    // Any tempo bar moved by the musician sets the tempo of the clocks the program leads.
    std::vector<ScrollControl*> bars{&app_.mesa().tempo.HScroll2};
    for (const LineWindow& line : app_.lineWindows())
        bars.push_back(&line.tempo.HScroll2);
    for (ScrollControl* bar : bars)
        bar->Change.connect([this, bar] { tempoBarMoved(bar->value()); });
    if (app_.hasOutput()) outputMade();
    app_.devicesCreated.connect([this] { outputMade(); });
}

Sincronizacion::~Sincronizacion() {
    *alive_ = false;
    // The output outlives this window in the application: it must not keep a timeline
    // that goes with the session.
    if (app_.hasOutput()) app_.output().setTimeline(nullptr);
}

void Sincronizacion::Show() {
    form.setLoaded(true);
    form.setVisible(true);
}

Sincronizacion::Settings Sincronizacion::settings() const {
    return {Link.value() == 1, Inicio_fin.value() == 1, Reloj_midi.value() == 1,
            Seguir_jack.value() == 1, Maestro_jack.value() == 1};
}

void Sincronizacion::apply(const Settings& s) {
    // Through the boxes, as the musician would set them.
    Inicio_fin.setValue(s.inicioFin ? 1 : 0);
    Reloj_midi.setValue(s.relojMidi ? 1 : 0);
    Maestro_jack.setValue(s.maestroJack ? 1 : 0);
    Seguir_jack.setValue(s.seguirJack ? 1 : 0);
    Link.setValue(s.link ? 1 : 0);
}

bool Sincronizacion::playing() const {
    return app_.hasOutput() && app_.output().openState() > 0;
}

int Sincronizacion::deskTempo() const {
    return app_.mesa().tempo.HScroll2.value();
}

void Sincronizacion::outputMade() {
    MIDIOutput& out = app_.output();
    out.setMidiClock(Reloj_midi.value() == 1);
    out.setTimeline(timeline());
    // The input is made with the output.
    app_.input().Received.connect([this, alive = alive_](const IncomingMidi& m) {
        if (*alive) midiIn(m);
    });
    // While the program plays by a master's clock, every step looks whether it still comes.
    out.Tick.connect([this, alive = alive_] {
        if (*alive && following()) follower_.watch(std::llround(app_.nowMs() * 1e6));
    });
    out.TempoFrom.connect([this, alive = alive_](Tempo t, const StartTime& at) {
        if (*alive && transport_ && Maestro_jack.value() == 1) transport_->tempoFrom(t.bpm(), at);
    });
    out.Playing.connect([this, alive = alive_, &out](bool on) {
        if (*alive && transport_ && Maestro_jack.value() == 1)
            transport_->playing(on, on ? out.startTime() : std::nullopt);
    });
    out.Lost.connect([this, alive = alive_] {
        if (*alive) deviceLost();
    });
}

void Sincronizacion::deviceLost() {
    // The clock has no device to go to any more; the box says so rather than promise it.
    if (Reloj_midi.value() != 1) return;
    Reloj_midi.setValue(0);
    // When the server went with the device, that is the one thing to say.
    if (!transportLost_)
        Estado.setText(
            "Se perdio el dispositivo que recibia el reloj MIDI; el reloj queda desactivado");
}

void Sincronizacion::transportLost() {
    transportLost_ = true;
    // Every box that needs the server clears itself.
    if (Seguir_jack.value() == 1) Seguir_jack.setValue(0);
    if (Maestro_jack.value() == 1) Maestro_jack.setValue(0);
    Estado.setText(kSinServidor);
}

void Sincronizacion::Link_Click() {
    const bool on = Link.value() == 1;
    if (on && !session_) {
        if (!app_.services.makeLink) {
            Estado.setText("Link no esta disponible en este programa");
            return;
        }
        session_ = app_.services.makeLink(deskTempo());
        session_->PeersChanged.connect([this](int n) {
            Companeros.setText(peersText(n));
            if (n == 0) aloneInSession();
        });
        session_->TempoChanged.connect([this](double bpm) { otherTempo(bpm, true); });
        session_->PlayingChanged.connect([this](bool p) {
            if (Inicio_fin.value() == 1) otherStart(p);
        });
        session_->setStartStopSync(Inicio_fin.value() == 1);
        if (app_.hasOutput()) app_.output().setTimeline(timeline());
    }
    if (!session_) return;
    // Joined, the session starts from the desk's tempo: a session left at another tempo by
    // a peer that has gone plays no more at it. (A tempo proposed before joining would not
    // count.)
    session_->setEnabled(on);
    if (on) session_->setTempo(deskTempo());
    Companeros.setText(peersText(on ? session_->peers() : 0));
    if (!on) Estado.setText("");
    showSource();
}

void Sincronizacion::aloneInSession() {
    // No peer holds the session's tempo any more: the desk's bar holds it again, and
    // what plays is what the bars show.
    if (!session_ || Link.value() != 1) return;
    session_->setTempo(deskTempo());
    if (Estado.text().rfind(kTempoSesion, 0) == 0) Estado.setText("");
}

void Sincronizacion::Inicio_fin_Click() {
    if (session_) session_->setStartStopSync(Inicio_fin.value() == 1);
}

void Sincronizacion::Reloj_midi_Click() {
    if (app_.hasOutput()) app_.output().setMidiClock(Reloj_midi.value() == 1);
}

StepTimeline* Sincronizacion::timeline() {
    if (following()) return &follower_;
    return session_ ? &session_->timeline() : nullptr;
}

void Sincronizacion::showSource() {
    // The tempo bars, Tap and Link's tempo move no step while the clock is followed.
    std::string source = "el programa";
    if (following()) {
        source = "reloj MIDI recibido";
        if (follower_.shownTempo() > 0)
            source += ", tempo " + std::to_string(follower_.shownTempo());
    } else if (session_ && Link.value() == 1) {
        source = "sesion Link";
    }
    Fuente.setText("Tiempo de los pasos: " + source);
}

void Sincronizacion::Seguir_reloj_Click() {
    // A master heard before is forgotten: its clock is followed afresh from its next Start.
    follower_.reset();
    follower_.setFallbackTempo(deskTempo());
    if (app_.hasOutput()) {
        MIDIOutput& out = app_.output();
        // What plays by one source of time stops before another takes over.
        if (playing()) app_.mdi().Detener_todo();
        out.setTimeline(timeline());
    }
    showSource();
}

void Sincronizacion::midiIn(const IncomingMidi& m) {
    if (following()) follower_.take(m);
}

void Sincronizacion::clockStart(int sixteenth) {
    if (!following()) return;
    Estado.setText("");
    // The song when the desk is the window in use, else the line whose window it is.
    const WindowState* active = app_.activeWindow();
    for (const LineWindow& line : app_.lineWindows()) {
        if (&line.form != active) continue;
        if (playing()) app_.mdi().Detener_todo();
        line.model.step = static_cast<int16_t>(sixteenth % 16);
        line.start();
        return;
    }
    if (playing()) app_.mdi().Detener_todo();
    app_.mesa().Inicio_en(sixteenth / 16, sixteenth % 16);
}

void Sincronizacion::clockStop() {
    if (following() && playing()) app_.mdi().Detener_todo();
}

void Sincronizacion::clockLost() {
    if (!following()) return;
    if (playing()) app_.mdi().Detener_todo();
    Estado.setText(kRelojPerdido);
    app_.messages.show(kRelojPerdido, Icon::Exclamation);
}

void Sincronizacion::clockTempo(int bpm) {
    if (!following()) return;
    // The notes last what the bars say: they show the master's tempo, within their range.
    setBars(Tempo::nearest(bpm).bpm());
    showSource();
}

void Sincronizacion::setBars(int bpm) {
    settingBars_ = true;
    try {
        app_.mesa().tempo.HScroll2.setValue(static_cast<int16_t>(bpm));
    } catch (...) {
        settingBars_ = false;
        throw;
    }
    settingBars_ = false;
}

Transport* Sincronizacion::makeTransport() {
    // A transport whose server ended is of no more use: a server running now is looked for
    // anew.
    if (transportLost_) {
        transport_.reset();
        transportLost_ = false;
    }
    if (!transport_ && app_.services.makeTransport) {
        transport_ = app_.services.makeTransport();
        if (transport_) {
            transport_->Lost.connect([this] { transportLost(); });
            transport_->Rolling.connect([this](bool on) {
                if (Seguir_jack.value() == 1) otherStart(on);
            });
            transport_->TempoChanged.connect([this](double bpm) {
                if (Seguir_jack.value() == 1) otherTempo(bpm, false);
            });
        }
    }
    if (!transport_) Estado.setText(kSinServidor);
    return transport_.get();
}

void Sincronizacion::Seguir_jack_Click() {
    const bool on = Seguir_jack.value() == 1;
    // Following the transport and leading it exclude each other.
    if (on && Maestro_jack.value() == 1) Maestro_jack.setValue(0);
    Transport* t = on ? makeTransport() : transport_.get();
    if (!t) {
        if (on) Seguir_jack.setValue(0);
        return;
    }
    if (!t->setFollowing(on) && on) {
        Estado.setText(kSinServidor);
        Seguir_jack.setValue(0);
    }
}

void Sincronizacion::Maestro_jack_Click() {
    const bool on = Maestro_jack.value() == 1;
    if (on && Seguir_jack.value() == 1) Seguir_jack.setValue(0);
    Transport* t = on ? makeTransport() : transport_.get();
    if (!t) {
        if (on) Maestro_jack.setValue(0);
        return;
    }
    t->setTempo(deskTempo());
    if (!t->setMaster(on) && on) {
        Estado.setText(
            "No se pudo ser el maestro del transporte JACK (no hay servidor, u otro "
            "programa ya lo es)");
        Maestro_jack.setValue(0);
        return;
    }
    if (on) {
        const bool now = playing();
        t->playing(now, now ? app_.output().startTime() : std::nullopt);
    }
}

void Sincronizacion::tempoBarMoved(int value) {
    if (settingBars_) return;
    if (session_ && Link.value() == 1) session_->setTempo(value);
    if (transport_ && Maestro_jack.value() == 1) transport_->setTempo(value);
}

void Sincronizacion::otherTempo(double bpm, bool fromSession) {
    // The master's clock is the one source of time while it is followed.
    if (following() || !std::isfinite(bpm) || bpm <= 0) return;
    // News of a session nobody else is in (Link taking back a tempo just proposed, a peer
    // gone before its news came): the desk's tempo stands.
    if (fromSession && session_->peers() == 0) {
        aloneInSession();
        return;
    }
    // Beyond the bars' tempos the bars stop while playback follows the other clock.
    const int bars = Tempo::nearest(bpm).bpm();
    if (std::lround(bpm) != bars) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.1f", bpm);
        Estado.setText(std::string(fromSession ? kTempoSesion : "El tempo de JACK") + " es " +
                       shown + "; las barras de tempo quedan en " + std::to_string(bars));
    } else {
        Estado.setText("");
    }
    // The desk's bar moves the lines' bars; none of them is told back to the other clock.
    setBars(bars);
    // Playback follows the session's own tempo, not the bars'.
    if (fromSession && app_.hasOutput()) app_.output().timelineMoved();
    // A tempo from elsewhere goes on to the session the program leads.
    if (!fromSession && session_ && Link.value() == 1) session_->setTempo(bars);
}

void Sincronizacion::otherStart(bool on) {
    if (following() || on == playing()) return;
    if (on)
        app_.mesa().Inicio_Click();
    else
        app_.mesa().Fin_Click();
}

}  // namespace tamborel
