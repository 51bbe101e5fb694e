#include "windows/audio_export.h"

#include <QFile>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/services.h"
#include "desk/mesa.h"
#include "platform/audio_render.h"
#include "platform/render_output.h"
#include "windows/app.h"

namespace tamborel {

ExportResult exportAudio(const SessionData& session, const ExportJob& job, const std::string& path,
                         Progress* progress) {
    if (!audioFormatOf(path))
        return exportFailed(
            "El archivo \"" + path +
            "\" no es de un tipo de audio conocido: el nombre debe terminar en .wav "
            "o .flac.");
    std::string problem;
    const int steps = exportSteps(session, job, problem);
    if (!problem.empty()) return exportFailed(problem);

    std::vector<RenderEvent> events;
    int64_t end = 0;
    {
        OfflineProgram program(job);
        program.load(session);
        if (auto c = program.complaint()) return exportFailed(*c);
        program.start(job.source);
        if (auto c = program.complaint()) return exportFailed(*c);
        program.play(steps);
        if (auto c = program.complaint()) return exportFailed(*c);
        end = program.output().nextStepFrame();
        program.output().endNotes(end);
        events = program.output().events();
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });

    RenderSettings settings;
    settings.soundFont = job.soundFont;
    std::optional<RenderedFile> file;
    try {
        file = renderToFile(events, end, settings, path, progress);
    } catch (const std::exception& e) {
        return exportFailed(e.what());
    }
    ExportResult result;
    if (!file) {
        result.outcome = ExportOutcome::Cancelled;
        return result;
    }
    if (progress) progress->advance(1);
    result.outcome = ExportOutcome::Written;
    result.seconds = file->seconds();
    result.gain = file->gain;
    return result;
}

// ---- the windows ----

AudioExport::AudioExport(App& app) : app_(app) {}

std::string AudioExport::folder() const {
    return app_.services.recordingFolder();
}

void AudioExport::exportSong() {
    ExportJob job;
    job.source = ExportSource::Song;
    // The name of "Exportar a:", unless it names no file (empty, or only dots).
    std::string name = app_.mesa().Text1.text();
    run(job, name.find_first_not_of('.') == std::string::npos ? "cancion" : name);
}

void AudioExport::exportLine(ExportSource line) {
    int bars = bars_;
    if (!app_.dialogs().askWhole("Exportar audio", "Compases del bucle:", bars, 1, kMaxBars))
        return;
    // Kept only after the question is accepted, so the next export proposes the last confirmed
    // number and a cancelled one changes nothing.
    bars_ = bars;
    ExportJob job;
    job.source = line;
    job.bars = bars;
    // Indexed by the enumerator's value, so the order here must match ExportSource.
    const char* names[] = {"cancion", "percusion", "bajo", "acordes"};
    run(job, names[static_cast<int>(line)]);
}

void AudioExport::run(ExportJob job, const std::string& name) {
    SaveRequest request{
        "Exportar audio", folder(), name + ".wav", {"Audio WAV (*.wav)", "Audio FLAC (*.flac)"}};
    std::string path = app_.dialogs().saveFile(request);
    // An empty path means that no file was chosen, and the export ends silently.
    if (path.empty()) return;
    job.programDir = app_.services.programDir;
    job.dataDir = app_.services.dataDir;
    // The session is copied after the dialog closes, and the export works from this copy, not from
    // the live windows.
    SessionData session = captureSession(app_);
    auto progress = app_.dialogs().progress("Exportar audio", "Exportando " + path + " ...");
    ExportResult r = exportAudio(session, job, path, progress.get());
    // Takes the progress display away before a failure message appears. A cancelled export shows
    // no message.
    progress.reset();
    if (r.outcome == ExportOutcome::Failed) app_.messages.show(r.message, Icon::Exclamation);
}

int exportSessionFile(const std::string& sessionPath, const std::string& outPath,
                      const ExportJob& job, std::string& error) {
    SessionData data;
    if (!readExportSession(sessionPath, data, error)) return 1;
    ExportResult r = exportAudio(data, job, outPath, nullptr);
    if (r.outcome != ExportOutcome::Written) {
        error = r.message;
        return 1;
    }
    return 0;
}

}  // namespace tamborel
