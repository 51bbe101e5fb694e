#include "windows/mdiform.h"

#include "core/services.h"
#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "windows/app.h"

namespace tamborel {

MDIForm1::MDIForm1(App& app) : app_(app) {
    form.setCaption("Caja de Ritmos Virtual Tamborel Version 5.0 beta");
}

void MDIForm1::Load() {
    app_.bajo1().Show();
    app_.bajo2().Show();
    app_.mesa().Show();
    app_.percusion().Show();
    app_.bajo1().Patron.setText("1");
    app_.bajo2().Patron.setText("1");
    app_.percusion().Patron.setText("1");
    Arrange(1);
    form.setLoaded(true);
}

bool MDIForm1::Salir_Click() {
    Answer a = app_.messages.show("Esta seguro que desea salir", Icon::None, Buttons::YesNo);
    if (a != Answer::Yes) return false;
    app_.comun.Cerrar_salida();
    if (app_.quit) app_.quit();
    return true;
}

}  // namespace tamborel
