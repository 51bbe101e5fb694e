#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <functional>
#include <vector>

#include "engine/comun.h"
#include "io/session_codec.h"
#include "model/song.h"

// Each line's part of a session: the object the file keeps under the line's key, and its
// values between that object, the session and the line's model. The codec, the program
// saving and opening a session and the exports all go through the one table of these, so a
// new line is its values in SessionData and one entry in sessionLines().
namespace tamborel {

struct SessionLine {
    // The key of the line's object at the top of the file. A fault in it is told at a path
    // that begins with the key ("acordes.banco[3].nota[5]").
    const char* key;
    // Its place among the desk's lines: its song list (kept under "cancion" by the line's
    // key), its character in the Mudo and Solo rows, its column of knobs.
    song::Line list;
    // Its model among the program's.
    std::function<LineModel&(Comun&)> model;
    // The line's object, written from its values.
    std::function<QJsonObject(const SessionData&)> write;
    // The line's values read from its object, every value checked; throws SessionError.
    std::function<void(const QJsonValue&, SessionData&)> read;
    // The line's values as its model holds them (the program saving).
    std::function<void(const Comun&, SessionData&)> capture;
    // The line's values into its model (opening): what its boxes say and the programs they
    // ask for, its bars, its bank and the pattern shown.
    std::function<void(const SessionData&, Comun&)> put;
};

// The lines' sections, in the windows' order; a file's lines are read in this order, so a
// file with faults in two lines is told the first one's.
const std::vector<SessionLine>& sessionLines();

}  // namespace tamborel
