#pragma once

#include <array>
#include <cstdint>

#include "core/controls.h"
#include "core/tempo.h"

namespace tamborel {

class App;

// The window "Mesa de Control".
class Mesa {
public:
    explicit Mesa(App& app);

    WindowState form{"Mesa"};
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    void Command1_Click(int16_t Index);
    void Paso_cancion();

private:
    App& app_;
};

}  // namespace tamborel
