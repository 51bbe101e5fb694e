#include "engine/song_player.h"

#include <exception>
#include <initializer_list>

#include "engine/comun.h"
#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

std::string boxProblem(const LineNames& names, const PitchedLineModel& line) {
    return music::lineBoxProblem(names.window, names.octaveLabel, line.octaveBox,
                                 names.channelLabel, line.channelBox);
}

// The channel a line's remembered notes end on when its boxes keep it silent: theirs, or
// before it started any, the one its channel box shows; 0 when that box holds no channel.
int16_t silencedRelease(const LineModel& line, const std::string& box) {
    if (line.channel > 0) return line.channel;
    return song::holdsWholeNumber(box, 1, 16) ? num::toInt16(box) : int16_t(0);
}

}  // namespace

std::string SongPlayer::startProblem(const std::string& drumsWindow) const {
    const int rows = song::rows(p_.lists);
    if (rows == 0 && song::holdsWholeNumber(p_.desde, -32768, 32767))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "pero la cancion no tiene filas: anada filas con los botones de patron.";
    if (!song::holdsWholeNumber(p_.desde, 0, rows - 1))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "una fila de la cancion de 0 a " +
               num::format(rows - 1) + ".";
    if (!song::holdsNumber(p_.hasta))
        return "El cuadro \"Hasta:\" debe contener el numero de la ultima fila a tocar, "
               "de 0 a " +
               num::format(rows - 1) + ".";
    struct Box {
        const LineModel& line;
        const std::string& window;
    };
    const Box boxes[] = {
        {p_.drums, drumsWindow}, {p_.bass, bassNames.window}, {p_.chords, chordNames.window}};
    for (const Box& b : boxes)
        if (!song::holdsWholeNumber(Comun::Numero_programa(b.line.programBox), 0, 127))
            return "El cuadro \"Programa:\" de la ventana \"" + b.window +
                   "\" debe empezar con un numero de programa de 0 a 127.";
    for (const std::string& problem :
         {boxProblem(bassNames, p_.bass), boxProblem(chordNames, p_.chords)})
        if (!problem.empty()) return problem;
    return {};
}

void SongPlayer::start(int16_t row) {
    told_ = {};
    resting_ = {};
    bar_.step = 0;
    for (LineModel* line : std::initializer_list<LineModel*>{&p_.bass, &p_.chords, &p_.drums})
        line->begin(seed);
    p_.position = row;
    began_ = row;
}

bool SongPlayer::tellOnce(Told which, const std::string& problem) {
    std::string& said = told_.at(static_cast<size_t>(which));
    if (problem.empty()) {
        said.clear();
        return false;
    }
    if (problem == said) return false;
    said = problem;
    report_->told(problem);
    return true;
}

void SongPlayer::chooseRow() {
    const int row = p_.position;
    report_->rowChosen(row);
    static const char* const names[] = {"Bajo1", "Bajo2", "Percusion"};
    LineModel* const lines[] = {&p_.bass, &p_.chords, &p_.drums};
    for (int k = 0; k < song::kLines; ++k) {
        const auto& list = *p_.lists[static_cast<size_t>(k)];
        // A list that ends before this row leaves its line resting through the row.
        resting_[static_cast<size_t>(k)] = row >= static_cast<int>(list.size());
        if (resting_[static_cast<size_t>(k)]) continue;
        int16_t pattern = 0;
        try {
            pattern = song::pattern(list, row);
        } catch (const std::exception&) {
            tellOnce(kEntry,
                     "La fila " + num::format(row) + " de " + names[k] + " no es un patron");
            throw;
        }
        lines[k]->pattern = pattern;
        // The row loads the pattern's chord types afresh: each box holds its record's type.
        if (k == song::kChords) p_.chords.typeUnreadable = {};
        report_->patternChosen(static_cast<song::Line>(k), pattern);
    }
    tellOnce(kEntry, {});
}

namespace {

// A resting line plays its step as a silenced one (its notes end, none starts); the desk's
// own Mudo and Solo setting comes back after the step.
class Resting {
  public:
    Resting(LineModel& line, bool resting) : line_(line), was_(line.silenced) {
        line_.silenced = was_ || resting;
    }
    ~Resting() { line_.silenced = was_; }
    Resting(const Resting&) = delete;
    Resting& operator=(const Resting&) = delete;

  private:
    LineModel& line_;
    bool was_;
};

}  // namespace

