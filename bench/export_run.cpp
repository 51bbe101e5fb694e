// Exporting a song as audio: the program's offline render against FluidSynth's own
// command-line render of the MIDI file the program records of the same song. Exporting it as
// a MIDI file: the time it takes against the song's length, and the file against the
// recording.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "bench/scenario.h"
#include "bench/workers.h"
#include "desk/mesa.h"
#include "platform/builtin_synth.h"
#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "windows/app.h"
#include "windows/audio_export.h"
#include "windows/midi_export.h"
#include "windows/session.h"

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
    double bytesPerSecond = 0;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && at + 16 <= b.size()) bytesPerSecond = u32(at + 8 + 8);
        if (id == "data") return bytesPerSecond > 0 ? double(size) / bytesPerSecond : 0;
        at += 8 + qsizetype(size) + (size & 1);
    }
    return 0;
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
