#pragma once

#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace tamborel {

// Starts the frame and readies the desk to play a song of one row, pattern 1 on the three
// lines, with boxes the desk's Inicio accepts: for tests and benchmarks that start and stop
// the song from outside (another clock, a transport).
inline void readyOneRowSong(App& app) {
    app.mdi().Load();
    app.bajo1().Combo1.setText("1");
    app.bajo2().Combo1.setText("1");
    app.percusion().Combo2.setText("0");
    app.bajo1().Combo2.setText("0");
    app.bajo2().Combo2.setText("0");
    for (auto& list : app.mesa().List1)
        list.addItem("1");
    app.mesa().Desde.setText("0");
    app.mesa().Hasta.setText("0");
}

}  // namespace tamborel