void SongPlayer::playRow(StepSink& out, int32_t length) {
    chooseRow();
    // On the row's last step, a step played ahead of the next row's first is that row's.
    LineModel* const lines[] = {&p_.bass, &p_.chords, &p_.drums};
    if (bar_.step == kSteps - 1) {
        const int next = rowAfter();
        for (int k = 0; k < song::kLines; ++k) {
            const auto& list = *p_.lists[static_cast<size_t>(k)];
            // -1: the line rests there, or the song ends (an entry that is no pattern is
            // told when its row comes).
            int16_t pattern = -1;
            try {
                if (next >= 0 && next < static_cast<int>(list.size()))
                    pattern = song::pattern(list, next);
            } catch (const std::exception&) {
                pattern = -1;
            }
            lines[k]->ahead = pattern;
            // The desk's Mudo and Solo, without this row's rest.
            if (pattern > 0) lines[k]->quietAhead = lines[k]->silenced ? 1 : 0;
        }
    }
    struct Clear {
        LineModel* const* lines;
        ~Clear() {
            for (int k = 0; k < song::kLines; ++k) {
                lines[k]->ahead = 0;
                lines[k]->quietAhead = -1;
            }
        }
    } clear{lines};
    playBass(out, length);
    playChords(out, length);
    playDrums(out, length);
    bar_.advance();
}

int SongPlayer::rowAfter() const {
    const int rows = song::rows(p_.lists);
    const int next = p_.position + 1;
    if (next < rows && !song::pastLastRow(next, song::lastRow(p_.hasta, rows))) return next;
    if (once) return -1;
    return song::returnRow(p_.desde, rows, began_).row;
}

SongPlayer::Step SongPlayer::step(StepSink& out, int32_t length) {
    // Rows removed while the song plays can leave it past its last row: that is its end.
    if (p_.position >= song::rows(p_.lists) && endOfRows()) return Step::Ended;
    playRow(out, length);
    if (bar_.barComplete()) {
        bar_.step = 0;
        ++p_.position;
    }
    const int rows = song::rows(p_.lists);
    const song::Row last = song::lastRow(p_.hasta, rows);
    // A Hasta that holds no number (changed while the song plays) counts as the last row.
    tellOnce(kHasta, last.read ? std::string()
                               : "El cuadro \"Hasta:\" no contiene el numero de una fila: la "
                                 "cancion se toca hasta su ultima fila.");
    if (song::pastLastRow(p_.position, last) && endOfRows()) return Step::Ended;
    return Step::Played;
}

bool SongPlayer::endOfRows() {
    const song::Row back = song::returnRow(p_.desde, song::rows(p_.lists), began_);
    // A Desde that names no row of the song now leaves the song going back to the row it
    // began at.
    tellOnce(kDesde, back.read ? std::string()
                               : "El cuadro \"Desde:\" no contiene el numero de una fila de la "
                                 "cancion: la cancion vuelve a la fila " +
                                     num::format(began_) + ".");
    p_.position = static_cast<int16_t>(back.row);
    // A song played once stops once its last step, just handed over, has sounded.
    return once;
}

void SongPlayer::playBass(StepSink& out, int32_t length) {
    BassModel& line = p_.bass;
    Resting resting(line, resting_[song::kBass]);
    report_->stepStarts(line);
    // A bad octave or channel box silences this line only, with one message; the song and
    // the other lines go on, and the line's counter keeps in step with theirs.
    const std::string problem = boxProblem(bassNames, line);
    if (tellOnce(kBass, problem)) {
        if (const int16_t ch = silencedRelease(line, line.channelBox); ch > 0) {
            out.note(line, line.last, 0, ch, length);
            line.delta = 0;
        }
    }
    if (!problem.empty()) {
        skipSteps(line, line.shown().Pasos, line.shown().Tresillo);
        return;
    }
    playBassStep(line, out, length);
}

void SongPlayer::playChords(StepSink& out, int32_t length) {
    ChordModel& line = p_.chords;
    Resting resting(line, resting_[song::kChords]);
    // The first failure, such as a chord type that is no number 0 to 255, ends the step
    // quietly before the counter moves on: the next tick plays the same step again.
    try {
        report_->stepStarts(line);
        // A bad octave or channel box silences this line only, as on the bass line.
        const std::string problem = boxProblem(chordNames, line);
        if (tellOnce(kChords, problem)) {
            if (const int16_t ch = silencedRelease(line, line.channelBox); ch > 0)
                for (int16_t n : line.last) {
                    out.note(line, n, 0, ch, length);
                    line.delta = 0;
                }
        }
        if (!problem.empty()) {
            skipSteps(line, line.shown().Pasos, line.shown().Tresillo);
            return;
        }
        playChordStep(line, out, length);
    } catch (const std::exception&) {
    }
}

void SongPlayer::playDrums(StepSink& out, int32_t length) {
    Resting resting(p_.drums, resting_[song::kDrums]);
    report_->stepStarts(p_.drums);
    playDrumStep(p_.drums, out, length);
}

}  // namespace tamborel
