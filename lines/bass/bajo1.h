#pragma once

#include <array>
#include <cstdint>

#include "core/controls.h"
#include "core/tempo.h"

namespace tamborel {

class App;

// The window "Linea de Bajos uno".
class Bajo1 {
public:
    explicit Bajo1(App& app);

    WindowState form{"Bajo1"};
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    void Command1_Click(int16_t Index);
    void Toca_local_bajo1();

private:
    App& app_;
};

}  // namespace tamborel
