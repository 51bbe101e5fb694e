#include "lines/percussion/percusion.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "windows/app.h"

namespace tamborel {

Percusion::Percusion(App& app) : app_(app) {
    form.setCaption("Linea de Percusiones");
    form.setVisible(false);
    nameArray(Command1, "Command1");
    for (int i = 0; i < 16; ++i) {
        Command1[i].setCaption(num::format(i + 1));
        Command1[i].Click.connect([this, i] { Command1_Click(static_cast<int16_t>(i)); });
    }
    for (int r = 1; r <= 11; ++r) nameArray(Inst(r), "Inst" + std::to_string(r));
    nameArray(Shape1, "Shape1");
    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
}

void Percusion::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Percusion::Load() { form.setLoaded(true); }

void Percusion::Command1_Click(int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    Patron.setText(Command1[Index].caption());
}

void Percusion::Toca_local_perc() { (void)app_; }

}  // namespace tamborel
