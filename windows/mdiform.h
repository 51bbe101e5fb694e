#pragma once

#include "core/controls.h"

namespace tamborel {

class App;

// The main frame "Caja de Ritmos Virtual Tamborel Version 5.0 beta": start-up, the menus'
// effects and the exit.
class MDIForm1 {
public:
    explicit MDIForm1(App& app);

    WindowState form{"MDIForm1"};

    // Window arrangement codes: 0 cascade, 1 tile horizontally, 2 tile vertically,
    // 3 arrange icons. The frame's widget does the arranging.
    Signal<int> Arrange;

    // Start-up.
    void Load();
    // "&Salir" and the frame's close box. Returns true when the program ends.
    bool Salir_Click();

private:
    App& app_;
};

}  // namespace tamborel
