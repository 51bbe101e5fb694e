#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi_output.h"
#include "engine/player.h"
#include "engine/song_line.h"
#include "io/midi_file.h"
#include "model/line_model.h"
#include "model/mixer.h"

// The song's recording: what the song plays, written into a Standard MIDI File as it plays.
//
// The file: 480 ticks to the quarter note, 120 to a step; track 1 holds the tempo, and each
// change of it at the tick of the first step that plays at the new tempo, so that the file
// keeps the times the output played; each line's track follows, in the order of the song's
// lines (tracks 2, 3 and 4: the bass line, the chord line and the percussion), opened by its
// name and its program change at tick 1. Each
// track's next event is written with the track's pending delta (the `delta` of the line's
// model), which the step clock sets at every tick and the lines' steps clear after each
// event, so that all the events of a step lie at one tick.
//
// The recorder knows no window: the desk's recording and the MIDI export both drive it,
// the desk with its boxes and questions around it, the export with none.
namespace tamborel {

class SongRecorder final : public StepSink {
  public:
    // The knobs' positions, by row and column of the mixer's table.
    using Knobs = std::array<std::array<double, mixer::kColumns>, mixer::kRows>;

    // The song's lines (engine/song_line.h), whose tracks the file holds.
    explicit SongRecorder(const SongLines& lines);

    // Where a problem of the recording is told: an operation of the file's creation that
    // failed, a tempo the file cannot hold. Nobody is told until set.
    std::function<void(const std::string&)> tell;

    // The file being written.
    Midifile file;
    bool isOpen() const { return file.isOpen(); }

    // Starts the file at `path` for a song that begins at `microsPerQuarter`: the tempo, the
    // time signature, the tracks with their names, the lines' programs at tick 1 and,
    // on the same tick, every knob's position as the knob sends it, so that the file sounds
    // as the song was heard. Each operation that fails is told and the creation goes on with
    // the next; a file that could not be started records nothing.
    void create(const std::string& path, double microsPerQuarter, const Knobs& knobs);

    // A song step: the file's grid moves on to it, and `microsPerQuarter`, the tempo it plays
    // at, goes into the tempo track at its tick when it differs from the tempo the track
    // holds. A tempo the file cannot hold is told once (`shown` is the tempo as the musician
    // sees it), and the track keeps the one before.
    void step(double microsPerQuarter, const std::string& shown) noexcept;
    // The end of a song step: the pending delta a track did not use (the step sent nothing
    // on it) is kept for the track's next event, so that the track stays in time.
    void endOfStep() noexcept;

    // What the lines' steps play, each on its line's track.
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override;
    bool program(const LineModel& line, int16_t program, int16_t channel) override;
    // A note, or a control change (a knob turned), just sent on `track`: a note takes the
    // track's pending delta, another message takes it and clears it. A track that is no
    // line's (none, the tempo track) fails.
    void note(Track track, int16_t key, int16_t velocity, int16_t channel);
    void control(Track track, int16_t controller, int16_t data, int16_t channel);

    // The song stops: each line's note still sounding ends at the end of the last step
    // recorded, `end` sending the release (and writing it through note()); each on the
    // channel it started on, whatever the boxes say by now. With `firstOnStep`, the first
    // line's note (the bass's) lies on the step that sounds instead.
    using Release = std::function<void(LineModel& line, int16_t key, int16_t channel)>;
    void endNotes(bool firstOnStep, const Release& end);
    // The program is ending: the notes still sounding are ended in the file only, each one
    // that cannot be written left out.
    void endNotesInFile();
    // Completes the file on disk: every track, the tempo track too, ends where the song
    // did. Throws when it cannot be written (the take is then kept by the file as unsaved).
    void close();
    // Finishes the file at once with End of Track events of its own, the first line's (the
    // bass's) 10 ticks after its last event; throws at the first failure.
    void closeAtOnce();

  private:
    // The line whose track is `track`, with the ticks its track keeps and the tick of its
    // last event; all null for a track that is no line's.
    struct LineTrack {
        LineModel* line = nullptr;
        int32_t* kept = nullptr;
        int64_t* last = nullptr;
    };
    LineTrack trackOf(Track track);
    void message(Track track, const MidiMessage& m);
    // The closing of a recording: each line track's next event takes the time from the
    // track's last event to the end of the last step recorded; the events after it lie
    // with it.
    void prepareClose();
    // The tick of the end of the last step recorded: where the recording ends.
    int64_t end() const { return step_ + 120; }
    SongLines lines_;
    // The ticks of steps that sent no event on each line's track since its last event.
    std::vector<int32_t> kept_;
    // The tick of the last event written on each line's track.
    std::vector<int64_t> last_;
    // The tick of the step being recorded (the song's first step lies at tick 1), the tick
    // of the tempo track's last event and the tempo it holds from there.
    int64_t step_ = 0;
    int64_t tempoAt_ = 0;
    double tempo_ = 0;
    // A tempo the file cannot hold has been told once in this recording.
    bool tempoTold_ = false;
    // The notes (channel, key) the file holds as sounding: a velocity 0 note that ends none
    // of them is left out of the file.
    std::set<std::pair<int, int>> sounding_;
};

}  // namespace tamborel
