#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/song_line.h"
#include "model/line_model.h"
#include "model/song.h"

// The song player: step by step, each row of the song lists makes its patterns current on
// the lines, then each line plays its own step (engine/player.h) into one sink. It knows
// no window: whoever shows the song learns from it what to show (SongReport), and the live
// desk, the recording and the exports all play the song through it.
namespace tamborel {

// What the player tells whoever shows the song. Each does nothing unless overridden.
class SongReport {
  public:
    virtual ~SongReport() = default;
    // The row that plays now; its patterns are chosen next.
    virtual void rowChosen(int row) { (void)row; }
    // A line plays pattern 1 to 16 of its bank from now on (the model already says so).
    virtual void patternChosen(song::Line line, int16_t pattern) {
        (void)line;
        (void)pattern;
    }
    // A line's step is about to play the step its counter names (its lamps light).
    virtual void stepStarts(const LineModel& line) { (void)line; }
    // A problem the song tells once: a line silenced by its boxes, an entry that is no
    // pattern, a Desde or Hasta that no longer names a row.
    virtual void told(const std::string& problem) { (void)problem; }
};

// Where the song and its lines are: the lines (engine/song_line.h), each with its song list
// in the same place, the Desde and Hasta boxes, read in place, and the row counter.
struct SongParts {
    const SongLines& lines;
    song::ListsView lists;
    const std::string& desde;
    const std::string& hasta;
    int16_t& position;
};

class SongPlayer {
  public:
    explicit SongPlayer(SongParts parts);

    // The song's lines, in the order it plays them; the names they are told by can change.
    SongLines& lines() { return lines_; }
    const SongLines& lines() const { return lines_; }
    // A song that plays its rows once (a recording, an export) ends after its last row;
    // otherwise it goes back to Desde.
    bool once = false;

    // The number the lines' chance draws begin from at each start (the session's).
    uint32_t seed = 0;

    // What keeps the song from starting, in words; empty when it can start: Desde names no
    // row of the song, Hasta holds no number, a line's program box begins with no program
    // (the lines in the windows' order), a pitched line's octave or channel box holds no
    // number.
    std::string startProblem() const;

    // The song begins at `row` and its lines begin (LineModel::begin); every problem told
    // before is forgotten.
    void start(int16_t row);
    // The song's own count of the row's sixteen sixteenths, the step about to play (0 to
    // 15): a row lasts a bar of them whatever the lines' lengths, and the clock swings and
    // the desk counts beats on it.
    const LineModel& bar() const { return bar_; }
    // The row the song began at.
    int16_t began() const { return began_; }

    // Makes the current row's patterns current, then plays each line's step. A line whose
    // list ends before the row rests: its notes end, it starts none, its counter keeps in
    // step. An entry that names no pattern fails here, told once: the lines before it have
    // their patterns, the others keep theirs, and nothing plays.
    void playRow(StepSink& out, int32_t length);

    enum class Step { Played, Ended };
    // One step of the song: the row's step, then the next row after a bar of sixteen, and back
    // to Desde after the last row. Ended when a song that plays its rows once has played them
    // (then nothing more plays); a song whose rows were removed under it ends without playing.
    Step step(StepSink& out, int32_t length);

    // Line `line`'s step in the song (its place in lines()), as playRow plays it after the
    // row's patterns: a line whose octave or channel box holds no number is silent, told
    // once, its remembered notes ended, its counter in step with the others.
    void playLine(size_t line, StepSink& out, int32_t length);

    // Where the player tells what it does; none tells nobody.
    void setReport(SongReport* report) { report_ = report ? report : &quiet_; }

  private:
    // The song's own problems; each line's box problem is told apart, after them.
    enum Told { kDesde, kHasta, kEntry, kTold };
    // Tells a problem once (`which`: a Told, or kTold plus a line's place); true when it is
    // told now. An empty problem is forgotten.
    bool tellOnce(size_t which, const std::string& problem);
    // Chooses the row's patterns, one line after another.
    void chooseRow();
    // The end of the rows: back to Desde, or the end of a song played once.
    bool endOfRows();
    // The row the song plays after the current one, -1 when it ends there.
    int rowAfter() const;

    SongLines lines_;
    song::ListsView lists_;
    const std::string& desde_;
    const std::string& hasta_;
    int16_t& position_;
    SongReport quiet_;
    SongReport* report_ = &quiet_;
    std::vector<std::string> told_;
    // The lines whose list ends before the current row: they rest through it.
    std::vector<char> resting_;
    int16_t began_ = 0;
    LineModel bar_{kNoTrack};
};

}  // namespace tamborel
