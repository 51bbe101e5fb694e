#include "ui/windows/acerca.h"

#include <fstream>
#include <iterator>

#include "io/patches.h"
#include "ui/windows/app.h"

namespace tamborel {

Acerca::Acerca(App& app) : app_(app) {
    form.setCaption("Acerca de ....");
    form.setVisible(false);
    Label6.setText("Para actualizaciones: consulte el archivo faq.txt");
    Label1.setText(
        "Esta caja de ritmos virtual sirve para armar patrones de un compas en tres lineas "
        "(percusion, bajo y acordes), tocarlos con cualquier sintetizador General MIDI, "
        "ordenarlos en una cancion desde la Mesa de Control y grabar esa cancion en un "
        "archivo MIDI para seguir trabajandola en otros programas. Sus sugerencias y los "
        "errores que encuentre son bienvenidos: hagalos llegar a quien le entrego el "
        "programa. Este programa es gratuito y lo seguira siendo.");
    Label2.setText("Caja de Ritmos Virtual Tamborel");
    Label3.setText("Version 5.0 beta");
    Label4.setText("Licencia: programa gratuito, de uso y copia libres");
    Label5.setText("Ayuda: boton Ver FAQ (archivo faq.txt)");
    Command1.setCaption("&Ver FAQ");
    Command1.Click.connect([this] { Command1_Click(); });
    Ayuda.setCaption("Ayuda y preguntas frecuentes");
    Ayuda.setVisible(false);
}

void Acerca::Show() {
    form.setLoaded(true);
    form.setVisible(true);
}

void Acerca::Command1_Click() {
    std::optional<std::string> path =
        findDataFile(app_.services.programDir, app_.services.dataDir, "faq.txt");
    if (!path) {
        app_.messages.show("No se encuentra el archivo de ayuda " +
                               besideProgram(app_.services.programDir, "faq.txt"),
                           Icon::Exclamation);
        return;
    }
    std::ifstream file(*path, std::ios::binary);
    std::string text;
    if (file.is_open()) text.assign(std::istreambuf_iterator<char>(file), {});
    if (!file.is_open() || file.bad()) {
        app_.messages.show("No se pudo leer el archivo de ayuda " + *path, Icon::Exclamation);
        return;
    }
    ayuda_ = std::move(text);
    Ayuda.setCaption("Ayuda y preguntas frecuentes - " + *path);
    Ayuda.setLoaded(true);
    // Already up, it shows the file as it is now and comes to the front.
    if (Ayuda.visible())
        Ayuda.refresh();
    else
        Ayuda.setVisible(true);
}

}  // namespace tamborel
