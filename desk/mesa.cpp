#include "desk/mesa.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "windows/app.h"

namespace tamborel {

Mesa::Mesa(App& app) : app_(app) {
    form.setCaption("Mesa de Control");
    form.setVisible(false);
    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Click(static_cast<int16_t>(i)); });
    }
    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
}

void Mesa::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Mesa::Load() { form.setLoaded(true); }

void Mesa::Command1_Click(int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    Patron.setText(Command1[Index].caption());
}

void Mesa::Paso_cancion() { (void)app_; }

}  // namespace tamborel
