#include "windows/devices.h"

#include "windows/app.h"

namespace tamborel {

Devices::Devices(App& app, std::unique_ptr<MIDIOutput> output)
    : app_(app), output_(std::move(output)) {
    form.setCaption("Dispositivos MIDI");
    form.setVisible(false);
    Label2.setText("Dispositivo de salida");
    Command1.setCaption("&Continuar...");
    Combo2.Click.connect([this] { Combo2_Click(); });
    Command1.Click.connect([this] { Command1_Click(); });
    output_->Tick.connect([this] { app_.clock.MIDIOutput1_Tick(); });
    output_->Error.connect([this](int16_t code, const std::string& text) {
        app_.clock.MIDIOutput1_Error(code, text);
    });
}

void Devices::Load() {
    Comun& c = app_.comun;
    int16_t n = output_->deviceCount();
    // The shared Dispositivo is the counter and is left at n: with 2 devices the entries are -1, 0
    // and 1, and it ends at 2.
    for (c.Dispositivo = -1; c.Dispositivo <= n - 1; ++c.Dispositivo) {
        output_->setDeviceId(c.Dispositivo);
        Combo2.addItem(output_->deviceName());
    }
    output_->setDeviceId(-1);
    form.setLoaded(true);
    Combo2.setListIndex(0);
}

void Devices::Show() {
    form.setVisible(true);
}

void Devices::Combo2_Click() {
    app_.comun.Detener_salida();
}

void Devices::Command1_Click() {
    // The text decides, not the index, so typed text counts too.
    if (!Combo2.text().empty()) {
        form.setMinimized(true);
    } else {
        app_.messages.show(MessageBox{"No se ha especificado ningun componente MIDI", Buttons::Ok,
                                      Icon::Critical, kProgramTitle});
    }
}

}  // namespace tamborel
