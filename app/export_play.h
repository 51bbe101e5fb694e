#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/comun.h"
#include "io/session_file.h"
#include "model/desk_model.h"

// What the exports share: a session's song, or one line's loop, played over the session's
// own models by the engine (the lines' steps, the song player, the step clock, the song
// recorder) into an output that opens no device and whose clock moves only when the export
// raises the next tick. No window takes part, and the musician's program, its device and its
// song are left alone.
namespace tamborel {

class RenderOutput;

// What an export plays: the song (PlayMode::Song), or the loop of the line that plays in
// that mode alone.
using ExportSource = PlayMode;

struct ExportJob {
    ExportSource source = ExportSource::Song;
    // The bars a line's loop plays (not used for the song).
    int bars = 4;
    // The program's folders.
    std::string programDir = ".";
    std::string dataDir;
    // Empty: the built-in synthesizer's SoundFont.
    std::string soundFont;
};

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    // Why it failed, for the musician; for a file written, what the program said while it
    // played the song (empty when it said nothing).
    std::string message;
    // What was written.
    double seconds = 0;
    double gain = 1;
};

ExportResult exportFailed(std::string message);

// How many steps the job plays: the song's rows Desde to Hasta once (Hasta at most the
// song's last row), or the bars of a line's loop. None, with `problem` saying why, when
// there is nothing to play.
int exportSteps(const SessionData& session, const ExportJob& job, std::string& problem);

// Reads a session file for a command-line export; false, with `error` saying why, when it
// cannot be opened.
bool readExportSession(const std::string& path, SessionData& data, std::string& error);

// The session's lines and desk in the models, as opening the session in the program leaves
// them: the boxes' texts, the programs they ask for, the pattern shown, the chord-type boxes
// (a type in one is the shown pattern's), the banks, the lines the Mudo and Solo boxes
// silence, and the number the steps' chances start their draws from.
void loadSessionModels(const SessionData& session, Comun& comun, DeskModel& desk);

// One playing of a session for an export. It asks nobody anything: what it would tell the
// musician is kept, and the first of it is its complaint.
class ExportPlay {
  public:
    explicit ExportPlay(const SessionData& session);
    ~ExportPlay();
    ExportPlay(const ExportPlay&) = delete;
    ExportPlay& operator=(const ExportPlay&) = delete;

    RenderOutput& output();

    // The song is recorded into `path` as the desk's recording writes it, and plays its rows
    // once. Before start().
    void record(const std::string& path);
    // The recording's file is open: the song has not ended yet.
    bool recording() const;
    // The recording's file is on disk.
    bool written() const;

    // Starts the song or the line's loop as its Inicio does: its first step is handed over
    // at once. A song or line that cannot start says why and plays nothing.
    void start(ExportSource source);
    // Raises the ticks of the steps after the first, `steps` steps in all, or fewer when
    // `goOn` turns false first.
    void play(int steps, const std::function<bool()>& goOn = nullptr);
    // Stops the song as its Fin does: a recording still open is closed.
    void stop();

    // The first thing the playing had to tell, if any.
    std::optional<std::string> complaint() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> p_;
};

}  // namespace tamborel
