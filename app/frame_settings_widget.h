#pragma once

#include <QString>

namespace tamborel {
class App;
namespace ui {

class MainFrame;

// What the frame keeps from one run to the next, in a settings file of its own: the
// frame's geometry, each child window's place and state (shown, minimized, maximized) or
// the arrangement they follow, and the chosen output device and MIDI input by their names.
// Nothing musical is kept: sessions do that. A file that is missing or cannot be read leaves
// everything as a first start has it, with no message.
class FrameSettings {
  public:
    FrameSettings(MainFrame& frame, App& app, QString path);
    // The file in the user's configuration folder.
    static QString defaultPath();

    // The frame's geometry; false when the file has none that can be used (the frame is
    // then shown as at a first start).
    bool restoreFrame();
    // The child windows, once the frame is shown; the device window and the device are put
    // back when the device window is first made.
    void restoreWindows();
    void save();

  private:
    bool readable() const;
    MainFrame& frame_;
    App& app_;
    QString path_;
};

}  // namespace ui
}  // namespace tamborel
