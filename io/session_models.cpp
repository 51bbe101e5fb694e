#include "io/session_models.h"

#include <exception>

#include "engine/player.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

// What a line's program box asks for once it shows `text`: the program it begins with, when
// that is not the one the box asked for last.
void showProgram(LineModel& line, const std::string& text) {
    line.programBox = text;
    line.programShown(Comun::Programa_del_cuadro(text));
}

void showBars(LineModel& line, int tempo, int swing, bool eighths) {
    line.tempo = static_cast<int16_t>(tempo);
    line.swing = static_cast<int16_t>(swing);
    line.swingEighths = eighths;
}

}  // namespace

void putSession(const SessionData& d, Comun& c, DeskModel& desk) {
    desk = d.desk;
    // Each start draws the steps' chances from the session's starting number.
    c.semilla = d.seed;
    DrumModel& drums = c.drums;
    BassModel& bass = c.bass;
    ChordModel& chords = c.chords;

    showProgram(drums, d.drums.program);
    showBars(drums, d.drums.tempo, d.drums.swing, d.drums.swingEighths);
    drums.bank = d.drums.bank;
    drums.mutedRows = d.drums.mutedRows;
    drums.pattern = static_cast<int16_t>(d.drums.pattern);

    bass.octaveBox = d.bass.octave;
    showProgram(bass, d.bass.program);
    bass.channelBox = d.bass.channel;
    showBars(bass, d.bass.tempo, d.bass.swing, d.bass.swingEighths);
    bass.bank = d.bass.bank;
    bass.pattern = static_cast<int16_t>(d.bass.pattern);

    chords.octaveBox = d.chords.octave;
    showProgram(chords, d.chords.program);
    chords.channelBox = d.chords.channel;
    showBars(chords, d.chords.tempo, d.chords.swing, d.chords.swingEighths);
    chords.bank = d.chords.bank;
    chords.pattern = static_cast<int16_t>(d.chords.pattern);
    // A chord-type box holds any text; a type 0 to 255 in it (halves to even) is the type
    // of the pattern shown, anything else leaves that step unreadable.
    Patron_bajo2& shown = chords.bank.at(static_cast<size_t>(chords.pattern));
    for (size_t i = 0; i < kSteps; ++i) {
        chords.typeBoxes[i] = d.chords.chordTexts[i];
        chords.typeUnreadable[i] = true;
        try {
            const double v = num::roundHalfEven(num::value(chords.typeBoxes[i]));
            if (v >= 0 && v <= 255) {
                chords.typeUnreadable[i] = false;
                shown.Acorde[i] = static_cast<uint8_t>(v);
            }
        } catch (const std::exception&) {
        }
    }

    const std::array<bool, 3> sounding = linesSounding(desk.mute, desk.solo);
    const std::array<LineModel*, 3> lines = c.lines();
    for (size_t k = 0; k < 3; ++k)
        lines[k]->silenced = !sounding[k];
}

}  // namespace tamborel
