#pragma once

#include <QString>
#include <vector>

// The whole benchmark: which parts run, with which loads, in which order.
namespace bench {

// A load on the machine while a case plays.
struct Load {
    QString name;
    int stallMs = 0;         // the window thread stalled this long ...
    int everyMs = 200;       // ... this often
    bool busyCores = false;  // a busy loop on every core
};

struct Plan {
    int steps = 500;
    std::vector<int> periods;
    // Loads played one after the other; loads in one group play at the same time.
    std::vector<std::vector<Load>> loadGroups;
    // How many private JACK servers run at once (the machine has room for eight, shared
    // with every other JACK user).
    int servers = 2;
    int synthSteps = 500;
    int synthPrograms = 256;  // programs chosen while the synthesizer's stream runs
    int driftSteps = 10000;   // the percussion line at tempo 250 through JACK, period 1024
    int startups = 7;
    double playSeconds = 10;
    int exportBars = 64;
    // The command-line audio export: the best of this many runs of the exportBars-row song,
    // and a song of exportLongRows rows stopped after exportLongSeconds.
    int exportRuns = 3;
    int exportLongRows = 32768;
    double exportLongSeconds = 60;
    // The desk's undo: entries typed into a song of this many rows.
    int undoRows = 32768;
    int undoEdits = 300;
    // The desk's song stepped offscreen: this many steps of a song of each length.
    int deskSteps = 3200;
    int deskLongRows = 2048;
    // Following jack_midi_clock at tempo 128 for this long.
    double clockSeconds = 30;
    // The short form, as continuous integration runs it: its figures go into the build
    // folder, not into bench/results/ of the source tree.
    bool shortRun = false;
    static Plan full();
    static Plan shortForm();
};

int orchestrate(const Plan& plan);

}  // namespace bench
