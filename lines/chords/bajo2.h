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
    ListControl Combo1{"Combo1", true};  // octave
    ListControl Combo2{"Combo2", true};  // program
    ListControl Combo3{"Combo3", true};  // channel
    std::array<ScrollControl, 16> VScroll1;  // pitch of each step
    std::array<TextControl, 16> Text1;       // note name of each step
    std::array<CheckControl, 16> Check1;     // mute of each step
    std::array<CheckControl, 16> Check2;     // accent of each step
    std::array<ShapeControl, 16> Shape1;     // step lamps
    std::array<TextControl, 16> Acord;       // chord type of each step


    // Shows the window, loading it first when it is not loaded.
    void Show();
    void Load();
    void Command1_Click(int16_t Index);
    void Toca_local_bajo2();

private:
    App& app_;
};

}  // namespace tamborel
