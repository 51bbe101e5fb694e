#include "ui/windows/devices.h"

#include "model/errors.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace tamborel {

Devices::Devices(App& app, MIDIOutput& output) : app_(app), output_(output) {
    form.setCaption("Dispositivos MIDI");
    form.setVisible(false);
    Label2.setText("Dispositivo de salida");
    Command1.setCaption("&Continuar...");
    // Only a listed device can be opened, so the box is a choice among its entries: a name
    // typed in would show a device that Inicio then refuses. A name set as text chooses
    // the entry of that name, as picking it does.
    Combo2.setListOnly(true);
    Combo2.Change.connect([this] {
        for (int i = 0; i < Combo2.count(); ++i)
            if (Combo2.item(i) == Combo2.text() && Combo2.listIndex() != i) {
                Combo2.setListIndex(i);
                return;
            }
    });
    // The entry chosen is the device the output opens, whatever changed the list.
    Combo2.refresh.connect(
        [this] { app_.comun.Dispositivo_elegido = static_cast<int16_t>(Combo2.listIndex() - 1); });
    Combo2.Click.connect([this] { Combo2_Click(); });
    Command1.Click.connect([this] { Command1_Click(); });
    Label3.setText("Entrada MIDI:");
    Combo3.setListOnly(true);
    Combo3.Click.connect([this] { Combo3_Click(); });
    // An input that went away leaves the list at none; what was listened to is told by
    // the application.
    app_.input().Lost.connect([this](const std::string&) {
        releyendo_ = true;
        if (Combo3.count() > 0) Combo3.setListIndex(0);
        releyendo_ = false;
    });
}

void Devices::Load() {
    Comun& c = app_.comun;
    int16_t n = output_.deviceCount();
    for (c.Dispositivo = -1; c.Dispositivo <= n - 1; ++c.Dispositivo) {
        output_.setDeviceId(c.Dispositivo);
        Combo2.addItem(output_.deviceName());
    }
    output_.setDeviceId(-1);
    form.setLoaded(true);
    Combo2.setListIndex(0);
    Combo3.setItems(app_.input().inputs());
    releyendo_ = true;
    Combo3.setListIndex(0);
    releyendo_ = false;
}

void Devices::Combo3_Click() {
    if (releyendo_) return;
    const std::string name = Combo3.listIndex() > 0 ? Combo3.item(Combo3.listIndex()) : "";
    try {
        app_.input().listen(name);
    } catch (const ProgramError& e) {
        releyendo_ = true;
        Combo3.setListIndex(0);
        releyendo_ = false;
        if (!entradaCallada_)
            app_.messages.show(MessageBox{e.what(), Buttons::Ok, Icon::Exclamation, kProgramTitle});
    }
}

void Devices::Combo3_DropDown() {
    std::vector<std::string> names = app_.input().inputs();
    if (names == Combo3.items()) return;
    const std::string chosen = entrada();
    Combo3.setItems(std::move(names));
    releyendo_ = true;
    Combo3.setListIndex(0);
    for (int i = 0; i < Combo3.count(); ++i)
        if (Combo3.item(i) == chosen) Combo3.setListIndex(i);
    releyendo_ = false;
}

std::string Devices::entrada() const {
    return Combo3.listIndex() > 0 ? Combo3.item(Combo3.listIndex()) : std::string(MidiInput::kNone);
}

bool Devices::setEntrada(const std::string& name) {
    Combo3_DropDown();
    int found = 0;
    for (int i = 1; i < Combo3.count(); ++i)
        if (Combo3.item(i) == name) found = i;
    if (Combo3.listIndex() == found) {
        // Listened to already, or none wanted: nothing changes.
        if (found > 0 || name == MidiInput::kNone || name.empty()) return true;
        return false;
    }
    entradaCallada_ = true;
    Combo3.setListIndex(found);
    entradaCallada_ = false;
    return entrada() == name || (found == 0 && (name.empty() || name == MidiInput::kNone));
}

std::vector<std::string> Devices::listaActual() {
    std::vector<std::string> names;
    const int16_t n = output_.deviceCount();
    for (int16_t id = -1; id <= n - 1; ++id) {
        output_.setDeviceId(id);
        names.push_back(output_.deviceName());
    }
    output_.setDeviceId(-1);
    return names;
}

void Devices::Relee_lista() {
    std::vector<std::string> names = listaActual();
    if (names == Combo2.items()) return;
    const std::string chosen =
        Combo2.listIndex() >= 0 ? Combo2.item(Combo2.listIndex()) : std::string();
    int keep = -1;
    for (size_t i = 0; i < names.size() && keep < 0; ++i)
        if (names[i] == chosen) keep = static_cast<int>(i);
    Combo2.setItems(std::move(names));
    if (keep >= 0) {
        // The same device, perhaps at another place in the list: not a new choice.
        releyendo_ = true;
        Combo2.setListIndex(keep);
        releyendo_ = false;
    } else if (Combo2.count() > 0) {
        // The chosen device is gone: the first entry, as a choice of it.
        Combo2.setListIndex(0);
    }
}

void Devices::Combo2_DropDown() {
    Relee_lista();
}

void Devices::Reinicializar() {
    app_.comun.Detener_salida();
    app_.mdi().Salida_detenida();
    output_.retryAudio();
    Relee_lista();
}

void Devices::Show() {
    form.setVisible(true);
}

void Devices::Combo2_Click() {
    if (releyendo_) return;
    app_.comun.Detener_salida();
    app_.mdi().Salida_detenida();
}

void Devices::Command1_Click() {
    if (!Combo2.text().empty()) {
        form.setMinimized(true);
    } else {
        app_.messages.show(MessageBox{"No se ha especificado ningun componente MIDI", Buttons::Ok,
                                      Icon::Critical, kProgramTitle});
    }
}

}  // namespace tamborel
