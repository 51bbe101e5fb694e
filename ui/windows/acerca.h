#pragma once

#include "ui/controls.h"

namespace tamborel {

class App;

// The about box "Acerca de ....": what the program is, where help is found, and the
// button that opens the help text faq.txt.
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
    void Show();
    // "&Ver FAQ": opens faq.txt with the desktop's program for text files; says so, with
    // the file's path, when the file is missing or nothing opens it.
    void Command1_Click();

  private:
    App& app_;
};

}  // namespace tamborel
