#include "engine/song_player.h"

#include <algorithm>
#include <exception>

#include "engine/comun.h"
#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

// The channel a line's remembered notes end on when its boxes keep it silent: theirs, or
// before it started any, the one its channel box shows; 0 when that box holds no channel.
int16_t silencedRelease(const SongLine& line) {
    if (line.model->channel > 0) return line.model->channel;
    if (!line.pitched) return line.info.channel;
    const std::string& box = line.pitched->channelBox;
    return song::holdsWholeNumber(box, 1, 16) ? num::toInt16(box) : int16_t(0);
}

}  // namespace

SongPlayer::SongPlayer(SongParts parts)
    : lines_(parts.lines),
      lists_(parts.lists),
      desde_(parts.desde),
      hasta_(parts.hasta),
      position_(parts.position),
      told_(kTold + lines_.size()),
      resting_(lines_.size()) {}

std::string SongPlayer::startProblem() const {
    const int rows = song::rows(lists_);
    if (rows == 0 && song::holdsWholeNumber(desde_, -32768, 32767))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "pero la cancion no tiene filas: anada filas con los botones de patron.";
    if (!song::holdsWholeNumber(desde_, 0, rows - 1))
        return "El cuadro \"Desde:\" debe contener el numero de la primera fila a tocar, "
               "una fila de la cancion de 0 a " +
               num::format(rows - 1) + ".";
    if (!song::holdsNumber(hasta_))
        return "El cuadro \"Hasta:\" debe contener el numero de la ultima fila a tocar, "
               "de 0 a " +
               num::format(rows - 1) + ".";
    for (const SongLine* line : inWindowOrder(lines_))
        if (!song::holdsWholeNumber(Comun::Numero_programa(line->model->programBox), 0, 127))
            return "El cuadro \"Programa:\" de la ventana \"" + line->info.names.window +
                   "\" debe empezar con un numero de programa de 0 a 127.";
    for (const SongLine& line : lines_)
        if (std::string problem = line.boxProblem(); !problem.empty()) return problem;
    return {};
}

void SongPlayer::start(int16_t row) {
    for (std::string& said : told_)
        said.clear();
    std::fill(resting_.begin(), resting_.end(), char(0));
    bar_.step = 0;
    for (SongLine& line : lines_)
        line.model->begin(seed);
    position_ = row;
    began_ = row;
}

bool SongPlayer::tellOnce(size_t which, const std::string& problem) {
    std::string& said = told_.at(which);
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
    const int row = position_;
    report_->rowChosen(row);
    for (size_t k = 0; k < lines_.size(); ++k) {
        SongLine& line = lines_[k];
        const auto& list = *lists_.at(k);
        // A list that ends before this row leaves its line resting through the row.
        resting_[k] = row >= static_cast<int>(list.size());
        if (resting_[k]) continue;
        int16_t pattern = 0;
        try {
            pattern = song::pattern(list, row);
        } catch (const std::exception&) {
            tellOnce(kEntry,
                     "La fila " + num::format(row) + " de " + line.info.list + " no es un patron");
            throw;
        }
        line.model->pattern = pattern;
        line.patternChosen(*line.model);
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
    if (bar_.step == kSteps - 1) {
        const int next = rowAfter();
        for (size_t k = 0; k < lines_.size(); ++k) {
            const auto& list = *lists_.at(k);
            LineModel& line = *lines_[k].model;
            // -1: the line rests there, or the song ends (an entry that is no pattern is
            // told when its row comes).
            int16_t pattern = -1;
            try {
                if (next >= 0 && next < static_cast<int>(list.size()))
                    pattern = song::pattern(list, next);
            } catch (const std::exception&) {
                pattern = -1;
            }
            line.ahead = pattern;
            // The desk's Mudo and Solo, without this row's rest.
            if (pattern > 0) line.quietAhead = line.silenced ? 1 : 0;
        }
    }
    struct Clear {
        SongLines& lines;
        ~Clear() {
            for (SongLine& line : lines) {
                line.model->ahead = 0;
                line.model->quietAhead = -1;
            }
        }
    } clear{lines_};
    for (size_t k = 0; k < lines_.size(); ++k)
        playLine(k, out, length);
    bar_.advance();
}

int SongPlayer::rowAfter() const {
    const int rows = song::rows(lists_);
    const int next = position_ + 1;
    if (next < rows && !song::pastLastRow(next, song::lastRow(hasta_, rows))) return next;
    if (once) return -1;
    return song::returnRow(desde_, rows, began_).row;
}

SongPlayer::Step SongPlayer::step(StepSink& out, int32_t length) {
    // Rows removed while the song plays can leave it past its last row: that is its end.
    if (position_ >= song::rows(lists_) && endOfRows()) return Step::Ended;
    playRow(out, length);
    if (bar_.barComplete()) {
        bar_.step = 0;
        ++position_;
    }
    const int rows = song::rows(lists_);
    const song::Row last = song::lastRow(hasta_, rows);
    // A Hasta that holds no number (changed while the song plays) counts as the last row.
    tellOnce(kHasta, last.read ? std::string()
                               : "El cuadro \"Hasta:\" no contiene el numero de una fila: la "
                                 "cancion se toca hasta su ultima fila.");
    if (song::pastLastRow(position_, last) && endOfRows()) return Step::Ended;
    return Step::Played;
}

bool SongPlayer::endOfRows() {
    const song::Row back = song::returnRow(desde_, song::rows(lists_), began_);
    // A Desde that names no row of the song now leaves the song going back to the row it
    // began at.
    tellOnce(kDesde, back.read ? std::string()
                               : "El cuadro \"Desde:\" no contiene el numero de una fila de la "
                                 "cancion: la cancion vuelve a la fila " +
                                     num::format(began_) + ".");
    position_ = static_cast<int16_t>(back.row);
    // A song played once stops once its last step, just handed over, has sounded.
    return once;
}

void SongPlayer::playLine(size_t k, StepSink& out, int32_t length) {
    SongLine& line = lines_.at(k);
    LineModel& model = *line.model;
    Resting resting(model, resting_[k] != 0);
    // A line that replays its failures (the chords' type box half typed) ends the step
    // quietly before its counter moves on: the next tick plays the same step again.
    try {
        report_->stepStarts(model);
        // A bad octave or channel box silences this line only, with one message; the song and
        // the other lines go on, and the line's counter keeps in step with theirs.
        const std::string problem = line.boxProblem();
        if (tellOnce(kTold + k, problem)) {
            if (const int16_t ch = silencedRelease(line); ch > 0)
                for (int16_t key : line.keysLeft(model)) {
                    out.note(model, key, 0, ch, length);
                    model.delta = 0;
                }
        }
        if (!problem.empty()) {
            line.skip(model);
            return;
        }
        line.play(model, out, length);
    } catch (const std::exception&) {
        if (!line.info.replays) throw;
    }
}

}  // namespace tamborel
