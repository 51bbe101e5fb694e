#pragma once

#include <QByteArray>
#include <string>

#include "io/session_file.h"

// Sessions: everything a musician made or set, kept in a file between runs. The file's text
// and its checks are io/session_codec.h, the file on disk io/session_file.h; here the
// program is read into a session and a session into the program.
//
// Opening checks the whole file first and applies nothing unless all of it is right; then
// it stops whatever plays, puts the session into the models (io/session_models.h) and has
// every window show its model through its own controls, so that what a control's change
// sends (a knob's control changes, a program picked) goes out as a hand's change would.
// Saving writes a temporary file beside the target and renames it over the old one only
// when it is complete.
namespace tamborel {

class App;

// Reads what the program holds now. Creates the device window when it does not exist yet;
// without `withDevice`, leaves the device out (empty) and the device window as it is.
SessionData captureSession(App& app, bool withDevice = true);
// Stops whatever plays, puts a checked session into the models and has the windows show
// them. Returns the name of the session's device when no such device exists (the
// first entry of the device list is chosen then), an empty text otherwise.
std::string applySession(App& app, const SessionData& data);

// "&Guardar sesion...": saves the program into path. On failure the musician is told why
// and the file that was there before is left as it was. Returns true when saved.
bool saveSession(App& app, const std::string& path);
// "&Abrir sesion...": opens the session in path. A file that is no good session is
// refused with a message saying what is wrong and where, and nothing changes. Returns true
// when opened.
bool openSession(App& app, const std::string& path);

}  // namespace tamborel
