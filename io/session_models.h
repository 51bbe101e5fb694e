#pragma once

#include "engine/comun.h"
#include "io/session_codec.h"
#include "model/desk_model.h"

// A session's values put into the models the program plays and the windows show. No window
// takes part: the program opening a session puts it here, then each window shows its model;
// the exports put it into models of their own.
namespace tamborel {

// The session's lines, desk and chance draws' starting number into the models: the boxes' texts and
// the programs they ask for (a box whose program the port has heard already asks for nothing
// again), the bars, the banks, the pattern shown, the chord-type boxes (a type in one is the shown
// pattern's), the drum rows' mutes, the lines the Mudo and Solo boxes silence. What the lines are
// playing (their counters and the notes they left sounding) is left as it is.
void putSession(const SessionData& session, Comun& comun, DeskModel& desk);
// The lines' values as their models hold them, into the session: what their boxes say, the
// bars, the banks, the pattern shown (1 while a line shows none), the chord-type boxes' texts
// and the drum rows' mutes. What putSession puts, this gives back.
void captureLines(const Comun& comun, SessionData& session);

}  // namespace tamborel
