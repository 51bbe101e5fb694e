#include "app/audio_export.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/services.h"
#include "io/soundfont.h"
#include "platform/audio_render.h"
#include "platform/render_output.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

namespace tamborel {

namespace {

// The song's messages for the render, its steps played as the render asks for them. The
// messages of the steps played so far that lie before the step marked last are final:
// they are handed over in frame order (in the order they came on the same frame).
class SongSource : public RenderSource {
  public:
    SongSource(const ExportJob& job, const SessionData& session, int steps, int64_t end)
        : play_(session), steps_(steps), end_(end) {
        play_.start(job.source);
        keep(play_.output().take());
    }

    bool more(int64_t frame, std::vector<RenderEvent>& into) override {
        RenderOutput& out = play_.output();
        while (played_ < steps_ && out.markedFrame() <= frame) {
            out.tick();
            ++played_;
            keep(out.take());
        }
        if (played_ >= steps_ && !ended_) {
            out.endNotes(end_);
            keep(out.take());
            ended_ = true;
        }
        const int64_t before = ended_ ? INT64_MAX : out.markedFrame();
        std::stable_sort(
            waiting_.begin(), waiting_.end(),
            [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });
        auto final = std::partition_point(waiting_.begin(), waiting_.end(),
                                          [&](const RenderEvent& e) { return e.frame < before; });
        into.insert(into.end(), waiting_.begin(), final);
        waiting_.erase(waiting_.begin(), final);
        handed_ = before;
        return !(ended_ && waiting_.empty());
    }

  private:
    void keep(std::vector<RenderEvent> events) {
        for (const RenderEvent& e : events)
            if (e.frame < handed_)
                throw std::logic_error("a message of the song before those already rendered");
        waiting_.insert(waiting_.end(), events.begin(), events.end());
    }
    ExportPlay play_;
    int steps_;
    int64_t end_;
    // The steps played: the first one as the song starts.
    int played_ = 1;
    bool ended_ = false;
    // The messages made and not yet handed over, and the frame those handed over lie before.
    std::vector<RenderEvent> waiting_;
    int64_t handed_ = 0;
};

}  // namespace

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

    // A first playing of the song tells where the notes fall and where it ends; the render
    // then plays it again, a stretch ahead of the sound, so that the song's messages are never
    // held whole.
    RenderPlan plan;
    {
        ExportPlay play(session);
        if (auto c = play.complaint()) return exportFailed(*c);
        play.start(job.source);
        if (auto c = play.complaint()) return exportFailed(*c);
        auto look = [&] { plan.notePlaces |= notePlacesOf(play.output().take()); };
        play.play(steps, [&] {
            look();
            return true;
        });
        if (auto c = play.complaint()) return exportFailed(*c);
        plan.end = play.output().nextStepFrame();
        look();
    }
    SongSource source(job, session, steps, plan.end);

    RenderSettings settings;
    // The session's SoundFont, where this machine has it and can play it; else the default.
    settings.soundFont =
        job.soundFont.empty() ? sessionSoundFont(session.soundFont).path : job.soundFont;
    std::optional<RenderedFile> file;
    try {
        file = renderToFile(source, plan, settings, path, progress);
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
    bars_ = bars;
    ExportJob job;
    job.source = line;
    job.bars = bars;
    for (const SongLine& entry : app_.comun.songLines)
        if (entry.info.mode == line) run(job, entry.info.loop);
}

void AudioExport::run(ExportJob job, const std::string& name) {
    SaveRequest request{
        "Exportar audio", folder(), name + ".wav", {"Audio WAV (*.wav)", "Audio FLAC (*.flac)"}};
    std::string path = app_.dialogs().saveFile(request);
    if (path.empty()) return;
    job.programDir = app_.services.programDir;
    job.dataDir = app_.services.dataDir;
    SessionData session = captureSession(app_);
    auto progress = app_.dialogs().progress("Exportar audio", "Exportando " + path + " ...");
    ExportResult r = exportAudio(session, job, path, progress.get());
    progress.reset();
    if (r.outcome == ExportOutcome::Failed) app_.messages.show(r.message, Icon::Exclamation);
    if (r.outcome == ExportOutcome::Written)
        app_.mdi().Estado("Audio exportado: " + lengthText(r.seconds) + " en " + path);
}

std::string lengthText(double seconds) {
    const long long total = std::llround(std::max(seconds, 0.0));
    const long long h = total / 3600, min = total / 60 % 60, s = total % 60;
    std::string text;
    if (h > 0) text = std::to_string(h) + " h ";
    if (h > 0 || min > 0) text += std::to_string(min) + " min ";
    return text + std::to_string(s) + " s";
}

int exportSessionFile(const std::string& sessionPath, const std::string& outPath,
                      const ExportJob& job, std::string& error) {
    SessionData data;
    if (!readExportSession(sessionPath, data, error)) return 1;
    // A SoundFont this machine lacks or cannot play: the default one plays, and the
    // musician is told.
    if (job.soundFont.empty())
        if (const std::string note = sessionSoundFont(data.soundFont).note; !note.empty())
            std::fprintf(stderr, "tamborel: %s; suena el predeterminado\n", note.c_str());
    ExportResult r = exportAudio(data, job, outPath, nullptr);
    if (r.outcome != ExportOutcome::Written) {
        error = r.message;
        return 1;
    }
    return 0;
}

}  // namespace tamborel
