#pragma once

#include <string>

namespace tamborel {
class App;
}

// What the benchmark plays, set up through the windows' own controls as a musician would:
// the percussion line alone at a tempo, or a song of the three lines on the desk.
namespace bench {

enum class Piece { Percussion, Song };

struct Case {
    std::string name;  // "perc120", "perc250", "song"
    Piece piece = Piece::Percussion;
    int tempo = 120;
    int tempoAfter = 0;  // a tempo set on the desk half way through; 0: none
    // The toms and the ride play each step's number, so that no two steps of a bar hand
    // over the same notes (for telling a step lost whole from a late one); otherwise the
    // drums play an ordinary beat.
    bool numberedSteps = false;
    // The song with a triplet chord line, repeats on the bass and drum lines and steps
    // moved earlier and later, so that many messages lie within their step.
    bool varied = false;
    static Case named(const std::string& name);
};

// Loads the main window as start-up does and writes the patterns and song into the
// windows.
void prepare(tamborel::App& app, const Case& c);
// Inicio / Fin of the window that plays the case.
void inicio(tamborel::App& app, const Case& c);
void fin(tamborel::App& app, const Case& c);
// The tempo change in the middle of a song: the desk's tempo bar moved.
void changeTempo(tamborel::App& app, int tempo);
// A knob of the mixer turned (the bass line's volume), which sends its controller at once.
void turnKnob(tamborel::App& app);

}  // namespace bench
