#pragma once

#include "core/controls.h"

namespace tamborel {

class App;

// The about box "Acerca de ....".
class Acerca {
public:
    explicit Acerca(App& app);
    WindowState form{"Acerca"};
    ButtonControl Command1{"Command1"};
    void Show();
    void Command1_Click();

private:
    App& app_;
};

}  // namespace tamborel
