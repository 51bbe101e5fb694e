#include "app/midi_export.h"

#include "engine/services.h"
#include "platform/render_output.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

namespace tamborel {

ExportResult exportMidi(const SessionData& session, const ExportJob& job, const std::string& path) {
    ExportJob song = job;
    song.source = ExportSource::Song;
    std::string problem;
    const int steps = exportSteps(session, song, problem);
    if (!problem.empty()) return exportFailed(problem);

    ExportPlay play(session);
    // Nothing is rendered: the recording writes what the song hands over.
    play.output().setKeeping(false);
    if (auto c = play.complaint()) return exportFailed(*c);
    play.record(path);
    play.start(ExportSource::Song);
    // A recorded song stops by itself after its last row; one held on a row that names no
    // pattern is stopped there, as the musician would stop it.
    play.play(steps, [&play] { return play.recording(); });
    if (play.recording()) play.stop();
    const auto said = play.complaint();
    if (!play.written())
        return exportFailed(said ? *said : "No se pudo escribir el archivo \"" + path + "\".");
    ExportResult r;
    r.outcome = ExportOutcome::Written;
    r.message = said.value_or(std::string());
    return r;
}

MidiExport::MidiExport(App& app) : app_(app) {}

void MidiExport::exportSong() {
    // The name of "Exportar a:", unless it names no file (empty, or only dots).
    const std::string typed = app_.mesa().Text1.text();
    const std::string name = typed.find_first_not_of('.') == std::string::npos ? "cancion" : typed;
    const std::string path = app_.dialogs().saveFile(SaveRequest{"Exportar MIDI",
                                                                 app_.services.recordingFolder(),
                                                                 name + ".mid",
                                                                 {"Archivos MIDI (*.mid)"}});
    if (path.empty()) return;
    ExportJob job;
    job.programDir = app_.services.programDir;
    job.dataDir = app_.services.dataDir;
    ExportResult r = exportMidi(captureSession(app_), job, path);
    if (!r.message.empty()) app_.messages.show(r.message, Icon::Exclamation);
    if (r.outcome == ExportOutcome::Written) app_.mdi().Estado("MIDI exportado en " + path);
}

int exportMidiSessionFile(const std::string& sessionPath, const std::string& outPath,
                          const ExportJob& job, std::string& error) {
    SessionData data;
    if (!readExportSession(sessionPath, data, error)) return 1;
    ExportResult r = exportMidi(data, job, outPath);
    error = r.message;
    return r.outcome == ExportOutcome::Written ? 0 : 1;
}

}  // namespace tamborel
