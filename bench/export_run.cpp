// Exporting a song as audio: the program's offline render against FluidSynth's own
// command-line render of the MIDI file the program records of the same song. Exporting it as
// a MIDI file: the time it takes against the song's length, and the file against the
// recording.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>

#include "app/audio_export.h"
#include "app/midi_export.h"
#include "bench/scenario.h"
#include "bench/workers.h"
#include "platform/builtin_synth.h"
#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/session.h"

namespace bench {

using namespace tamborel;

namespace {

// The length of a WAV file from its format and data chunks.
double wavSeconds(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray b = f.readAll();
    auto u32 = [&](qsizetype at) {
        return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
               quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
    };
    // Comes from the format chunk, which has to precede the data chunk: without it the length is
    // reported as 0.
    double bytesPerSecond = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && at + 16 <= b.size()) bytesPerSecond = u32(at + 8 + 8);
        if (id == "data") return bytesPerSecond > 0 ? double(size) / bytesPerSecond : 0;
        // Chunks are padded to an even length and the size field leaves the pad byte out: a size
        // of 17 moves on by 26.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
}

// The example session with its song made `rows` rows long (its rows over and over), into
// `path`.
bool longerExample(int rows, const QString& path) {
    QFile in(QStringLiteral(TAMBOREL_SOURCE_DATA) + "/ejemplo.tamborel");
    if (!in.open(QIODevice::ReadOnly)) return false;
    QJsonObject session = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject desk = session["mesa"].toObject();
    QJsonObject song = desk["cancion"].toObject();
    for (const QString& line : song.keys()) {
        const QJsonArray given = song[line].toArray();
        QJsonArray made;
        for (int r = 0; r < rows && !given.isEmpty(); ++r)
            made.append(given[r % given.size()]);
        song[line] = made;
    }
    desk["cancion"] = song;
    desk["hasta"] = QString::number(rows - 1);
    session["mesa"] = desk;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) &&
           out.write(QJsonDocument(session).toJson(QJsonDocument::Compact)) > 0;
}

