#pragma once

#include <functional>
#include <optional>
#include <string>

#include "io/session_codec.h"
#include "model/signal.h"

namespace tamborel {

class App;

// Whether the windows hold work not yet saved in a session, and what keeps it from being
// lost: the frame's title with the session's name and an asterisk while changed, the
// question before the program ends or another session is opened, and the recovery file
// written while changed and removed at a clean exit.
//
// "Changed" is what a session would keep differing from what the last session opened or
// saved held (from the empty program at start-up): an edit undone back is no change, and a
// tempo or a knob moved is one. Every window's edits are looked at as they are made, the
// other settings whenever the title is brought up to date (check()).
//
// Threads: the window thread only.
class SessionChanges {
  public:
    explicit SessionChanges(App& app);

    // What the windows hold now is what the session in path holds (opened or saved).
    void saved(const std::string& path);
    // What the windows hold now is the start of the run: nothing to keep.
    void startedEmpty();
    // What the windows hold now came from the recovery file: changed, in no session yet.
    void recovered();

    bool changed();
    // The session's file (empty when the work is in none).
    const std::string& path() const { return path_; }
    // The frame's title: the program's caption alone while nothing is changed and no
    // session is open, else "ritmo* - " before it, the asterisk while changed.
    std::string title() const;
    // Looks again whether anything changed; raises TitleChanged when the title changes.
    void check();
    Signal<> TitleChanged;

    // With changes: asks "¿Guardar los cambios en la sesion?". Guardar saves into the
    // session's file, or one the save dialog gives when the work is in none; No guardar
    // lets the changes go. Returns true when the program may go on to what was asked
    // (end, open another session), false on Cancelar or a save that did not happen. Without
    // changes: true, asking nothing.
    bool letGo();

    // The recovery file; empty: none is kept (tests, a second instance).
    void setRecoveryPath(const std::string& path) { recoveryPath_ = path; }
    const std::string& recoveryPath() const { return recoveryPath_; }
    // Writes what the windows hold into the recovery file when it changed since the last
    // write; with nothing changed, no file stays. Nothing during a tick. The device is
    // written once the device window exists (it is not made for this). Returns whether it
    // wrote the file.
    bool keepRecovery();
    // A clean end: the file goes.
    void removeRecovery();

  private:
    SessionData content();
    App& app_;
    std::string path_;
    bool fromRecovery_ = false;
    SessionData saved_;
    bool changed_ = false;
    std::string title_;
    std::string recoveryPath_;
    std::optional<SessionData> written_;  // what the recovery file holds
};

}  // namespace tamborel
