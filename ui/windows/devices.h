#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/comun.h"
#include "ui/controls.h"

namespace tamborel {

class App;

// The device window "Dispositivos MIDI": lists the devices of the program's MIDI output and
// chooses the one it opens, and beside it the inputs of its MIDI input and the one it
// listens to. Output and input are the application's; the window only refers to them.
//
// Threads: every member is for the window thread only.
class Devices {
  public:
    // `output` outlives the window.
    Devices(App& app, MIDIOutput& output);

    WindowState form{"Devices"};
    TextControl Label2{"Label2"};
    ListControl Combo2{"Combo2", true};
    ButtonControl Command1{"Command1"};
    TextControl Label3{"Label3"};
    ListControl Combo3{"Combo3", true};

    // Loading: list device -1 to n - 1 and select the first entry.
    void Load();
    // Makes the window visible. A window that "&Continuar..." minimized stays minimized.
    void Show();
    // The musician picks a device: whatever plays stops, the device is closed and the
    // window that played shows itself stopped.
    void Combo2_Click();
    // "&Continuar...": minimizes the window, or says that no device was chosen.
    void Command1_Click();
    // The list opens: the devices are read again (a JACK port started since shows), the
    // chosen one kept; whatever plays goes on, unless the chosen device is gone.
    void Combo2_DropDown();
    // "Reinicializar Puerto": whatever plays stops (its window shows it) and the output is
    // closed, the built-in synthesizer tries its audio outputs again, and the devices are
    // read again, the chosen one kept when it still exists, else entry 0.
    void Reinicializar();

    // The musician picks an input: it is listened to from now on ("Ninguna": none). One
    // that cannot be opened is told, and none is listened to.
    void Combo3_Click();
    // The input list opens: the inputs are read again, the chosen one kept.
    void Combo3_DropDown();
    // The input chosen, by its name; "Ninguna" when none.
    std::string entrada() const;
    // Chooses the input of that name, as a pick of it; false (and none chosen) when it is
    // not listed or cannot be opened, with no message.
    bool setEntrada(const std::string& name);

  private:
    // The names of device -1 to n - 1, as the output lists them now.
    std::vector<std::string> listaActual();
    // Reads the list again; the chosen device stays chosen when it is still listed.
    void Relee_lista();
    bool releyendo_ = false;
    bool entradaCallada_ = false;  // a choice made without telling its failure
    App& app_;
    MIDIOutput& output_;
};

}  // namespace tamborel
