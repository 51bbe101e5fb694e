#include "app/export_play.h"

#include <exception>
#include <vector>

#include "app/song_lines.h"
#include "engine/comun.h"
#include "engine/player.h"
#include "engine/services.h"
#include "engine/song_line.h"
#include "engine/song_output.h"
#include "engine/song_player.h"
#include "engine/step_clock.h"
#include "io/recorder.h"
#include "io/session_models.h"
#include "model/desk_model.h"
#include "model/midi.h"
#include "model/musical_time.h"
#include "model/numbers.h"
#include "model/song.h"
#include "platform/render_output.h"

namespace tamborel {

namespace {

constexpr int kStepsPerBar = 16;

// What the playing would show is kept; a question is answered Yes, as the program's own
// questions expect.
class KeptDialogs : public Dialogs {
  public:
    Answer show(const MessageBox& box) override {
        shown.push_back(box);
        return box.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    std::vector<MessageBox> shown;
};

// The notes' length in whole milliseconds at a tempo, as a window's tempo boxes give it.
int32_t stepMs(int tempo) {
    return num::stepLength(num::fifthOfStep(num::format(tempo)));
}

}  // namespace

void loadSessionModels(const SessionData& d, Comun& c, DeskModel& desk) {
    // The lines as their windows load: every channel of a device starts at program 0, so a
    // box that begins with 0 asks for nothing.
    for (LineModel* line : c.lines()) {
        line->asked = 0;
        line->programHeard();
    }
    putSession(d, c, desk);
}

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

struct ExportPlay::Parts final : SongReport {
    KeptDialogs dialogs;
    RenderOutput out;
    Comun comun{[this]() -> MIDIOutput& { return out; }};
    Messages messages{dialogs};
    StepClock clock{comun, messages};
    DeskModel desk;
    // The export's own lines, as the program registers its.
    SongLines lines = songLines(comun);
    SongPlayer player{SongParts{lines, song::view(desk.song), desk.from, desk.to, comun.Posicion}};
    SongRecorder recorder{lines};
    std::string path;
    bool written = false;

    bool recordingAsked() const { return !path.empty(); }
    int32_t songStepMs() const { return stepMs(desk.tempo); }
    double microsPerQuarter() const {
        return static_cast<double>(Tempo(desk.tempo).microsPerQuarter());
    }

    // What the song's steps play: to the output and, while recorded, into the file.
    SongOutput songOutput() {
        return SongOutput(comun, messages, recordingAsked() ? &recorder : nullptr);
    }

    // What the song tells while it plays.
    void stepStarts(const LineModel& line) override { comun.Pista = line.track; }
    void told(const std::string& problem) override { messages.show(problem, Icon::Exclamation); }

    // Every knob's position, row by row and column by column (a column for each line), on
    // its line's channel.
    void sendMixer() {
        for (int r = 0; r < mixer::kRows; ++r)
            for (size_t col = 0; col < lines.size(); ++col) {
                int16_t channel = 0;
                try {
                    channel = lines[col].channelNow();
                } catch (const std::exception&) {
                    // A line whose channel box holds no number does not start either.
                    continue;
                }
                const double value = desk.knobs[static_cast<size_t>(r)].at(col);
                for (const auto& [controller, data] : mixer::messages(
                         mixer::kMixerRows[static_cast<size_t>(r)], num::toInt16(value))) {
                    try {
                        out.setStatus(
                            static_cast<int16_t>(midi::status(midi::kControlChange, channel)));
                        out.setData1(controller);
                        out.setData2(data);
                        out.action(action::kSendNow);
                    } catch (const std::exception&) {
                    }
                }
            }
    }

    void startSong() {
        const std::string problem = player.startProblem();
        if (!problem.empty()) {
            messages.show(problem, Icon::Exclamation);
            return;
        }
        if (recordingAsked()) recorder.create(path, microsPerQuarter(), desk.knobs);
        try {
            comun.Detener_salida();
            SongOutput out = songOutput();
            tamborel::startSong(comun, clock, player, out, num::toInt16(desk.from), 0,
                                songStepMs());
            comun.Modo = PlayMode::Song;
        } catch (const std::exception& e) {
            try {
                comun.Detener_salida();
            } catch (const std::exception&) {
            }
            if (recordingAsked()) recorder.file.abandon();
            messages.show(e.what(), Icon::Exclamation);
        }
    }

