#include "windows/audio_export.h"

#include <QFile>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/services.h"
#include "desk/mesa.h"
#include "lines/bass/bajo1.h"
#include "lines/chords/bajo2.h"
#include "lines/percussion/percusion.h"
#include "platform/audio_render.h"
#include "platform/render_output.h"
#include "windows/app.h"
#include "windows/mdiform.h"

namespace tamborel {

namespace {

constexpr int kStepsPerBar = 16;
// The share of the progress bar the rendering takes; writing the file takes the rest.
constexpr double kRenderShare = 0.95;

// What the program of the export shows is kept, to be told to the musician once; it asks
// nothing (a question is answered Yes, as the program's own questions expect).
class KeptDialogs : public Dialogs {
  public:
    Answer show(const MessageBox& box) override {
        shown.push_back(box);
        return box.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    std::vector<MessageBox> shown;
};

// The export's program draws nothing at random and opens no files.
class NoRandom : public Random {
  public:
    void reseedFromClock() override {}
    double next() override { return 0; }
};
class NoOpener : public FileOpener {
  public:
    bool open(const std::string&) override { return false; }
};

// A program of its own for the export: the windows' logic over an output that renders.
struct RenderProgram {
    KeptDialogs dialogs;
    NoRandom random;
    NoOpener opener;
    RenderOutput* output = nullptr;
    std::unique_ptr<App> app;

    explicit RenderProgram(const ExportJob& job) {
        app = std::make_unique<App>(AppServices{dialogs, random, opener,
                                                [this] {
                                                    auto o = std::make_unique<RenderOutput>();
                                                    output = o.get();
                                                    return o;
                                                },
                                                job.programDir, job.dataDir});
        app->quit = [] {};
        app->mdi().Load();
        app->devices();
    }
    // The first message the program showed, if any.
    std::optional<std::string> complaint() const {
        if (dialogs.shown.empty()) return std::nullopt;
        return dialogs.shown.front().text;
    }
};

std::optional<int> wholeNumber(const std::string& text) {
    try {
        double v = num::value(text);
        if (v != std::floor(v) || v < -32768 || v > 32767) return std::nullopt;
        return static_cast<int>(v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// How many steps the job plays, or why it plays none.
int stepsOf(const SessionData& session, const ExportJob& job, std::string& problem) {
    if (job.source != ExportSource::Song) {
        if (job.bars < 1) problem = "El numero de compases debe ser 1 o mas.";
        return job.bars * kStepsPerBar;
    }
    size_t rows = 0;
    for (const auto& list : session.desk.song)
        rows = std::max(rows, list.size());
    if (rows == 0) {
        problem = "La cancion no tiene ninguna fila: no hay nada que exportar.";
        return 0;
    }
    auto from = wholeNumber(session.desk.from);
    auto to = wholeNumber(session.desk.to);
    if (!from || !to) {
        problem =
            "Los cuadros \"Desde:\" y \"Hasta:\" deben contener los numeros de la primera "
            "y la ultima fila a exportar.";
        return 0;
    }
    // The song ends at its last row.
    int last = std::min(*to, static_cast<int>(rows) - 1);
    if (*from < 0 || *from > last) {
        problem =
            "Las filas de \"Desde:\" a \"Hasta:\" no son filas de la cancion: no hay "
            "nada que exportar.";
        return 0;
    }
    return (last - *from + 1) * kStepsPerBar;
}

void start(App& app, ExportSource source) {
    switch (source) {
        case ExportSource::Song:
            app.mesa().Inicio_Click();
            break;
        case ExportSource::Percussion:
            app.percusion().Inicio_Click();
            break;
        case ExportSource::Bass:
            app.bajo1().Inicio_Click();
            break;
        case ExportSource::Chords:
            app.bajo2().Inicio_Click();
            break;
    }
}

ExportResult failed(std::string message) {
    ExportResult r;
    r.outcome = ExportOutcome::Failed;
    r.message = std::move(message);
    return r;
}

}  // namespace

ExportResult exportAudio(const SessionData& session, const ExportJob& job, const std::string& path,
                         Progress* progress) {
    if (!audioFormatOf(path))
        return failed("El archivo \"" + path +
                      "\" no es de un tipo de audio conocido: el nombre debe terminar en .wav "
                      "o .flac.");
    std::string problem;
    const int steps = stepsOf(session, job, problem);
    if (!problem.empty()) return failed(problem);

    std::vector<RenderEvent> events;
    int64_t end = 0;
    {
        RenderProgram program(job);
        App& app = *program.app;
        applySession(app, session);
        // The mixer's values come first, as they stand; its knobs are not turned during
        // the song.
        app.mesa().Envia_mezcla();
        if (auto c = program.complaint()) return failed(*c);
        start(app, job.source);
        if (auto c = program.complaint()) return failed(*c);
        // The clock moves only here: each tick is the next step, however long it took.
        for (int k = 1; k < steps; ++k)
            program.output->tick();
        if (auto c = program.complaint()) return failed(*c);
        end = program.output->nextStepFrame();
        program.output->endNotes(end);
        events = program.output->events();
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });

    struct Scaled : Progress {
        Progress* to;
        bool advance(double done) override { return !to || to->advance(done * kRenderShare); }
    } scaled;
    scaled.to = progress;
    RenderSettings settings;
    settings.soundFont = job.soundFont;
    std::optional<RenderedAudio> audio;
    try {
        audio = renderOffline(events, end, settings, &scaled);
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    ExportResult result;
    if (!audio) {
        result.outcome = ExportOutcome::Cancelled;
        return result;
    }
    try {
        bool done = writeAudioFile(path, *audio, [&](double written) {
            return !progress || progress->advance(kRenderShare + (1 - kRenderShare) * written);
        });
        if (!done) {
            result.outcome = ExportOutcome::Cancelled;
            return result;
        }
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    if (progress) progress->advance(1);
    result.outcome = ExportOutcome::Written;
    result.seconds = static_cast<double>(audio->frames()) / audio->sampleRate;
    result.gain = audio->gain;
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
    const char* names[] = {"cancion", "percusion", "bajo", "acordes"};
    run(job, names[static_cast<int>(line)]);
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
}

int exportSessionFile(const std::string& sessionPath, const std::string& outPath,
                      const ExportJob& job, std::string& error) {
    SessionData data;
    try {
        data = readSessionFile(sessionPath);
    } catch (const SessionError& e) {
        error = "No se pudo abrir la sesion \"" + sessionPath + "\": " + e.what +
                (e.where.empty() ? "" : " (" + e.where + ")");
        return 1;
    }
    ExportResult r = exportAudio(data, job, outPath, nullptr);
    if (r.outcome != ExportOutcome::Written) {
        error = r.message;
        return 1;
    }
    return 0;
}

}  // namespace tamborel
