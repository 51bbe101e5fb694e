#pragma once

#include "ui/controls.h"

namespace tamborel {

class App;

// The about box "Acerca de ....": what the program is, where help is found, and the
// button that shows the help text faq.txt in a window of the program's own.
class Acerca {
  public:
    explicit Acerca(App& app);
    WindowState form{"Acerca"};
    TextControl Label6{"Label6"};  // top line: where updates are found
    TextControl Label1{"Label1"};  // a paragraph to the musician
    TextControl Label2{"Label2"};
    TextControl Label3{"Label3"};
    TextControl Label4{"Label4"};
    TextControl Label5{"Label5"};
    ButtonControl Command1{"Command1"};
    // The help text's window: its caption names the file, `ayuda` holds the file's text.
    WindowState Ayuda{"Ayuda"};
    const std::string& ayuda() const { return ayuda_; }
    void Show();
    // "&Ver FAQ": reads faq.txt (beside the program, else the installed one) and shows it in
    // the help window; says so, with the file's path, when the file is missing or cannot be
    // read. Nothing outside the program is needed to read it.
    void Command1_Click();

  private:
    App& app_;
    std::string ayuda_;
};

}  // namespace tamborel
