#include "bench/scenario.h"

#include <stdexcept>

#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace bench {

using namespace tamborel;

Case Case::named(const std::string& name) {
    if (name == "perc120") return {name, Piece::Percussion, 120, 0};
    if (name == "perc250") return {name, Piece::Percussion, 250, 0};
    if (name == "perc128") return {name, Piece::Percussion, 128, 0};
    if (name == "perc133") return {name, Piece::Percussion, 133, 0};
    if (name == "song") return {name, Piece::Song, 120, 250};
    if (name == "varied") return {name, Piece::Song, 128, 0, false, true};
    throw std::invalid_argument("unknown case " + name);
}

namespace {

// A beat: bass drum on the quarters, snare on 2 and 4, closed hi-hat on every sixteenth,
// the open one before the bar ends; the second pattern ends with two toms. With numbered
// steps the toms and the ride (rows 5 to 8) play the step's number in binary instead (the
// second pattern backwards), so that no two steps of a bar hand over the same notes.
// Rows as in the window: 1 Bombo1, 3 Tarola1, 5 Tom1 ... 8 Ride, 10 closed, 11 open hi-hat.
void drumPatterns(Comun& c, bool numbered) {
    for (int p : {1, 2})
        for (int s = 0; s < 16; ++s) {
            auto& cell = c.drums.bank[size_t(p)].celda;
            cell[1][size_t(s)] = s % 4 == 0;
            cell[3][size_t(s)] = s == 4 || s == 12;
            int code = p == 1 ? s : 15 - s;
            if (!numbered) code = p == 2 && s == 13 ? 1 : p == 2 && s == 15 ? 2 : 0;
            for (int bit = 0; bit < 4; ++bit)
                cell[size_t(5 + bit)][size_t(s)] = (code >> bit) & 1;
            cell[10][size_t(s)] = s != 14;
            cell[11][size_t(s)] = s == 14;
        }
}

// A bass line with accents and a few rests, and chord lines of triads and sevenths.
void linePatterns(Comun& c) {
    const int bass[2][16] = {{0, 0, 12, 0, 7, 0, 10, 12, 0, 0, 12, 0, 7, 5, 3, 2},
                             {5, 5, 17, 5, 12, 5, 15, 17, 3, 3, 15, 3, 10, 8, 7, 5}};
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 16; ++s) {
            auto& b = c.bass.bank[size_t(p + 1)];
            b.Nota[size_t(s)] = uint8_t(bass[p][s]);
            b.Acento[size_t(s)] = s % 4 == 0;
            b.Mudo[size_t(s)] = s == 3 || s == 11;
            auto& a = c.chords.bank[size_t(p + 1)];
            a.Nota[size_t(s)] = uint8_t(p == 0 ? (s < 8 ? 0 : 5) : (s < 8 ? 9 : 7));
            a.Acorde[size_t(s)] = uint8_t(p == 0 ? 2 + (s / 4) % 4 : 3);
            a.Acento[size_t(s)] = s % 8 == 0;
            a.Mudo[size_t(s)] = s % 2 == 1;
        }
}

// The varied song: the chord line in triplets, the open hi-hat struck three times and the
// snare twice, the kick of the second beat 25 % early and the closed hi-hat's off-beats 20 %
// late, the bass line's step 7 struck four times, its step 5 30 % late and step 9 20 %
// early.
void vary(Comun& c) {
    for (size_t p : {1, 2}) {
        c.chords.bank[p].Tresillo = true;
        auto& drums = c.drums.bank[p].Var;
        drums[11].Repeticiones[14] = 3;
        drums[3].Repeticiones[12] = 2;
        drums[1].Desplazamiento[4] = -25;
        for (size_t s = 1; s < 16; s += 2)
            drums[10].Desplazamiento[s] = 20;
        auto& bass = c.bass.bank[p].Var;
        bass.Repeticiones[7] = 4;
        bass.Desplazamiento[5] = 30;
        bass.Desplazamiento[9] = -20;
    }
}

}  // namespace

void prepare(App& app, const Case& c) {
    if (!app.mdi().form.loaded()) app.mdi().Load();
    Comun& comun = app.comun;
    drumPatterns(comun, c.numberedSteps);
    Percusion& p = app.percusion();
    p.Combo2.setText("0");
    p.Command1_Click(0);
    if (c.piece == Piece::Percussion) {
        p.tempo.HScroll2.setValue(static_cast<int16_t>(c.tempo));
        return;
    }
    linePatterns(comun);
    if (c.varied) vary(comun);
    Bajo1& b1 = app.bajo1();
    b1.Combo1.setText("3");
    b1.Combo2.setText("33 Bajo electrico");
    b1.Combo3.setText("1");
    b1.Command1_Click(0);
    Bajo2& b2 = app.bajo2();
    b2.Combo1.setText("4");
    b2.Combo2.setText("4 Piano electrico");
    b2.Combo3.setText("2");
    b2.Command1_Click(0);
    Mesa& m = app.mesa();
    for (const char* row : {"1", "2", "1", "2"})
        for (auto& list : m.List1)
            list.addItem(row);
    m.Desde.setText("0");
    m.Hasta.setText("3");
    m.tempo.HScroll2.setValue(static_cast<int16_t>(c.tempo));
}

void inicio(App& app, const Case& c) {
    if (c.piece == Piece::Percussion)
        app.percusion().Inicio_Click();
    else
        app.mesa().Inicio_Click();
}

void fin(App& app, const Case& c) {
    if (c.piece == Piece::Percussion)
        app.percusion().Fin_Click();
    else
        app.mesa().Fin_Click();
}

void turnKnob(App& app) {
    KnobControl& k = app.mesa().knob(0, 0);
    k.setValue(k.value() > 60 ? 40 : 90);
}

void changeTempo(App& app, int tempo) {
    app.mesa().tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
}

}  // namespace bench
