#include "ui/windows/mdiform.h"

#include <functional>

#include "engine/services.h"
#include "io/patches.h"
#include "ui/desk/mesa.h"
#include "ui/windows/acerca.h"
#include "ui/windows/app.h"
#include "ui/windows/devices.h"
#include "ui/windows/session_changes.h"
#include "ui/windows/sincronizacion.h"
#include "ui/windows/soundfonts.h"

namespace tamborel {

MDIForm1::MDIForm1(App& app) : app_(app) {
    form.setCaption("Caja de Ritmos Virtual Tamborel Version 5.0 beta");
    Archivos.setCaption("&Archivos");
    Exportar_MIDI.setCaption("Exportar &MIDI...");
    Salir.setCaption("&Salir");
    Edicion.setCaption("&Edicion");
    Deshacer.setCaption("&Deshacer");
    Rehacer.setCaption("&Rehacer");
    Copiar_patron.setCaption("&Copiar patron");
    Pegar_patron.setCaption("&Pegar patron");
    Duplicar_patron.setCaption("Duplicar en el siguiente patron libre");
    Intsrumentos.setCaption("&Instrumentos");
    for (bool besideDesk : {false, true})
        for (const LineWindow* line : framed(app_.lineWindows(), besideDesk)) {
            auto& entry =
                *lineEntries_.emplace_back(std::make_unique<ButtonControl>(line->frame.entry));
            entry.setCaption(line->frame.caption);
            entry.Click.connect([this, show = line->show, &form = line->form] {
                show();
                SetFocus(form);
            });
        }
    Control.setCaption("&Control");
    Ver_mezcladora.setCaption("&Ver Mezcladora");
    Ventana.setCaption("&Ventana");
    Cascada.setCaption("&Cascada");
    Mosaico_horizontal.setCaption("Mosaico &Horizontal");
    Mosaico_vertical.setCaption("Mosaico &Vertical");
    Arreglar_iconos.setCaption("Arreglar Iconos");
    Ajustar_pantalla.setCaption("&Ajustar a la pantalla");
    Cofigurar.setCaption("&Configurar");
    Seleccionar_dispositivos.setCaption("Seleccionar Dispositivos");
    Reinicializar_Puerto.setCaption("Reinicializar Puerto");
    Ver_sincronizacion.setCaption("&Sincronizacion...");
    Sonido.setCaption("S&onido...");
    Acerca_de.setCaption("Acerca &de ");

    Salir.Click.connect([this] { Salir_Click(); });
    Deshacer.Click.connect([this] { Deshacer_Click(); });
    Rehacer.Click.connect([this] { Rehacer_Click(); });
    Copiar_patron.Click.connect([this] { Copiar_patron_Click(); });
    Pegar_patron.Click.connect([this] { Pegar_patron_Click(); });
    Duplicar_patron.Click.connect([this] { Duplicar_patron_Click(); });
    Ver_mezcladora.Click.connect([this] { Ver_mezcladora_Click(); });
    Cascada.Click.connect([this] { Arrange(kCascade); });
    Mosaico_horizontal.Click.connect([this] { Arrange(kTileHorizontal); });
    Mosaico_vertical.Click.connect([this] { Arrange(kTileVertical); });
    Arreglar_iconos.Click.connect([this] { Arrange(kIcons); });
    Ajustar_pantalla.Click.connect([this] { Arrange(kFit); });
    Seleccionar_dispositivos.Click.connect([this] { Seleccionar_dispositivos_Click(); });
    Reinicializar_Puerto.Click.connect([this] { app_.devices().Reinicializar(); });
    Ver_sincronizacion.Click.connect([this] { Ver_sincronizacion_Click(); });
    Sonido.Click.connect([this] { app_.soundFonts().Sonido_Click(); });
    Acerca_de.Click.connect([this] { Acerca_de_Click(); });
}

std::vector<MDIForm1::Menu> MDIForm1::menus() {
    std::vector<ButtonControl*> lines;
    for (const auto& entry : lineEntries_)
        lines.push_back(entry.get());
    return {
        {&Archivos, {&Exportar_MIDI, &Salir}},
        {&Edicion, {&Deshacer, &Rehacer, &Copiar_patron, &Pegar_patron, &Duplicar_patron}},
        {&Intsrumentos, lines},
        {&Control, {&Ver_mezcladora}},
        {&Ventana,
         {&Cascada, &Mosaico_horizontal, &Mosaico_vertical, &Arreglar_iconos, &Ajustar_pantalla}},
        {&Cofigurar,
         {&Seleccionar_dispositivos, &Reinicializar_Puerto, &Ver_sincronizacion, &Sonido}},
        {&Acerca_de, {}},
    };
}

std::vector<std::string> MDIForm1::shortcutsOf(const ButtonControl* entry) const {
    if (entry == &Deshacer) return {"Ctrl+Z"};
    if (entry == &Rehacer) return {"Ctrl+Y", "Ctrl+Shift+Z"};
    if (entry == &Copiar_patron) return {"Ctrl+C"};
    if (entry == &Pegar_patron) return {"Ctrl+V"};
    return {};
}

void MDIForm1::Load() {
    const LineWindows& lines = app_.lineWindows();
    for (const LineWindow* line : framed(lines, false))
        line->show();
    app_.mesa().Show();
    for (const LineWindow* line : framed(lines, true))
        line->show();
    for (bool besideDesk : {false, true})
        for (const LineWindow* line : framed(lines, besideDesk))
            line->patron->setText("1");
    Arrange(kTileHorizontal);
    Cargar_programas();
    form.setLoaded(true);
    app_.soundFonts().showPrograms();
    // What start-up shows is nothing to keep.
    app_.sessionChanges().startedEmpty();
}

void MDIForm1::Cargar_programas() {
    std::optional<std::vector<std::string>> lines;
    if (auto path = findDataFile(app_.services.programDir, app_.services.dataDir, "patches.ini"))
        lines = readLines(*path);
    // Without a readable patch list the lines still get the standard programs, in the
    // same numbering a patch list has.
    const std::vector<std::string>& programs = lines ? *lines : generalMidiPrograms();
    for (const std::string& p : programs)
        for (const LineWindow& line : app_.lineWindows())
            if (!line.drumKits) line.programs.addItem(p);
}

bool MDIForm1::Confirmar_salida() {
    // Work not saved asks whether to save it, and that is the question; without any, the
    // program asks whether to leave at all.
    if (app_.sessionChanges().changed()) {
        if (!app_.sessionChanges().letGo()) return false;
    } else {
        Answer a = app_.messages.show("Esta seguro que desea salir", Icon::None, Buttons::YesNo);
        if (a != Answer::Yes) return false;
    }
    // What must not be lost is finished first (an open recording).
    app_.leaving();
    // Without an output no device was ever opened, so there is nothing to close (and no
    // output is created just to close it).
    if (app_.hasOutput()) app_.comun.Cerrar_salida();
    if (app_.quit) app_.quit();
    return true;
}

void MDIForm1::Salir_Click() {
    Confirmar_salida();
}

void MDIForm1::MDIForm_QueryUnload(int16_t& Cancel) {
    if (!Confirmar_salida()) Cancel = 1;
}

bool MDIForm1::Toca(const WindowState& ventana) {
    if (!app_.hasOutput() || app_.output().openState() <= 0) return false;
    for (const Player& p : app_.players())
        if (&p.form == &ventana) return p.mode == app_.comun.Modo;
    return false;
}

void MDIForm1::Espacio(const WindowState* activa) {
    if (!activa) return;
    if (Toca(*activa)) {
        Detener_todo();
        return;
    }
    for (const Player& p : app_.players())
        if (&p.form == activa) p.start();
}

void MDIForm1::Detener_todo() {
    if (!app_.hasOutput() || app_.output().openState() <= 0) return;
    for (const Player& p : app_.players())
        if (!p.Inicio.enabled()) p.stop();
    if (app_.output().openState() > 0) app_.comun.Detener_salida();
}

void MDIForm1::Salida_detenida() {
    for (const Player& p : app_.players())
        if (!p.Inicio.enabled()) p.stop();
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

void MDIForm1::Ver_sincronizacion_Click() {
    app_.sincronizacion().Show();
    SetFocus(app_.sincronizacion().form);
}

void MDIForm1::Acerca_de_Click() {
    app_.acerca().Show();
    SetFocus(app_.acerca().form);
}

}  // namespace tamborel

namespace tamborel {

const LineWindow* MDIForm1::activeLine() const {
    const WindowState* w = app_.activeWindow();
    for (const LineWindow& line : app_.lineWindows())
        if (w == &line.form) return &line;
    return nullptr;
}

void MDIForm1::Deshacer_Click() {
    const WindowState* w = app_.activeWindow();
    for (const Player& p : app_.players())
        if (w == &p.form) p.undo();
}

void MDIForm1::Rehacer_Click() {
    const WindowState* w = app_.activeWindow();
    for (const Player& p : app_.players())
        if (w == &p.form) p.redo();
}

void MDIForm1::Copiar_patron_Click() {
    const LineWindow* line = activeLine();
    std::any copy = line ? line->copy() : std::any();
    if (copy.has_value())
        copiado_ = std::move(copy);
    else
        Estado("Solo se copia el patron de una linea");
}

void MDIForm1::Pegar_patron_Click() {
    const LineWindow* line = activeLine();
    if (!copiado_.has_value())
        Estado("No hay ningun patron copiado");
    else if (!line || !line->paste(copiado_))
        Estado(line ? "El patron copiado es de otra linea" : "Solo se pega en una linea");
}

void MDIForm1::Duplicar_patron_Click() {
    const LineWindow* line = activeLine();
    if (!line)
        Estado("Solo se duplica el patron de una linea");
    else if (!line->duplicate())
        Estado("No queda ningun patron libre");
}

}  // namespace tamborel
