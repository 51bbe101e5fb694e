#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/windows/session.h"

// What the exports share: a session's song, or one line's loop, played in a program of its
// own over an output that opens no device and whose clock moves only when the export raises
// the next tick. The musician's program, its device and its windows are left alone.
namespace tamborel {

class App;
class RenderOutput;

enum class ExportSource { Song, Percussion, Bass, Chords };

struct ExportJob {
    ExportSource source = ExportSource::Song;
    // The bars a line's loop plays (not used for the song).
    int bars = 4;
    // The program's folders, for the program lists the copy loads.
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

// The export's own program. It asks the musician nothing: a question is answered Yes, as the
// program's own questions expect, and what it shows is kept to be told once.
class OfflineProgram {
  public:
    explicit OfflineProgram(const ExportJob& job);
    ~OfflineProgram();
    OfflineProgram(const OfflineProgram&) = delete;
    OfflineProgram& operator=(const OfflineProgram&) = delete;

    App& app();
    RenderOutput& output();

    // Applies the session, then sends the mixer's values as they stand (its knobs are not
    // turned during the song).
    void load(const SessionData& session);
    // Starts the song or the line's loop: its first step is handed over at once.
    void start(ExportSource source);
    // Raises the ticks of the steps after the first, `steps` steps in all, or fewer when
    // `goOn` turns false first.
    void play(int steps, const std::function<bool()>& goOn = nullptr);

    // The first message the program showed, if any.
    std::optional<std::string> complaint() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tamborel
