#include "ui/windows/session.h"

#include <cctype>

#include "io/session_models.h"
#include "io/soundfont.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_learn.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/soundfonts.h"

namespace tamborel {

namespace {

void tell(App& app, const std::string& text) {
    app.messages.show(MessageBox{text, Buttons::Ok, Icon::Exclamation, kProgramTitle});
}

}  // namespace

SessionData captureSession(App& app, bool withDevice) {
    SessionData d;
    const Comun& c = app.comun;

    captureLines(c, d);
    d.desk = app.mesa().model();

    // The device window is made on first use; nothing plays before it exists, so making it
    // here stops nothing.
    if (withDevice) {
        const ListControl& devices = app.devices().Combo2;
        d.device = devices.listIndex() >= 0 ? devices.item(devices.listIndex()) : devices.text();
        if (const std::string in = app.devices().entrada(); in != MidiInput::kNone) d.input = in;
    }
    d.sync = app.sincronizacion().settings();
    for (const auto& b : app.midiLearn().bindings())
        d.learned.push_back({b.control, b.channel, b.controller});
    d.soundFont = app.soundFonts().chosen();
    d.seed = c.semilla;
    return d;
}

std::string applySession(App& app, const SessionData& d) {
    app.mdi().Detener_todo();
    Comun& c = app.comun;
    // The SoundFont first: the program lists follow it, and the boxes are set in them.
    app.soundFonts().use(d.soundFont);

    // The session into the models, then each window shows its model. The desk's bars come
    // first, since its tempo bar moves the lines' bars as well; the knobs come after the
    // lines, since each sends its control changes on the channel its line's box shows. A
    // knob set raises its change as a turn does, so its control changes go to the output
    // (closed now: they go nowhere).
    Mesa& m = app.mesa();
    putSession(d, c, m.model());
    m.muestraBarras();
    for (const LineWindow& line : app.lineWindows())
        line.showModel();
    m.muestraModelo();
    // What the windows could undo belonged to what they held before.
    for (const LineWindow& line : app.lineWindows())
        line.forgetEdits();
    m.edits.clear();

    // The output device, by its name; the first entry when the system has no such device.
    ListControl& devices = app.devices().Combo2;
    int found = -1;
    for (int i = 0; i < devices.count() && found < 0; ++i)
        if (devices.item(i) == d.device) found = i;
    int pick = found >= 0 ? found : 0;
    if (pick < devices.count()) {
        if (devices.listIndex() != pick)
            devices.setListIndex(pick);
        else
            devices.setText(devices.item(pick));
    }
    if (d.sync) app.sincronizacion().apply(*d.sync);
    // The controls learned; a session without them leaves them as they are.
    if (!d.learned.empty()) {
        std::vector<MidiLearn::Binding> learned;
        for (const auto& l : d.learned)
            learned.push_back({l.control, l.channel, l.controller});
        app.midiLearn().setBindings(learned);
    }
    // The input, by its name: one not there now is told and none listened to; a session
    // that names none leaves the input as it is.
    if (!d.input.empty() && !app.devices().setEntrada(d.input))
        tell(app, "No se encontro la entrada MIDI \"" + d.input +
                      "\" de la sesion; no se escucha ninguna.");
    return found >= 0 ? std::string() : d.device;
}

bool saveSession(App& app, const std::string& path) {
    const std::string problem = writeSessionFile(path, captureSession(app));
    if (problem.empty()) {
        app.sessionChanges().saved(path);
        app.mdi().Estado("Sesion guardada en " + path);
        return true;
    }
    tell(app, "No se pudo guardar la sesion en " + path + ":\n" + problem +
                  "\nSi el archivo ya existia, sigue como estaba.");
    return false;
}

bool openSession(App& app, const std::string& path) {
    const std::string cannot = "No se puede abrir la sesion " + path + ":\n";
    const std::string unchanged = "\nNo se ha cambiado nada.";
    SessionData d;
    try {
        d = readSessionFile(path);
    } catch (const SessionError& e) {
        tell(app, cannot + e.message() + unchanged);
        return false;
    }
    std::string fontNote = sessionSoundFont(d.soundFont).note;
    std::string missing = applySession(app, d);
    app.sessionChanges().saved(path);
    if (!fontNote.empty()) {
        const std::string now = app.soundFonts().inUse();
        fontNote[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fontNote[0])));
        tell(app, fontNote + "; suena el predeterminado" +
                      (now.empty() ? std::string() : " (" + now + ")") + ".");
    }
    if (!missing.empty()) {
        const ListControl& devices = app.devices().Combo2;
        tell(app, "No se encontro el dispositivo MIDI \"" + missing + "\" de la sesion; se usa \"" +
                      devices.text() + "\".");
    }
    return true;
}

}  // namespace tamborel