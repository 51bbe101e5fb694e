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

    const std::array<bool, 3> sounding = linesSounding(desk.mute, desk.solo);
    const std::array<LineModel*, 3> lines = c.lines();
    for (size_t k = 0; k < 3; ++k)
        lines[k]->silenced = !sounding[k];
}

void captureLines(const Comun& c, SessionData& d) {
    for (const SessionLine& line : sessionLines())
        line.capture(c, d);
}

}  // namespace tamborel
