#include "lines/chords/bajo2.h"

#include "core/errors.h"
#include "core/numbers.h"
#include "windows/app.h"

namespace tamborel {

Bajo2::Bajo2(App& app) : app_(app) {
    form.setCaption("Linea de Acordes");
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
    nameArray(Acord, "Acord");
    Inicio.setCaption("&Inicio");
    Fin.setCaption("&Fin");
}

// Load has to come before the window turns visible: afterwards the octave's Click would ask
// actual() for a record, and Patron may still be empty.
void Bajo2::Show() {
    if (!form.loaded()) Load();
    form.setVisible(true);
}

void Bajo2::Load() { form.setLoaded(true); }

void Bajo2::Command1_Click(int16_t Index) {
    if (Index < 0 || Index > 15) throw err::subscript();
    Patron.setText(Command1[Index].caption());
}

void Bajo2::Toca_local_bajo2() { (void)app_; }

}  // namespace tamborel
