#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/controls.h"
#include "core/tempo.h"

namespace tamborel {

class App;

// The window "Linea de Percusiones".
class Percusion {
public:
    explicit Percusion(App& app);

    WindowState form{"Percusion"};
    TextControl Patron{"Patron"};
    std::array<ButtonControl, 16> Command1;
    ButtonControl Inicio{"Inicio"};
    ButtonControl Fin{"Fin"};
    TempoControls tempo;
    // The grid: Inst(row) is the check box array of instrument row 1 to 11, index = step.
    std::array<CheckControl, 16>& Inst(int row) { return inst_.at(static_cast<size_t>(row - 1)); }
    std::array<ShapeControl, 16> Shape1;
    ListControl Combo2{"Combo2", true};


    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    void Command1_Click(int16_t Index);
    void Toca_local_perc();

private:
    App& app_;
    std::array<std::array<CheckControl, 16>, 11> inst_;
};

}  // namespace tamborel
