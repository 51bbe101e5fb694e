#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace tamborel {

class App;
struct LineWindow;

// The main frame "Caja de Ritmos Virtual Tamborel Version 5.0 beta": start-up, the menus'
// effects and the exit. The menus are controls like any other: each title and entry has its
// name, its caption and a Click; the frame's widget builds its menu bar from `menus()`.
//
// Threads: every member is for the window thread only.
class MDIForm1 {
  public:
    explicit MDIForm1(App& app);

    WindowState form{"MDIForm1"};

    ButtonControl Archivos{"Archivos"};
    // The song as a MIDI file, written at once (the application runs it).
    ButtonControl Exportar_MIDI{"Exportar_MIDI"};
    ButtonControl Salir{"Salir"};
    ButtonControl Edicion{"Edicion"};
    ButtonControl Deshacer{"Deshacer"};
    ButtonControl Rehacer{"Rehacer"};
    ButtonControl Copiar_patron{"Copiar_patron"};
    ButtonControl Pegar_patron{"Pegar_patron"};
    ButtonControl Duplicar_patron{"Duplicar_patron"};
    // Its entries show the line windows, one each, as the line table names them.
    ButtonControl Intsrumentos{"Intsrumentos"};
    ButtonControl Control{"Control"};
    ButtonControl Ver_mezcladora{"Ver_mezcladora"};
    ButtonControl Ventana{"Ventana"};
    ButtonControl Cascada{"Cascada"};
    ButtonControl Mosaico_horizontal{"Mosaico_horizontal"};
    ButtonControl Mosaico_vertical{"Mosaico_vertical"};
    ButtonControl Arreglar_iconos{"Arreglar_iconos"};
    // Places the four windows so that every control of each is in sight.
    ButtonControl Ajustar_pantalla{"Ajustar_pantalla"};
    ButtonControl Cofigurar{"Cofigurar"};
    ButtonControl Seleccionar_dispositivos{"Seleccionar_dispositivos"};
    ButtonControl Reinicializar_Puerto{"Reinicializar_Puerto"};
    ButtonControl Ver_sincronizacion{"Ver_sincronizacion"};
    // The built-in synthesizer's SoundFont.
    ButtonControl Sonido{"Sonido"};
    // A title without entries: clicking the title itself shows the about box.
    ButtonControl Acerca_de{"Acerca_de"};

    // One title of the menu bar and its entries, top to bottom.
    struct Menu {
        ButtonControl* title;
        std::vector<ButtonControl*> entries;
    };
    // The menu bar, left to right.
    std::vector<Menu> menus();
    // The keys of a menu entry, as Qt writes key sequences ("Ctrl+Z"); none for most.
    std::vector<std::string> shortcutsOf(const ButtonControl* entry) const;
    // The title whose menu ends with the list of open child windows.
    ButtonControl& windowListMenu() { return Ventana; }

    // Window arrangement codes: 0 cascade, 1 tile horizontally, 2 tile vertically,
    // 3 arrange icons, 4 fit the screen. The frame's widget does the arranging.
    enum Arrangement : int {
        kCascade = 0,
        kTileHorizontal = 1,
        kTileVertical = 2,
        kIcons = 3,
        kFit = 4
    };
    Signal<int> Arrange;
    // Raised after a menu entry has shown a window: the frame brings that window to the
    // front and gives it the focus.
    Signal<WindowState&> SetFocus;

    // Start-up: shows the line windows and the desk, pattern 1 on every line, tiles the
    // windows and fills the melodic lines' program lists from the patch list.
    void Load();
    // Fills the program lists Combo2 of the bass and chord windows from patches.ini, or
    // from the General MIDI list when no patch list can be read.
    void Cargar_programas();

    void Salir_Click();
    void Ver_mezcladora_Click();
    void Seleccionar_dispositivos_Click();
    void Ver_sincronizacion_Click();
    void Acerca_de_Click();

    // The key Space in the active window (null for none): a line window starts its line,
    // or the desk its song, when it does not play, and whatever plays stops when it does.
    // Other windows take no part.
    void Espacio(const WindowState* activa);
    // The key Esc, and a session opened: whatever plays stops, as the Fin of the window
    // that plays would stop it.
    void Detener_todo();
    // The output stopped without a window's Fin (another device chosen, "Reinicializar
    // Puerto", the device lost): each window that still shows itself playing stops as its
    // Fin would stop it, so that none says it plays when nothing does.
    void Salida_detenida();
    // Whether the output plays the line of a window (the desk: the song).
    bool Toca(const WindowState& ventana);
    // "&Edicion": each acts on the active window (the last one that raised Activate).
    void Deshacer_Click();
    void Rehacer_Click();
    void Copiar_patron_Click();
    void Pegar_patron_Click();
    void Duplicar_patron_Click();
    // The pattern "&Copiar patron" keeps, of whichever line it came from (empty before any).
    const std::any& copiado() const { return copiado_; }
    // A short note for the frame's status line (an edit that could not be done).
    Signal<std::string> Estado;

    // The frame's close box or system menu: asks before the program ends. Cancel is set to
    // 1 when the musician answers No.
    void MDIForm_QueryUnload(int16_t& Cancel);

  private:
    // Asks "Esta seguro que desea salir"; on Yes closes the output and ends the program at
    // once. Returns whether the program ends.
    bool Confirmar_salida();
    // The line window the active window is, null for another.
    const LineWindow* activeLine() const;
    App& app_;
    std::any copiado_;
    // The "Instrumentos" entries, in the frame's order of the line windows.
    std::vector<std::unique_ptr<ButtonControl>> lineEntries_;
};

}  // namespace tamborel
