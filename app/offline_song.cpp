#include "app/offline_song.h"

#include <cmath>
#include <exception>
#include <vector>

#include "engine/services.h"
#include "model/numbers.h"
#include "model/song.h"
#include "platform/render_output.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace tamborel {

namespace {

constexpr int kStepsPerBar = 16;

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

}  // namespace

ExportResult exportFailed(std::string message) {
    ExportResult r;
    r.outcome = ExportOutcome::Failed;
    r.message = std::move(message);
    return r;
}

int exportSteps(const SessionData& session, const ExportJob& job, std::string& problem) {
    if (job.source != ExportSource::Song) {
        if (job.bars < 1) problem = "El numero de compases debe ser 1 o mas.";
        return job.bars * kStepsPerBar;
    }
    return song::rowsToPlayOnce(session.desk.song, session.desk.from, session.desk.to, problem) *
           kStepsPerBar;
}

bool readExportSession(const std::string& path, SessionData& data, std::string& error) {
    try {
        data = readSessionFile(path);
    } catch (const SessionError& e) {
        error = "No se pudo abrir la sesion \"" + path + "\": " + e.what +
                (e.where.empty() ? "" : " (" + e.where + ")");
        return false;
    }
    return true;
}

struct OfflineProgram::Parts {
    KeptDialogs dialogs;
    NoRandom random;
    NoOpener opener;
    RenderOutput* output = nullptr;
    std::unique_ptr<App> app;
};

OfflineProgram::OfflineProgram(const ExportJob& job) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.app = std::make_unique<App>(AppServices{p.dialogs, p.random, p.opener,
                                              [&p] {
                                                  auto o = std::make_unique<RenderOutput>();
                                                  p.output = o.get();
                                                  return o;
                                              },
                                              job.programDir, job.dataDir});
    p.app->quit = [] {};
    p.app->mdi().Load();
    p.app->devices();
}

OfflineProgram::~OfflineProgram() = default;

App& OfflineProgram::app() {
    return *parts_->app;
}

RenderOutput& OfflineProgram::output() {
    return *parts_->output;
}

void OfflineProgram::load(const SessionData& session) {
    App& app = *parts_->app;
    applySession(app, session);
    app.mesa().Envia_mezcla();
}

void OfflineProgram::start(ExportSource source) {
    App& app = *parts_->app;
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

void OfflineProgram::play(int steps, const std::function<bool()>& goOn) {
    // The clock moves only here: each tick is the next step, however long it took.
    for (int k = 1; k < steps && (!goOn || goOn()); ++k)
        parts_->output->tick();
}

std::optional<std::string> OfflineProgram::complaint() const {
    if (parts_->dialogs.shown.empty()) return std::nullopt;
    return parts_->dialogs.shown.front().text;
}

}  // namespace tamborel