    void songStep() {
        // However the step ends, a track it sent nothing on keeps that time for its next
        // recorded event.
        struct AtTheEnd {
            Parts& p;
            ~AtTheEnd() {
                if (p.recordingAsked()) p.recorder.endOfStep();
            }
        } atTheEnd{*this};
        if (recordingAsked() && recorder.isOpen())
            recorder.step(microsPerQuarter(), num::format(desk.tempo));
        // A recorded song plays its rows once and stops by itself after its last step.
        player.once = recordingAsked();
        SongOutput out = songOutput();
        if (player.step(out, songStepMs()) == SongPlayer::Step::Ended) {
            comun.Terminar_salida();
            stopSong();
        }
    }

    void stopSong() {
        // The first failure ends the stop quietly.
        try {
            comun.Detener_salida();
            if (recordingAsked()) closeRecording();
        } catch (const std::exception&) {
        }
    }

    void closeRecording() {
        if (!recorder.isOpen()) return;
        // The notes still sounding end together at the end of the last step, as the output
        // ended them.
        recorder.endNotes(false, [this](LineModel& line, int16_t key, int16_t channel) {
            comun.Pista = line.track;
            try {
                MIDIOutput& o = comun.output();
                o.setStatus(static_cast<int16_t>(midi::status(midi::kNoteOn, channel)));
                o.setData1(key);
                o.setData2(0);
                o.setTime(songStepMs());
                o.action(action::kSendTimed);
                recorder.note(comun.Pista, key, 0, channel);
            } catch (const std::exception& e) {
                messages.show(e.what(), Icon::Critical);
            }
        });
        try {
            recorder.close();
            written = true;
        } catch (const std::exception& e) {
            recorder.file.dropUnsaved();
            messages.show(e.what(), Icon::Exclamation);
        }
    }

    // A line's loop, as its window's Inicio starts it.
    // A pitched line whose octave or channel box holds no number says so and does not start.
    void startLine(const SongLine& entry) {
        if (const std::string problem = entry.boxProblem(); !problem.empty()) {
            messages.show(problem, Icon::Exclamation);
            return;
        }
        LineModel& line = *entry.model;
        const auto step = entry.play;
        const bool replays = entry.info.replays;
        // A step that fails (a chord-type box that holds no type) is played again at the next
        // tick by a line that replays its failures.
        auto play = [this, &line, step, replays] {
            try {
                step(line, comun.device(), stepMs(line.tempo));
            } catch (const std::exception&) {
                if (!replays) throw;
            }
        };
        clock.add({entry.info.mode, &line, play, [&line] { return int(line.swing); },
                   [&line] { return Tempo(line.tempo); }, [&line] { return line.swingEighths; }});
        clock.startLine([](bool) {}, entry.info.mode, play);
    }
};

ExportPlay::ExportPlay(const SessionData& session) : p_(std::make_unique<Parts>()) {
    Parts& p = *p_;
    p.out.Tick.connect([&p] { p.clock.MIDIOutput1_Tick(); });
    p.out.Error.connect(
        [&p](int16_t code, const std::string& text) { p.clock.MIDIOutput1_Error(code, text); });
    loadSessionModels(session, p.comun, p.desk);
    p.player.setReport(&p);
    // The song counts its steps on its own bar and swings as the desk says.
    p.player.seed = p.comun.semilla;
    p.clock.add({PlayMode::Song, &p.player.bar(), [&p] { p.songStep(); },
                 [&p] { return p.desk.swing; }, [&p] { return Tempo(p.desk.tempo); },
                 [&p] { return p.desk.swingEighths; }});
    // The mixer's values as they stand: its knobs are not turned during the song.
    p.sendMixer();
}

ExportPlay::~ExportPlay() = default;

RenderOutput& ExportPlay::output() {
    return p_->out;
}

void ExportPlay::record(const std::string& path) {
    p_->path = path;
    p_->recorder.tell = [this](const std::string& text) {
        p_->messages.show(text, Icon::Exclamation);
    };
}

bool ExportPlay::recording() const {
    return p_->recorder.isOpen();
}

bool ExportPlay::written() const {
    return p_->written;
}

void ExportPlay::start(ExportSource source) {
    Parts& p = *p_;
    if (source == ExportSource::Song) {
        p.startSong();
        return;
    }
    for (const SongLine& line : p.lines)
        if (line.info.mode == source) p.startLine(line);
}

void ExportPlay::play(int steps, const std::function<bool()>& goOn) {
    // The clock moves only here: each tick is the next step, however long it took.
    for (int k = 1; k < steps && (!goOn || goOn()); ++k)
        p_->out.tick();
}

void ExportPlay::stop() {
    p_->stopSong();
}

std::optional<std::string> ExportPlay::complaint() const {
    if (p_->dialogs.shown.empty()) return std::nullopt;
    return p_->dialogs.shown.front().text;
}

}  // namespace tamborel
