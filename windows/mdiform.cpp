#include "windows/mdiform.h"

#include "core/services.h"
#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "windows/acerca.h"
#include "windows/app.h"
#include "windows/devices.h"
#include "windows/patches.h"

namespace tamborel {

MDIForm1::MDIForm1(App& app) : app_(app) {
    form.setCaption("Caja de Ritmos Virtual Tamborel Version 5.0 beta");
    Archivos.setCaption("&Archivos");
    Salir.setCaption("&Salir");
    Intsrumentos.setCaption("&Instrumentos");
    Linea_de_bajos_1.setCaption("Linea de Bajos &1");
    Linea_De_bajos_2.setCaption("Linea de &Acordes");
    Linea_de_percusiones.setCaption("&Linea de Percusiones");
    Control.setCaption("&Control");
    Ver_mezcladora.setCaption("&Ver Mezcladora");
    Ventana.setCaption("&Ventana");
    Cascada.setCaption("&Cascada");
    Mosaico_horizontal.setCaption("Mosaico &Horizontal");
    Mosaico_vertical.setCaption("Mosaico &Vertical");
    Arreglar_iconos.setCaption("Arreglar Iconos");
    Cofigurar.setCaption("&Configurar");
    Seleccionar_dispositivos.setCaption("Seleccionar Dispositivos");
    Reinicializar_Puerto.setCaption("Reinicializar Puerto");
    Acerca_de.setCaption("Acerca &de ");

    Salir.Click.connect([this] { Salir_Click(); });
    Linea_de_bajos_1.Click.connect([this] { Linea_de_bajos_1_Click(); });
    Linea_De_bajos_2.Click.connect([this] { Linea_De_bajos_2_Click(); });
    Linea_de_percusiones.Click.connect([this] { Linea_de_percusiones_Click(); });
    Ver_mezcladora.Click.connect([this] { Ver_mezcladora_Click(); });
    Cascada.Click.connect([this] { Arrange(kCascade); });
    Mosaico_horizontal.Click.connect([this] { Arrange(kTileHorizontal); });
    Mosaico_vertical.Click.connect([this] { Arrange(kTileVertical); });
    Arreglar_iconos.Click.connect([this] { Arrange(kIcons); });
    Seleccionar_dispositivos.Click.connect([this] { Seleccionar_dispositivos_Click(); });
    // Reinicializar_Puerto has no action.
    Acerca_de.Click.connect([this] { Acerca_de_Click(); });
}

std::vector<MDIForm1::Menu> MDIForm1::menus() {
    return {
        {&Archivos, {&Salir}},
        {&Intsrumentos, {&Linea_de_bajos_1, &Linea_De_bajos_2, &Linea_de_percusiones}},
        {&Control, {&Ver_mezcladora}},
        {&Ventana, {&Cascada, &Mosaico_horizontal, &Mosaico_vertical, &Arreglar_iconos}},
        {&Cofigurar, {&Seleccionar_dispositivos, &Reinicializar_Puerto}},
        {&Acerca_de, {}},
    };
}

void MDIForm1::Load() {
    app_.bajo1().Show();
    app_.bajo2().Show();
    app_.mesa().Show();
    app_.percusion().Show();
    app_.bajo1().Patron.setText("1");
    app_.bajo2().Patron.setText("1");
    app_.percusion().Patron.setText("1");
    // Arrange only has an effect if something is connected to it, which is why main builds the
    // frame before it calls Load. Saved window positions are restored after Load and so win over
    // this tiling.
    Arrange(kTileHorizontal);
    Cargar_programas();
    form.setLoaded(true);
}

// Nothing here clears the lists before adding to them, so this belongs to start-up and is not a
// way to refresh them.
void MDIForm1::Cargar_programas() {
    std::optional<std::vector<std::string>> lines;
    // `lines` stays unset both when no file is found and when the file found cannot be read;
    // either case leads to the General MIDI list.
    if (auto path = findDataFile(app_.services, "patches.ini")) lines = readLines(*path);
    // Without a readable patch list the lines still get the standard programs, in the
    // same numbering a patch list has.
    const std::vector<std::string>& programs = lines ? *lines : generalMidiPrograms();
    for (const std::string& p : programs) {
        app_.bajo1().Combo2.addItem(p);
        app_.bajo2().Combo2.addItem(p);
    }
}

bool MDIForm1::Confirmar_salida() {
    // Only Yes goes on. Up to this point nothing has been saved, closed or stopped, so a refusal
    // leaves the program as it was.
    Answer a = app_.messages.show("Esta seguro que desea salir", Icon::None, Buttons::YesNo);
    if (a != Answer::Yes) return false;
    // What must not be lost is finished first (an open recording).
    app_.leaving();
    // Without the device window no device was ever opened, so there is nothing to close
    // (and no output is created just to close it).
    if (app_.hasDevices()) app_.comun.Cerrar_salida();
    // In main this calls QCoreApplication::exit, which returns here and ends the event loop
    // afterwards, so the callers still finish normally.
    if (app_.quit) app_.quit();
    return true;
}

void MDIForm1::Salir_Click() {
    Confirmar_salida();
}

// Cancel is written only on a refusal; the caller must pass it in as 0 for a Yes to let the frame
// close.
void MDIForm1::MDIForm_QueryUnload(int16_t& Cancel) {
    if (!Confirmar_salida()) Cancel = 1;
}

bool MDIForm1::Toca(const WindowState& ventana) {
    if (!app_.hasDevices() || app_.devices().MIDIOutput1().openState() <= 0) return false;
    const int16_t modo = app_.comun.Modo;
    return (&ventana == &app_.percusion().form && modo == 0) ||
           (&ventana == &app_.bajo1().form && modo == 1) ||
           (&ventana == &app_.bajo2().form && modo == 2) ||
           (&ventana == &app_.mesa().form && modo == 4);
}

void MDIForm1::Espacio(const WindowState* activa) {
    if (!activa) return;
    if (Toca(*activa)) {
        Detener_todo();
    } else if (activa == &app_.percusion().form) {
        app_.percusion().Inicio_Click();
    } else if (activa == &app_.bajo1().form) {
        app_.bajo1().Inicio_Click();
    } else if (activa == &app_.bajo2().form) {
        app_.bajo2().Inicio_Click();
    } else if (activa == &app_.mesa().form) {
        app_.mesa().Inicio_Click();
    }
}

void MDIForm1::Detener_todo() {
    if (!app_.hasDevices() || app_.devices().MIDIOutput1().openState() <= 0) return;
    // The desk first: its Fin also closes a recording in progress.
    if (!app_.mesa().Inicio.enabled()) app_.mesa().Fin_Click();
    if (!app_.percusion().Inicio.enabled()) app_.percusion().Fin_Click();
    if (!app_.bajo1().Inicio.enabled()) app_.bajo1().Fin_Click();
    if (!app_.bajo2().Inicio.enabled()) app_.bajo2().Fin_Click();
    if (app_.devices().MIDIOutput1().openState() > 0) app_.comun.Detener_salida();
}

// Show comes before SetFocus because a hidden window cannot take the focus; the other entries that
// open a window keep the same order.
void MDIForm1::Linea_de_bajos_1_Click() {
    app_.bajo1().Show();
    SetFocus(app_.bajo1().form);
}

void MDIForm1::Linea_De_bajos_2_Click() {
    app_.bajo2().Show();
    SetFocus(app_.bajo2().form);
}

void MDIForm1::Linea_de_percusiones_Click() {
    app_.percusion().Show();
    SetFocus(app_.percusion().form);
}

void MDIForm1::Ver_mezcladora_Click() {
    app_.mesa().Show();
    SetFocus(app_.mesa().form);
}

void MDIForm1::Seleccionar_dispositivos_Click() {
    Devices& d = app_.devices();
    d.Show();
    SetFocus(d.form);
}

void MDIForm1::Acerca_de_Click() {
    app_.acerca().Show();
    SetFocus(app_.acerca().form);
}

}  // namespace tamborel
