#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/comun.h"
#include "ui/controls.h"

namespace tamborel {

class App;

// The device window "Dispositivos MIDI": lists the devices of the program's MIDI output and
// chooses the one it opens. The output is the application's; the window only refers to it.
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

  private:
    // The names of device -1 to n - 1, as the output lists them now.
    std::vector<std::string> listaActual();
    // Reads the list again; the chosen device stays chosen when it is still listed.
    void Relee_lista();
    bool releyendo_ = false;
    App& app_;
    MIDIOutput& output_;
};

}  // namespace tamborel
