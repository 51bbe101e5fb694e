#include "windows/acerca.h"

#include "windows/app.h"

namespace tamborel {

Acerca::Acerca(App& app) : app_(app) {
    form.setCaption("Acerca de ....");
    form.setVisible(false);
    Command1.setCaption("&Ver FAQ");
    Command1.Click.connect([this] { Command1_Click(); });
}

void Acerca::Show() {
    // Marked as loaded before it becomes visible, so that code reacting to the visibility change
    // finds a loaded form.
    form.setLoaded(true);
    form.setVisible(true);
}

void Acerca::Command1_Click() {}

}  // namespace tamborel