// One run of the program's command line: its wall time, its peak resident memory and how
// it ended. A run still going after `limitSeconds` is ended (SIGTERM) and told as stopped.
QJsonObject commandRun(const QString& program, const QString& session, const QString& out,
                       double limitSeconds) {
    QJsonObject r;
    const QByteArray p = program.toLocal8Bit(), s = session.toLocal8Bit(), o = out.toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(p.constData(), p.constData(), "--export-audio", o.constData(), s.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        r["error"] = "fork failed";
        return r;
    }
    int status = 0;
    rusage usage{};
    bool stopped = false;
    while (::wait4(pid, &status, WNOHANG, &usage) != pid) {
        if (!stopped && double(t.elapsed()) > limitSeconds * 1000) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r["seconds"] = double(t.nsecsElapsed()) / 1e9;
    r["peakRssKb"] = double(usage.ru_maxrss);
    r["stopped"] = stopped;
    if (!stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        r["error"] = QString("tamborel --export-audio ended with status %1").arg(status);
    QFile::remove(out);
    return r;
}

}  // namespace

namespace {

// The benchmark's song, two patterns of each line taking turns bar by bar, at tempo 120, in
// a program of its own, and the MIDI file a recording of it writes on the recording
// output's virtual clock.
struct ExportSong {
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    SequenceRandom random;
    RecordingFileOpener opener;
    RecordingOutput* out = nullptr;
    App app{AppServices{dialogs, random, opener,
                        [this] {
                            auto o = std::make_unique<RecordingOutput>();
                            out = o.get();
                            return o;
                        },
                        dir.path().toStdString(), std::string()}};
    SessionData session;
    QString midi;

    explicit ExportSong(int bars) {
        app.quit = [] {};
        prepare(app, Case::named("song"));
        Mesa& m = app.mesa();
        for (auto& list : m.List1) {
            list.clear();
            for (int row = 0; row < bars; ++row)
                list.addItem(row % 2 == 0 ? "1" : "2");
        }
        m.Hasta.setText(std::to_string(bars - 1));
        m.tempo.HScroll2.setValue(120);
        app.devices();
        session = captureSession(app);
        m.Text1.setText("cancion");
        m.Option1.setValue(1);
        m.Inicio_Click();
        for (int n = 0; n < bars * 16 + 16 && out->nextTick(); ++n) {
        }
        midi = dir.filePath("cancion.mid");
    }
    ExportJob job() const {
        ExportJob j;
        j.programDir = dir.path().toStdString();
        return j;
    }
};

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

QJsonObject runMidiExport(int bars, int runs) {
    QJsonObject r;
    ExportSong song(bars);
    const QByteArray recorded = contents(song.midi);
    if (recorded.isEmpty()) {
        r["error"] = "the song was not recorded";
        return r;
    }
    // The whole export each time, its own program included; the best of the runs.
    const QString out = song.dir.filePath("exportada.mid");
    double best = 0;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        ExportResult e = exportMidi(song.session, song.job(), out.toStdString());
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (e.outcome != ExportOutcome::Written) {
            r["error"] = QString::fromStdString(e.message);
            return r;
        }
        if (k == 0 || seconds < best) best = seconds;
    }
    r["seconds"] = best;
    r["songSeconds"] = bars * 16 * 0.125;
    r["runs"] = runs;
    r["sameAsRecording"] = contents(out) == recorded;
    r["bytes"] = static_cast<qint64>(recorded.size());
    return r;
}

QJsonObject runExportCommand(int rows, int runs, int longRows, double longSeconds) {
    QJsonObject r;
    const QString program = QCoreApplication::applicationDirPath() + "/../tamborel";
    if (!QFile::exists(program)) {
        r["error"] = "the program is not built beside the benchmark";
        return r;
    }
    QTemporaryDir dir;
    const QString example = QStringLiteral(TAMBOREL_SOURCE_DATA) + "/ejemplo.tamborel";
    const QString song = dir.filePath("cancion.tamborel");
    const QString longSong = dir.filePath("larga.tamborel");
    if (!longerExample(rows, song) || !longerExample(longRows, longSong)) {
        r["error"] = "the example session could not be made longer";
        return r;
    }
    const QString out = dir.filePath("salida.wav");
    auto keep = [&](const char* key, const QJsonObject& run) {
        r[key] = run;
        if (run.contains("error")) r["error"] = QString(key) + ": " + run["error"].toString();
    };
    keep("example", commandRun(program, example, out, 600));
    QJsonArray times;
    QJsonObject best;
    for (int i = 0; i < runs; ++i) {
        QJsonObject run = commandRun(program, song, out, 600);
        times.append(run["seconds"]);
        if (best.isEmpty() || run["seconds"].toDouble() < best["seconds"].toDouble()) best = run;
    }
    best["runs"] = times;
    keep("song", best);
    keep("long", commandRun(program, longSong, out, longSeconds));
    r["rows"] = rows;
    r["longRows"] = longRows;
    r["longSeconds"] = longSeconds;
    return r;
}

QJsonObject runExport(int bars) {
    QJsonObject r;
    ExportSong song(bars);
    QTemporaryDir& dir = song.dir;
    const QString& midi = song.midi;
    if (!QFile::exists(midi)) {
        r["error"] = "the song was not recorded";
        return r;
    }

    const QString wav = dir.filePath("cancion.wav");
    QElapsedTimer t;
    t.start();
    ExportResult e = exportAudio(song.session, song.job(), wav.toStdString(), nullptr);
    const double ours = double(t.nsecsElapsed()) / 1e9;
    if (e.outcome != ExportOutcome::Written) {
        r["error"] = QString::fromStdString(e.message);
        return r;
    }
    r["audioSeconds"] = e.seconds;
    r["seconds"] = ours;
    r["gain"] = e.gain;

    const QString reference = dir.filePath("referencia.wav");
    QProcess fs;
    t.restart();
    fs.start("fluidsynth", {"-ni", "-q", "-r", "48000", "-F", reference,
                            QString::fromStdString(BuiltInSynth::bestSoundFont()), midi});
    if (!fs.waitForFinished(600000) || fs.exitCode() != 0) {
        r["fluidsynthError"] = fs.error() == QProcess::FailedToStart
                                   ? QString("fluidsynth is not installed")
                                   : QString("fluidsynth exit %1").arg(fs.exitCode());
        return r;
    }
    const double theirs = double(t.nsecsElapsed()) / 1e9;
    r["fluidsynthSeconds"] = theirs;
    r["fluidsynthAudioSeconds"] = wavSeconds(reference);
    r["font"] = QString::fromStdString(BuiltInSynth::bestSoundFont());
    return r;
}

}  // namespace bench
