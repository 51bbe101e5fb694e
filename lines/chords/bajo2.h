#pragma once

#include <array>
#include <cstdint>

#include "core/controls.h"
#include "core/tempo.h"

namespace tamborel {

class App;

// The window "Linea de Acordes".
class Bajo2 {
public:
    explicit Bajo2(App& app);

    WindowState form{"Bajo2"};
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;

    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    void Command1_Click(int16_t Index);
    void Toca_local_bajo2();

private:
    App& app_;
};

}  // namespace tamborel
