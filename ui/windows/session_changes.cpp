#include "ui/windows/session_changes.h"

#include <cstdio>
#include <filesystem>

#include "io/session_file.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

namespace tamborel {

SessionChanges::SessionChanges(App& app) : app_(app) {
    // The windows' edits are looked at as soon as they are made.
    auto look = [this] { check(); };
    for (const LineWindow& line : app.lineWindows())
        line.edited.connect(look);
    app.mesa().edits.Edited.connect(look);
    // A clean end takes the recovery file with it.
    app.leaving.connect([this] { removeRecovery(); });
    startedEmpty();
    title_ = title();
}

SessionData SessionChanges::content() {
    return captureSession(app_, false);
}

void SessionChanges::saved(const std::string& path) {
    path_ = path;
    fromRecovery_ = false;
    saved_ = content();
    check();
}

void SessionChanges::startedEmpty() {
    path_.clear();
    fromRecovery_ = false;
    saved_ = content();
    check();
}

void SessionChanges::recovered() {
    path_.clear();
    fromRecovery_ = true;
    check();
}

bool SessionChanges::changed() {
    changed_ = fromRecovery_ || !(content() == saved_);
    return changed_;
}

std::string SessionChanges::title() const {
    const std::string caption = app_.mdi().form.caption();
    if (!changed_ && path_.empty()) return caption;
    std::string name = path_.empty() ? (fromRecovery_ ? "Trabajo recuperado" : "Sin titulo")
                                     : std::filesystem::path(path_).stem().string();
    return name + (changed_ ? "*" : "") + " - " + caption;
}

void SessionChanges::check() {
    changed();
    const std::string now = title();
    if (now == title_) return;
    title_ = now;
    TitleChanged();
}

bool SessionChanges::letGo() {
    if (!changed()) return true;
    const Answer a = app_.messages.show(MessageBox{"¿Guardar los cambios en la sesion?",
                                                   Buttons::SaveDiscardCancel, Icon::Exclamation,
                                                   kProgramTitle});
    if (a == Answer::Discard) return true;
    if (a != Answer::Save) return false;
    std::string target = path_;
    if (target.empty()) {
        target = app_.dialogs().saveFile({"Guardar sesion",
                                          app_.services.recordingFolder(),
                                          "sesion.tamborel",
                                          {"Sesiones de Tamborel (*.tamborel)"}});
        if (target.empty()) return false;
    }
    return saveSession(app_, target);
}

bool SessionChanges::keepRecovery() {
    if (recoveryPath_.empty() || app_.messages.inTick()) return false;
    if (!changed()) {
        if (written_) removeRecovery();
        return false;
    }
    // The device by its name once the device window exists; before, none was chosen, and
    // the window is not made for this.
    SessionData now = captureSession(app_, app_.hasDevices());
    if (written_ && *written_ == now) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(recoveryPath_).parent_path(), ec);
    // Written as a session is saved: the file there before stays whole until the new one is.
    if (!writeSessionFile(recoveryPath_, now).empty()) return false;
    written_ = std::move(now);
    return true;
}

void SessionChanges::removeRecovery() {
    written_.reset();
    if (recoveryPath_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(recoveryPath_, ec);
}

}  // namespace tamborel
