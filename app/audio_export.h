#pragma once

#include <optional>
#include <string>

#include "app/export_play.h"

// Exporting the song, or one line's loop, as an audio file: what the built-in synthesizer
// plays, rendered offline from the session's models.
namespace tamborel {

class App;
class Progress;

// Plays the session's song (its rows Desde to Hasta once) or a line's loop over its models,
// with the mixer's values sent first, renders it offline and writes it to path
// (".wav" or ".flac"). Nothing is written when it fails or is cancelled.
ExportResult exportAudio(const SessionData& session, const ExportJob& job, const std::string& path,
                         Progress* progress);

// The export of the windows: "Exportar &audio..." of the desk, "Exportar audio..." of each
// line window. Asks for the file (and a line's number of bars), shows the progress and
// tells the musician what went wrong.
class AudioExport {
  public:
    explicit AudioExport(App& app);

    static constexpr int kDefaultBars = 4;
    static constexpr int kMaxBars = 999;

    // The desk's button.
    void exportSong();
    // A line window's loop.
    void exportLine(ExportSource line);

    // The folder the save dialog starts in: where recordings are written.
    std::string folder() const;

  private:
    void run(ExportJob job, const std::string& name);
    App& app_;
    int bars_ = kDefaultBars;
};

// How long a sound lasts, to the nearest second, as the status line tells it: "45 s",
// "2 min 8 s", "1 h 2 min 5 s".
std::string lengthText(double seconds);

// `tamborel --export-audio OUT SESSION`: renders a saved session's song to OUT. Returns the
// exit status; what went wrong is written to `error`.
int exportSessionFile(const std::string& sessionPath, const std::string& outPath,
                      const ExportJob& job, std::string& error);

}  // namespace tamborel
