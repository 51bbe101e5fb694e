#include "io/session_models.h"

#include "engine/player.h"
#include "io/session_lines.h"

namespace tamborel {

void putSession(const SessionData& d, Comun& c, DeskModel& desk) {
    desk = d.desk;
    // Each start draws the steps' chances from the session's starting number.
    c.semilla = d.seed;
    for (const SessionLine& line : sessionLines())
        line.put(d, c);

    const auto sounding = linesSounding(desk.mute, desk.solo);
    for (const SessionLine& line : sessionLines())
        line.model(c).silenced = !sounding[line.list];
}

void captureLines(const Comun& c, SessionData& d) {
    for (const SessionLine& line : sessionLines())
        line.capture(c, d);
}

}  // namespace tamborel
