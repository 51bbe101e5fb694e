// Exporting the song and a line's loop as audio, read back with independent readers:
// Python's wave module for the samples, sox for FLAC, and FluidSynth's own command-line
// render of the recorded MIDI file of the same song as the reference.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/audio_export.h"
#include "app/main_frame_widget.h"
#include "fixture.h"
#include "platform/builtin_synth.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

constexpr int kRate = 48000;
constexpr int kStep = 6000;  // frames of a step at tempo 120
constexpr int kBar = 16 * kStep;
constexpr int kTailMax = 5 * kRate;

bool have(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Reads a WAV file with Python's wave module: its format, its length, and for each frame
// asked the onset of the sound that starts there (the first sample, from a little before,
// that reaches a fifth of the loudest sample of the hit), and the RMS level of the first
// frames from `rmsFrom` to `rmsFrames` in dBFS.
QJsonObject readWav(const QString& path, const std::vector<long long>& expected,
                    long long rmsFrames = 0, long long rmsFrom = 0) {
    static const char* kScript = R"(
import json, math, struct, sys, wave
path, expected = sys.argv[1], json.loads(sys.argv[2])
rms_frames, rms_from = int(sys.argv[3]), int(sys.argv[4])
w = wave.open(path, 'rb')
rate, ch, width, n = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
raw = w.readframes(n)
out = {'rate': rate, 'channels': ch, 'width': width, 'frames': n}
if width == 3 and ch == 2:
    mono = []
    for i in range(0, len(raw), 6):
        l = int.from_bytes(raw[i:i+3], 'little', signed=True)
        r = int.from_bytes(raw[i+3:i+6], 'little', signed=True)
        mono.append(max(abs(l), abs(r)) / 8388608.0)
elif width == 2 and ch == 2:
    vals = struct.unpack('<%dh' % (len(raw) // 2), raw)
    mono = [max(abs(vals[i]), abs(vals[i+1])) / 32768.0 for i in range(0, len(vals), 2)]
else:
    mono = []
onsets = []
for e in expected:
    lo, hi = max(0, e - 256), min(len(mono), e + 2048)
    peak = max(mono[e:hi]) if e < hi else 0
    onset = -1
    for i in range(lo, hi):
        if peak > 0 and mono[i] >= peak / 5:
            onset = i
            break
    onsets.append(onset)
out['onsets'] = onsets
if rms_frames > 0:
    m = mono[rms_from:rms_frames]
    s = sum(x * x for x in m) / max(len(m), 1)
    out['rms'] = 10 * math.log10(s) if s > 0 else -999
out['peak'] = max(mono) if mono else 0
print(json.dumps(out))
)";
    QJsonArray e;
    for (long long f : expected)
        e.append(static_cast<qint64>(f));
    QProcess p;
    p.start("/usr/bin/python3", {"-c", kScript, path,
                                 QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)),
                                 QString::number(rmsFrames), QString::number(rmsFrom)});
    if (!p.waitForFinished(120000)) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// soxi's view of a file: rate, channels, bits and frames.
QJsonObject soxInfo(const QString& path) {
    QJsonObject o;
    for (auto [flag, key] :
         {std::pair{"-r", "rate"}, {"-c", "channels"}, {"-b", "bits"}, {"-s", "frames"}}) {
        QProcess p;
        p.start("soxi", {flag, path});
        p.waitForFinished(30000);
        o[key] = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong();
    }
    return o;
}

// The program with a song of `rows` rows of pattern 1 from row 0: a kick on every step on
// the drum line, the bass and chord lines muted, the mixer at the synthesizer's own
// starting values (so that a file without them sounds the same), tempo 120.
struct Song {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    Mesa& m = f.app->mesa();

    explicit Song(int rows = 2, bool withBass = false) {
        f.app->mdi().Load();
        f.output();
        Percusion& p = f.app->percusion();
        Bajo1& b = f.app->bajo1();
        Bajo2& c = f.app->bajo2();
        p.Combo2.setText("0");
        b.Combo1.setText("3");
        b.Combo3.setText("1");
        b.Combo2.setText("33 Bajo electrico");
        c.Combo1.setText("4");
        c.Combo3.setText("2");
        c.Combo2.setText("0 Piano");
        for (int k = 0; k < 16; ++k) {
            p.Inst(2)[k].setValue(1);
            b.Check1[k].setValue(withBass && k % 4 == 0 ? 0 : 1);
            b.VScroll1[k].setValue(static_cast<int16_t>(k % 5));
            c.Check1[k].setValue(1);
            c.Acord[k].setText("2");
        }
        for (auto& list : m.List1) {
            list.clear();
            for (int r = 0; r < rows; ++r)
                list.addItem("1");
        }
        m.Desde.setText("0");
        m.Hasta.setText(std::to_string(std::max(rows - 1, 0)));
        m.tempo.HScroll2.setValue(120);
        for (int col = 0; col < Mesa::kColumns; ++col) {
            m.knob(Mesa::kVolumen, col).setValue(100);
            m.knob(Mesa::kPan, col).setValue(64);
            m.knob(Mesa::kReverb, col).setValue(40);
        }
        m.Text1.setText("prueba");
        f.dialogs.shown.clear();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    ExportResult render(const QString& name, ExportJob job = {}) {
        job.programDir = dir.path().toStdString();
        return exportAudio(captureSession(*f.app), job, path(name).toStdString(), nullptr);
    }
    // Files in the folder, hidden ones (temporary files) included.
    QStringList files(const QString& in = {}) const {
        return QDir(in.isEmpty() ? dir.path() : in)
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

std::vector<long long> stepFrames(int steps) {
    std::vector<long long> v;
    for (int k = 0; k < steps; ++k)
        v.push_back(static_cast<long long>(k) * kStep);
    return v;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The SHA-1 of a WAV file's samples (its data chunk), and their frame count.
std::pair<QString, qint64> samplesOf(const QString& path) {
    const QByteArray b = readFile(path);
    auto u32 = [&](qsizetype at) {
        return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
               quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
    };
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const quint32 size = u32(at + 4);
        if (b.mid(at, 4) == "data")
            return {QCryptographicHash::hash(b.mid(at + 8, size), QCryptographicHash::Sha1).toHex(),
                    size / 6};
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

// The example session, as the program installs it.
SessionData exampleSession() {
    return readSessionFile(
        QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") + "/../../data/ejemplo.tamborel")
            .toStdString());
}

}  // namespace

class TestAudioExport : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
    }

    // The song's rows once and a tail, each kick at its step's own frame: the same offset
    // from every step's frame (the SoundFont's attack), whatever place the frame has inside
    // the synthesizer's 64-frame blocks. A swung step's frame is its share of half a step
    // (3000 frames) later: the off-beat sixteenths, or on the eighths steps 2, 6, 10, 14.
    void songLengthAndOnsets_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("swing");
        QTest::addColumn<bool>("eighths");
        QTest::newRow("one row") << 1 << 0 << false;
        QTest::newRow("three rows") << 3 << 0 << false;
        QTest::newRow("one row, swing 50 %") << 1 << 50 << false;
        QTest::newRow("two rows, swing 50 % on the eighths") << 2 << 50 << true;
    }
    void songLengthAndOnsets() {
        QFETCH(int, rows);
        QFETCH(int, swing);
        QFETCH(bool, eighths);
        Song s(rows);
        s.m.swing.Swing.setValue(static_cast<int16_t>(swing));
        s.m.swing.Corcheas.setValue(eighths ? 1 : 0);
        const int steps = rows * 16;
        std::vector<long long> at;
        for (int k = 0; k < steps; ++k) {
            const bool offBeat = eighths ? k % 4 == 2 : k % 2 == 1;
            at.push_back(static_cast<long long>(k) * kStep + (offBeat ? swing * 30 : 0));
        }
        ExportResult r = s.render("cancion.wav");
        QCOMPARE(r.outcome, ExportOutcome::Written);
        QCOMPARE(s.files(), QStringList{"cancion.wav"});
        QJsonObject w = readWav(s.path("cancion.wav"), at);
        QCOMPARE(w["rate"].toInt(), kRate);
        QCOMPARE(w["channels"].toInt(), 2);
        QCOMPARE(w["width"].toInt(), 3);
        const long long frames = w["frames"].toInteger();
        QVERIFY2(frames > rows * kBar && frames <= rows * kBar + kTailMax,
                 qPrintable(QString::number(frames)));
        QJsonArray onsets = w["onsets"].toArray();
        QCOMPARE(onsets.size(), steps);
        const long long attack = onsets[0].toInteger();
        QVERIFY2(attack >= 0 && attack < 256, qPrintable(QString::number(attack)));
        // With swing a kick may follow the one before closer than a step, whose tail then
        // moves where the hit first reaches a fifth of its peak by a frame.
        const long long slack = swing > 0 ? 1 : 0;
        for (int k = 0; k < steps; ++k)
            QVERIFY2(std::abs(onsets[k].toInteger() - at[static_cast<size_t>(k)] - attack) <= slack,
                     qPrintable(QString("step %1: onset %2").arg(k).arg(onsets[k].toInteger())));
    }

    // FluidSynth's own render of the MIDI file the program records of the same song: the
    // kicks start within a block of each other, and the level is the same within 1 dB, for
    // the drums alone and with the bass line.
    void sameAsFluidSynthOfTheRecording_data() {
        QTest::addColumn<bool>("withBass");
        QTest::newRow("drums") << false;
        QTest::newRow("drums and bass") << true;
    }
    void sameAsFluidSynthOfTheRecording() {
        if (!have("fluidsynth")) QSKIP("fluidsynth is not installed");
        QFETCH(bool, withBass);
        Song s(2, withBass);
        QCOMPARE(s.render("cancion.wav").outcome, ExportOutcome::Written);
        // The recording of the same song, on the recording output's virtual clock.
        s.m.Option1.setValue(1);
        s.m.Inicio_Click();
        for (int n = 0; n < 1000 && s.f.out->nextTick();)
            ++n;
        QVERIFY(QFile::exists(s.path("prueba.mid")));
        QProcess fs;
        fs.start("fluidsynth",
                 {"-ni", "-q", "-r", "48000", "-F", s.path("referencia.wav"),
                  QString::fromStdString(BuiltInSynth::bestSoundFont()), s.path("prueba.mid")});
        QVERIFY(fs.waitForFinished(120000));
        QCOMPARE(fs.exitCode(), 0);

        const int steps = 32;
        QJsonObject ours = readWav(s.path("cancion.wav"), stepFrames(steps), 2 * kBar);
        // The recording's first step lies a tick in; the reference is taken from its first
        // onset on, less our own first onset (the SoundFont's attack).
        const long long first = readWav(s.path("referencia.wav"), {0})["onsets"][0].toInteger();
        const long long shift = first - ours["onsets"][0].toInteger();
        QVERIFY2(first >= 0 && shift >= 0, qPrintable(QString::number(shift)));
        std::vector<long long> at;
        for (long long f : stepFrames(steps))
            at.push_back(f + shift);
        QJsonObject ref = readWav(s.path("referencia.wav"), at, 0);
        if (!withBass) {
            QJsonArray a = ours["onsets"].toArray(), b = ref["onsets"].toArray();
            for (int k = 0; k < steps; ++k)
                QVERIFY2(std::abs(b[k].toInteger() - shift - a[k].toInteger()) <= 64,
                         qPrintable(QString("step %1: %2 against %3")
                                        .arg(k)
                                        .arg(a[k].toInteger())
                                        .arg(b[k].toInteger() - shift)));
        }
        // The level over the song's bars.
        double ourRms = ours["rms"].toDouble();
        double refRms =
            readWav(s.path("referencia.wav"), {}, 2 * kBar + shift, shift)["rms"].toDouble();
        QVERIFY2(std::fabs(ourRms - refRms) <= 1.0,
                 qPrintable(QString("%1 dB against %2 dB").arg(ourRms).arg(refRms)));
    }

    // The samples of an export, against those the program wrote before its sound went to
    // the file in parts: the example session as it is, longer than a render's part and with
    // its tail cut where it falls quiet; every line on every step; with swing, so that the
    // notes fall on many places of the synthesizer's blocks; and a line's loop. Taken with
    // FluidR3_GM and FluidSynth 2.3.1 (a sound scaled down: tests/test_audio_render.cpp).
    void samplesAsBefore_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("sha1");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("example") << ""
                                 << "3678fe6650374e880a461d3fadec3d4a33ea5c31" << qint64(421824);
        QTest::newRow("every drum, bass and chord on every step, full volume")
            << "loud"
            << "0eeb1f887f39dba2635a5122254f5b6c2e2c2e43" << qint64(436416);
        QTest::newRow("example with swing at tempo 97")
            << "swing"
            << "6a51c55fefbdd92abc85658b6583787fa22eab0f" << qint64(513132);
        QTest::newRow("chord loop, 3 bars")
            << "chords"
            << "131a075fed6881eb58d9339e88dd5b178b25344f" << qint64(328256);
    }
    void samplesAsBefore() {
        if (!QString::fromStdString(BuiltInSynth::bestSoundFont()).endsWith("FluidR3_GM.sf2"))
            QSKIP("the samples were taken with FluidR3_GM");
        QFETCH(QString, edit);
        QFETCH(QString, sha1);
        QFETCH(qint64, frames);
        SessionData session = exampleSession();
        ExportJob job;
        if (edit == "loud") {
            // Every drum, the bass and a chord on every step, all at full volume.
            Song s(3, true);
            for (int k = 0; k < 16; ++k) {
                for (int row = 1; row <= Percusion::kRows; ++row)
                    s.f.app->percusion().Inst(row)[k].setValue(1);
                s.f.app->bajo2().Check1[k].setValue(0);
                s.f.app->bajo2().Acord[k].setText("5");
                s.f.app->bajo1().Check1[k].setValue(0);
            }
            for (int col = 0; col < Mesa::kColumns; ++col)
                s.m.knob(Mesa::kVolumen, col).setValue(127);
            session = captureSession(*s.f.app);
        } else if (edit == "swing") {
            session.desk.tempo = 97;
            session.desk.swing = 40;
        } else if (edit == "chords") {
            job.source = ExportSource::Chords;
            job.bars = 3;
        }
        QTemporaryDir dir;
        job.programDir = dir.path().toStdString();
        const QString path = dir.filePath("salida.wav");
        ExportResult r = exportAudio(session, job, path.toStdString(), nullptr);
        QCOMPARE(r.outcome, ExportOutcome::Written);
        auto [hash, count] = samplesOf(path);
        QCOMPARE(count, frames);
        QCOMPARE(hash, sha1);
        QCOMPARE(r.gain, 1.0);
    }

    // FLAC and WAV, and a line's loop of N bars.
    void formatsAndLoops_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("bars");
        QTest::newRow("song as FLAC") << "cancion.flac" << int(ExportSource::Song) << 2;
        QTest::newRow("drum loop, 4 bars") << "bucle.wav" << int(ExportSource::Percussion) << 4;
        QTest::newRow("bass loop, 1 bar, FLAC") << "bajo.FLAC" << int(ExportSource::Bass) << 1;
    }
    void formatsAndLoops() {
        if (!have("soxi")) QSKIP("sox is not installed");
        QFETCH(QString, name);
        QFETCH(int, source);
        QFETCH(int, bars);
        Song s(2, true);
        ExportJob job;
        job.source = static_cast<ExportSource>(source);
        job.bars = bars;
        QCOMPARE(s.render(name, job).outcome, ExportOutcome::Written);
        QJsonObject i = soxInfo(s.path(name));
        QCOMPARE(i["rate"].toInt(), kRate);
        QCOMPARE(i["channels"].toInt(), 2);
        QCOMPARE(i["bits"].toInt(), 24);
        const long long frames = i["frames"].toInteger();
        QVERIFY2(frames >= bars * kBar && frames <= bars * kBar + kTailMax,
                 qPrintable(QString::number(frames)));
    }

    // What cannot be exported says so, and leaves the file that was there as it was and no
    // temporary file.
    void refusedExports_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty song") << "empty"
                                    << "La cancion no tiene ninguna fila";
        QTest::newRow("rows outside the song") << "range"
                                               << "no son filas de la cancion";
        QTest::newRow("unknown type") << "type"
                                      << "no es de un tipo de audio conocido";
        QTest::newRow("folder missing") << "missing"
                                        << "la carpeta no existe";
        QTest::newRow("folder not writable") << "readonly"
                                             << "";
        QTest::newRow("disk full (WAV)") << "full"
                                         << "el disco esta lleno";
        QTest::newRow("disk full (FLAC)") << "fullflac"
                                          << "el disco esta lleno";
        // Full before the file's header: the same reason.
        QTest::newRow("disk full at the start (WAV)") << "fullnow"
                                                      << "el disco esta lleno";
        QTest::newRow("disk full at the start (FLAC)") << "fullnowflac"
                                                       << "el disco esta lleno";
    }
    void refusedExports() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Song s(kind == "empty" ? 0 : 8, true);
        QString folder = s.dir.path();
        QString name = "cancion.wav";
        struct Unmount {
            QString at;
            ~Unmount() {
                if (!at.isEmpty()) ::umount(at.toUtf8().constData());
            }
        } unmount;
        if (kind == "range") s.m.Desde.setText("9");
        if (kind == "type") name = "cancion.mp3";
        if (kind == "missing") folder = s.dir.filePath("no/existe");
        if (kind == "readonly" || kind.startsWith("full")) {
            folder = s.dir.filePath("disco");
            QVERIFY(QDir().mkpath(folder));
            if (kind.endsWith("flac")) name = "cancion.flac";
            if (::geteuid() == 0) {
                // A small file system of its own: read-only, or too small for the song.
                QByteArray options = kind == "readonly" ? "size=1m" : "size=64k";
                if (::mount("tmpfs", folder.toUtf8().constData(), "tmpfs", 0,
                            options.constData()) != 0)
                    QSKIP("cannot mount a tmpfs here");
                unmount.at = folder;
            } else if (kind.startsWith("full")) {
                QSKIP("a full disk needs a tmpfs, which only root can mount");
            }
        }
        const QString target = QDir(folder).filePath(name);
        const QByteArray earlier = "lo que habia";
        const bool canKeep = kind != "missing";
        if (canKeep) QVERIFY(writeFile(target, earlier));
        const QString filler = QDir(folder).filePath("relleno");
        if (kind.startsWith("fullnow")) {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (f.write(block) == block.size()) {
            }
        }
        if (kind == "readonly") {
            if (::geteuid() == 0)
                QCOMPARE(::mount("tmpfs", folder.toUtf8().constData(), "tmpfs",
                                 MS_REMOUNT | MS_RDONLY, "size=1m"),
                         0);
            else
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
        ExportResult r =
            exportAudio(captureSession(*s.f.app),
                        ExportJob{ExportSource::Song, 4, s.dir.path().toStdString(), {}, {}},
                        target.toStdString(), nullptr);
        if (kind == "readonly")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (kind.startsWith("fullnow")) QVERIFY(QFile::remove(filler));
        QCOMPARE(r.outcome, ExportOutcome::Failed);
        QVERIFY2(r.message.find(message.toStdString()) != std::string::npos, r.message.c_str());
        if (kind == "missing" || kind == "readonly" || kind.startsWith("full"))
            QVERIFY2(r.message.find(target.toStdString()) != std::string::npos, r.message.c_str());
        if (canKeep) {
            QCOMPARE(readFile(target), earlier);
            QCOMPARE(s.files(folder), QStringList{name});
        }
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // A program ended while writing an export (killed, a power cut) leaves its hidden
    // temporary file, under a name that tells which process wrote it; the next start
    // removes those of processes that no longer run, as it removes a recording's, and
    // leaves those of running ones and every other file.
    void temporariesOfEndedRunsRemovedAtStart() {
        QStringList seen;
        {
            Song s(2);
            struct Watch : Progress {
                Song* s;
                QStringList* seen;
                bool advance(double done) override {
                    if (done > 0.95 && done < 1)
                        *seen << s->files().filter(QRegularExpression("^\\."));
                    return true;
                }
            } watch;
            watch.s = &s;
            watch.seen = &seen;
            ExportJob job;
            job.programDir = s.dir.path().toStdString();
            QCOMPARE(
                exportAudio(captureSession(*s.f.app), job, s.path("c.wav").toStdString(), &watch)
                    .outcome,
                ExportOutcome::Written);
        }
        QVERIFY(!seen.isEmpty());
        const QString mine = QString::number(QCoreApplication::applicationPid());
        QVERIFY2(seen.front().startsWith(".c.wav.tmp" + mine + "-"), qPrintable(seen.front()));

        QProcess gone;
        gone.start("sleep", {"0.05"});
        QVERIFY(gone.waitForStarted());
        const QString dead = QString::number(gone.processId());
        QVERIFY(gone.waitForFinished());
        QTemporaryDir dir;
        const QStringList stale{".cancion.wav.tmp" + dead + "-Ab3xYz",
                                ".bucle.FLAC.tmp" + dead + "-q9Q9q9"};
        const QStringList kept{".viva.wav.tmp1-Ab3xYz",  // process 1 runs
                               ".mia.flac.tmp" + mine + "-Ab3xYz", "cancion.wav",
                               ".cancion.wav.Ab3xYz", ".notas.txt.tmp" + dead + "-Ab3xYz"};
        for (const QString& n : stale + kept)
            QVERIFY(writeFile(dir.filePath(n), "x"));
        if (::kill(static_cast<pid_t>(dead.toLongLong()), 0) == 0) QSKIP("the pid was reused");
        Fixture f(dir.path().toStdString());
        f.app->mdi().Load();
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // The desk's button: the save dialog starts at the name of "Exportar a:" in the
    // recordings' folder, offers WAV and FLAC, shows the progress; cancelling it leaves the
    // earlier file and no temporary file, and a failure is told once.
    void deskButton() {
        Song s(4, true);
        s.f.dialogs.savePaths.push_back(s.path("demo.wav").toStdString());
        s.m.ExportarAudio.click();
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(1));
        const SaveRequest& q = s.f.dialogs.saveRequests[0];
        QCOMPARE(q.title, std::string("Exportar audio"));
        QCOMPARE(q.folder, s.dir.path().toStdString());
        QCOMPARE(q.name, std::string("prueba.wav"));
        QCOMPARE(q.filters, (std::vector<std::string>{"Audio WAV (*.wav)", "Audio FLAC (*.flac)"}));
        QVERIFY(s.f.dialogs.shown.empty());
        QVERIFY(QFile::exists(s.path("demo.wav")));
        QVERIFY(!s.f.dialogs.reported.empty());
        QCOMPARE(s.f.dialogs.reported.back(), 1.0);
        for (size_t i = 1; i < s.f.dialogs.reported.size(); ++i)
            QVERIFY(s.f.dialogs.reported[i] >= s.f.dialogs.reported[i - 1]);

        // Cancelled half way, while rendering and while writing.
        const QByteArray before = readFile(s.path("demo.wav"));
        const int reports = static_cast<int>(s.f.dialogs.reported.size());
        for (int at : {2, reports - 1}) {
            s.f.dialogs.cancelAfter = at;
            s.f.dialogs.savePaths.push_back(s.path("demo.wav").toStdString());
            s.m.ExportarAudio.click();
            QCOMPARE(readFile(s.path("demo.wav")), before);
            QCOMPARE(s.files(), (QStringList{"demo.wav", "prueba.mid"}.filter("demo")));
            QVERIFY(s.f.dialogs.shown.empty());
        }
        // The dialog cancelled: nothing happens.
        s.f.dialogs.cancelAfter = -1;
        s.m.ExportarAudio.click();
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(4));
        QVERIFY(s.f.dialogs.shown.empty());
        // A failure: one message.
        s.f.dialogs.savePaths.push_back(s.dir.filePath("no/demo.wav").toStdString());
        s.m.ExportarAudio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY(s.f.dialogs.shown[0].text.find("la carpeta no existe") != std::string::npos);
    }

    // A line window's loop: the number of bars asked, 4 at first, then the last one given.
    void lineLoop() {
        Song s(1, true);
        s.f.dialogs.wholes = {3};
        s.f.dialogs.savePaths.push_back(s.path("bucle.wav").toStdString());
        s.f.app->audioExport().exportLine(ExportSource::Percussion);
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(1));
        QCOMPARE(s.f.dialogs.saveRequests[0].name, std::string("percusion.wav"));
        QJsonObject w = readWav(s.path("bucle.wav"), {});
        QVERIFY(w["frames"].toInteger() > 3 * kBar);
        QVERIFY(w["frames"].toInteger() <= 3 * kBar + kTailMax);
        // No number given: nothing asked further.
        s.f.app->audioExport().exportLine(ExportSource::Bass);
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(1));
    }

    // Each line's loop is offered under its own file name.
    void loopFileNames_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("offered");
        QTest::newRow("percussion") << int(ExportSource::Percussion) << "percusion.wav";
        QTest::newRow("bass") << int(ExportSource::Bass) << "bajo.wav";
        QTest::newRow("chords") << int(ExportSource::Chords) << "acordes.wav";
    }
    void loopFileNames() {
        QFETCH(int, line);
        QFETCH(QString, offered);
        Song s(1);
        s.f.dialogs.wholes = {2};
        s.f.app->audioExport().exportLine(static_cast<ExportSource>(line));
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(1));
        QCOMPARE(s.f.dialogs.saveRequests[0].name, offered.toStdString());
    }

    // On screen: the desk's button beside the recording controls, and "Exportar audio..."
    // in the window menu of each line window.
    void onScreen() {
        Song s(1, true);
        ui::MainFrame frame(*s.f.app);
        auto* button = frame.findChild<QPushButton*>("ExportarAudio");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Exportar &audio..."));
        QVERIFY(!button->accessibleName().isEmpty());
        s.f.dialogs.savePaths.push_back(s.path("desk.wav").toStdString());
        button->click();
        QVERIFY(QFile::exists(s.path("desk.wav")));

        const std::pair<const WindowState*, const char*> lines[] = {
            {&s.f.app->percusion().form, "percusion"},
            {&s.f.app->bajo1().form, "bajo"},
            {&s.f.app->bajo2().form, "acordes"}};
        for (auto [state, name] : lines) {
            QMdiSubWindow* sub = frame.subWindow(*state);
            QVERIFY(sub && sub->systemMenu());
            QAction* action = nullptr;
            for (QAction* a : sub->systemMenu()->actions())
                if (a->objectName() == "Exportar_audio") action = a;
            QVERIFY2(action, name);
            QCOMPARE(action->text(), QString("Exportar audio..."));
            s.f.dialogs.wholes = {1};
            const QString file = s.path(QString(name) + ".flac");
            s.f.dialogs.savePaths.push_back(file.toStdString());
            action->trigger();
            QCOMPARE(s.f.dialogs.saveRequests.back().name, std::string(name) + ".wav");
            QVERIFY2(QFile::exists(file), name);
        }
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // The command line renders a saved session and says what went wrong otherwise.
    void commandLine() {
        const QString program = QCoreApplication::applicationDirPath() + "/../tamborel";
        if (!QFile::exists(program)) QSKIP("the program is not built beside the tests");
        Song s(2, true);
        QVERIFY(saveSession(*s.f.app, s.path("s.tamborel").toStdString()));
        QProcess p;
        p.start(program, {"--export-audio", s.path("out.wav"), s.path("s.tamborel")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(readWav(s.path("out.wav"), {})["frames"].toInteger() > 2 * kBar);

        // Not a session, no file at all, and a named pipe (which a plain open would wait on
        // for ever): refused at once, the reason in Spanish, nothing written.
        QVERIFY(writeFile(s.path("mala.tamborel"), "{}"));
        QVERIFY(mkfifo(s.path("tuberia.tamborel").toLocal8Bit().constData(), 0600) == 0);
        for (const char* bad : {"mala.tamborel", "no-existe.tamborel", "tuberia.tamborel"}) {
            p.start(program, {"--export-audio", s.path("otra.wav"), s.path(bad)});
            QVERIFY2(p.waitForFinished(30000), bad);
            QVERIFY2(p.exitCode() != 0, bad);
            const QString said = QString::fromUtf8(p.readAllStandardError()).trimmed();
            QVERIFY2(said.contains("No se pudo abrir la sesion"), qPrintable(said));
            QVERIFY2(!said.contains("No such file"), qPrintable(said));
            QVERIFY(!QFile::exists(s.path("otra.wav")));
        }
        // What is missing, the file or its folder, is named right.
        const std::pair<const char*, const char*> missing[] = {
            {"no-existe.tamborel", "no existe el archivo"},
            {"no/existe.tamborel", "no existe la carpeta"}};
        for (auto [bad, reason] : missing) {
            p.start(program, {"--export-audio", s.path("otra.wav"), s.path(bad)});
            QVERIFY2(p.waitForFinished(30000), bad);
            const QString said = QString::fromUtf8(p.readAllStandardError()).trimmed();
            QVERIFY2(said.contains(reason), qPrintable(said));
        }
    }
};

QTEST_MAIN(TestAudioExport)
#include "test_audio_export.moc"
