#include "lines/bass/bajo1.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "windows/app.h"

namespace tamborel {

Bajo1::Bajo1(App& app) : app_(app) {
    form.setCaption("Linea de Bajos uno");
    form.setVisible(false);
    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Click(static_cast<int16_t>(i)); });
    }
    nameArray(VScroll1, "VScroll1");
    nameArray(Text1, "Text1");
    nameArray(Check1, "Check1");
    nameArray(Check2, "Check2");
    nameArray(Shape1, "Shape1");
    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
}

void Bajo1::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Bajo1::Load() { form.setLoaded(true); }

void Bajo1::Command1_Click(int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    Patron.setText(Command1[Index].caption());
}

void Bajo1::Toca_local_bajo1() { (void)app_; }

}  // namespace tamborel
