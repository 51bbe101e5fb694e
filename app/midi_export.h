#pragma once

#include <string>

#include "app/export_play.h"

// Exporting the song as a MIDI file without playing it: the song is played at once over the
// session's models and recorded as the desk records it, so the file is the one a recording
// of the same song writes.
namespace tamborel {

class App;

// Plays the session's song (its rows Desde to Hasta once) over its models and records it
// into path. Failed when no file was written; a file written while the program
// said something (a line silenced by its boxes) comes with that message.
ExportResult exportMidi(const SessionData& session, const ExportJob& job, const std::string& path);

// "Exportar &MIDI..." of the "&Archivos" menu: asks for the file and tells the musician what
// went wrong. The program's own song and output are left alone.
class MidiExport {
  public:
    explicit MidiExport(App& app);
    void exportSong();

  private:
    App& app_;
};

// `tamborel --export-midi OUT SESSION`: records a saved session's song into OUT. Returns the
// exit status; what went wrong, or what the program said, is written to `error`.
int exportMidiSessionFile(const std::string& sessionPath, const std::string& outPath,
                          const ExportJob& job, std::string& error);

}  // namespace tamborel
