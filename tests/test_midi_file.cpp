#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "io/midi_file.h"
#include "io/recording_folder.h"
#include "midi_readback.h"
#include "model/errors.h"

using namespace tamborel;

namespace {

void putEvent(Midifile& m, int track, double status, double d1, double d2, int32_t delta) {
    m.setTrack(static_cast<int16_t>(track));
    m.setStatus(status);
    m.setData1(d1);
    m.setData2(d2);
    m.setDelta(delta);
    m.action(fileaction::kEvent);
}

void metaText(Midifile& m, int track, int type, const std::string& text) {
    m.setTrack(static_cast<int16_t>(track));
    m.setStatus(meta::kStatus);
    m.setText(text);
    m.setData1(type);
    m.action(fileaction::kEvent);
}

// The desk's way of opening a file: path and new file, then ticks, a tempo event in track 1, four
// tracks, and the names of tracks 2 to 4.
void songHeader(Midifile& m, double tempo = 500000) {
    m.setTicksPerQuarter(480);
    m.setTempo(tempo);
    m.setTrack(1);
    for (int i = 0; i < m.tempoEventCount(); ++i) {
        m.setStatus(meta::kStatus);
        m.setData1(meta::kTempo);
        m.setDelta(0);
        m.action(fileaction::kEvent);
    }
    for (int i = 0; i < 4; ++i)
        m.action(fileaction::kAddTrack);
    metaText(m, 2, meta::kTrackName, "Bajo1");
    metaText(m, 3, meta::kTrackName, "Acordes");
    metaText(m, 4, meta::kTrackName, "Percusiones");
}

void startSongFile(Midifile& m, const QString& path, double tempo = 500000) {
    m.setFileName(path.toStdString());
    m.action(fileaction::kNew);
    songHeader(m, tempo);
}

void finishFile(Midifile& m) {
    m.action(fileaction::kEndTracks);
    m.action(fileaction::kClose);
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace

class TestMidiFile : public QObject {
    Q_OBJECT
  private slots:
    // A song-shaped file as other software reads it: format 1 at 480 ticks, a tempo track
    // and three named tracks, the program change written from a floating-point status and a
    // text, notes at their deltas, and every track closed by End of Track without the
    // program handing one over.
    void songFileReadsBackInOtherReaders() {
        QTemporaryDir dir;
        QString path = dir.filePath("cancion.mid");
        Midifile m;
        startSongFile(m, path);
        QVERIFY(m.isOpen());
        m.setTrack(2);
        m.setStatus(192.0 + 1 - 1);
        m.setData1(std::string("33 "));
        m.setDelta(1);
        m.action(fileaction::kEvent);
        putEvent(m, 2, 144, 36, 127, 0);
        putEvent(m, 2, 144, 36, 0, 120);
        putEvent(m, 4, 153, 35, 127, 1);
        putEvent(m, 4, 153, 42, 0, 0);
        QVERIFY(!QFile::exists(path));  // nothing under the real name before the end
        finishFile(m);
        QVERIFY(!m.isOpen());
        QCOMPARE(entries(dir.path()), QStringList{"cancion.mid"});

        QCOMPARE(readback::chunkFault(path), QString());
        auto mido = readback::mido(path);
        QVERIFY2(mido.ok, qPrintable(mido.error));
        QCOMPARE(mido.type, 1);
        QCOMPARE(mido.ticksPerBeat, 480);
        QCOMPARE(int(mido.tracks.size()), 4);
        QCOMPARE(mido.tracks[0][0].toObject()["type"].toString(), QString("set_tempo"));
        QCOMPARE(mido.tracks[0][0].toObject()["tempo"].toInt(), 500000);
        QCOMPARE(mido.tracks[1][0].toObject()["name"].toString(), QString("Bajo1"));
        QCOMPARE(mido.tracks[2][0].toObject()["name"].toString(), QString("Acordes"));
        QCOMPARE(mido.tracks[3][0].toObject()["name"].toString(), QString("Percusiones"));
        auto pc = mido.tracks[1][1].toObject();
        QCOMPARE(pc["type"].toString(), QString("program_change"));
        QCOMPARE(pc["program"].toInt(), 33);
        QCOMPARE(pc["channel"].toInt(), 0);
        QCOMPARE(pc["time"].toInt(), 1);
        QCOMPARE(mido.tracks[1][3].toObject()["time"].toInt(), 120);
        for (const auto& t : mido.tracks)
            QCOMPARE(t.last().toObject()["type"].toString(), QString("end_of_track"));

        auto csv = readback::midicsv(path);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.events.front().line, QString("0, 0, Header, 1, 4, 480"));
        QCOMPARE(csv.ofType(2, "Note_on_c").back().line, QString("2, 121, Note_on_c, 0, 36, 0"));
        QCOMPARE(csv.ofType(4, "Note_on_c").back().line, QString("4, 1, Note_on_c, 9, 42, 0"));
        for (int t = 1; t <= 4; ++t) {
            QCOMPARE(csv.ofType(t, "End_track").size(), size_t(1));
            QCOMPARE(csv.track(t).back().type, QString("End_track"));
        }
        // Made like any other file of the user's, not private to the program.
        mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    }

    // One event after a first one on track 2, as midicsv lists it (absolute tick, then the
    // fields): the data bytes each status calls for, whole numbers halves to even, and
    // delta times that need several bytes.
    void eventAsWritten_data() {
        QTest::addColumn<double>("status");
        QTest::addColumn<double>("data1");
        QTest::addColumn<double>("data2");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("line");
        QTest::newRow("note on channel 1")
            << 144.0 << 60.0 << 127.0 << 120 << "2, 121, Note_on_c, 0, 60, 127";
        QTest::newRow("note end") << 144.0 << 60.0 << 0.0 << 0 << "2, 1, Note_on_c, 0, 60, 0";
        QTest::newRow("control change channel 10")
            << 185.0 << 7.0 << 100.0 << 0 << "2, 1, Control_c, 9, 7, 100";
        QTest::newRow("program change one byte")
            << 201.0 << 25.0 << 99.0 << 1 << "2, 2, Program_c, 9, 25";
        QTest::newRow("channel pressure one byte")
            << 211.0 << 90.0 << 99.0 << 1 << "2, 2, Channel_aftertouch_c, 3, 90";
        QTest::newRow("pitch bend two bytes")
            << 224.0 << 0.0 << 64.0 << 0 << "2, 1, Pitch_bend_c, 0, 8192";
        QTest::newRow("halves to even")
            << 144.5 << 60.5 << 80.5 << 0 << "2, 1, Note_on_c, 0, 60, 80";
        QTest::newRow("two-byte delta")
            << 144.0 << 1.0 << 2.0 << 128 << "2, 129, Note_on_c, 0, 1, 2";
        QTest::newRow("three-byte delta")
            << 144.0 << 1.0 << 2.0 << 200000 << "2, 200001, Note_on_c, 0, 1, 2";
        QTest::newRow("largest delta")
            << 144.0 << 1.0 << 2.0 << 0x0FFFFFFF << "2, 268435456, Note_on_c, 0, 1, 2";
    }
    void eventAsWritten() {
        QFETCH(double, status);
        QFETCH(double, data1);
        QFETCH(double, data2);
        QFETCH(int, delta);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QString path = dir.filePath("e.mid");
        Midifile m;
        m.setFileName(path.toStdString());
        m.action(fileaction::kNew);
        putEvent(m, 2, 176, 10, 63, 1);
        putEvent(m, 2, status, data1, data2, delta);
        finishFile(m);
        auto csv = readback::midicsv(path);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto t = csv.track(2);
        QCOMPARE(int(t.size()), 3);
        QCOMPARE(t[1].line, line);
        QCOMPARE(t[2].type, QString("End_track"));
        QCOMPARE(t[2].tick, t[1].tick);
    }

    // The tempo event carries member 16 as it is when the event is written.
    void tempoEvent_data() {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<int>("written");
        QTest::newRow("tempo 120") << 25.0 * 5 * 4 * 1000 << 500000;
        QTest::newRow("tempo 60") << 50.0 * 5 * 4 * 1000 << 1000000;
        QTest::newRow("tempo 250") << 12.0 * 5 * 4 * 1000 << 240000;
        QTest::newRow("tempo 7, fraction") << 428.571428571429 * 5 * 4 * 1000 << 8571429;
    }
    void tempoEvent() {
        QFETCH(double, tempo);
        QFETCH(int, written);
        QTemporaryDir dir;
        QString path = dir.filePath("t.mid");
        Midifile m;
        startSongFile(m, path, tempo);
        finishFile(m);
        auto csv = readback::midicsv(path);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto tempos = csv.ofType(1, "Tempo");
        QCOMPARE(tempos.size(), size_t(1));
        QCOMPARE(tempos[0].args, QStringList{QString::number(written)});
    }

    // End of Track: handed over with a delta it keeps that delta and is the track's only
    // one; not handed over it lies on the track's last event; tracks added by action 9 and
    // never used still get a chunk of their own; nothing goes after it.
    void endOfTrack() {
        QTemporaryDir dir;
        QString path = dir.filePath("fin.mid");
        Midifile m;
        startSongFile(m, path);
        putEvent(m, 2, 144, 40, 100, 5);
        m.setTrack(2);
        m.setStatus(meta::kStatus);
        m.setData1(meta::kEndOfTrack);
        m.setDelta(10);
        m.action(fileaction::kEvent);
        QVERIFY_THROWS_EXCEPTION(ProgramError, putEvent(m, 2, 144, 40, 0, 1));
        putEvent(m, 3, 145, 50, 100, 7);
        m.action(fileaction::kEndTracks);
        // Ended tracks take no more events.
        QVERIFY_THROWS_EXCEPTION(ProgramError, putEvent(m, 4, 153, 35, 127, 0));
        m.action(fileaction::kClose);
        auto csv = readback::midicsv(path);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.ofType(2, "End_track").size(), size_t(1));
        QCOMPARE(csv.ofType(2, "End_track")[0].tick, 15LL);
        QCOMPARE(csv.ofType(3, "End_track")[0].tick, 7LL);
        QCOMPARE(csv.ofType(4, "End_track")[0].tick, 0LL);
        QCOMPARE(csv.ofType(4, "Note_on_c").size(), size_t(0));

        // Events on track 3 only, no track added: the file still begins at track 1 and
        // every track is a complete chunk.
        QString other = dir.filePath("solo3.mid");
        Midifile n;
        n.setFileName(other.toStdString());
        n.action(fileaction::kNew);
        putEvent(n, 3, 144, 40, 100, 0);
        n.action(fileaction::kClose);
        QCOMPARE(readback::chunkFault(other), QString());
        auto mido = readback::mido(other);
        QVERIFY2(mido.ok, qPrintable(mido.error));
        QCOMPARE(int(mido.tracks.size()), 3);
        QCOMPARE(mido.tracks[0].size(), qsizetype(1));
        for (const auto& t : mido.tracks)
            QCOMPARE(t.last().toObject()["type"].toString(), QString("end_of_track"));
    }

    // Events a Standard MIDI File cannot hold are refused with the invalid-value error at
    // action 6 and leave the file as it was; members refuse values they can never take.
    void refusedEvents_data() {
        QTest::addColumn<double>("status");
        QTest::addColumn<double>("data1");
        QTest::addColumn<double>("data2");
        QTest::addColumn<double>("tempo");
        QTest::newRow("note above 127") << 144.0 << 128.0 << 0.0 << 500000.0;
        QTest::newRow("velocity above 127") << 144.0 << 60.0 << 200.0 << 500000.0;
        QTest::newRow("negative data") << 176.0 << -1.0 << 0.0 << 500000.0;
        QTest::newRow("data byte as status") << 112.0 << 1.0 << 1.0 << 500000.0;
        QTest::newRow("system exclusive") << 240.0 << 1.0 << 1.0 << 500000.0;
        QTest::newRow("status above a byte") << 400.0 << 1.0 << 1.0 << 500000.0;
        QTest::newRow("unknown meta") << 255.0 << 127.0 << 0.0 << 500000.0;
        QTest::newRow("tempo 0") << 255.0 << 81.0 << 0.0 << 0.0;
        QTest::newRow("tempo beyond 3 bytes") << 255.0 << 81.0 << 0.0 << 60000000.0;
        QTest::newRow("tempo not a number") << 255.0 << 81.0 << 0.0 << std::nan("");
    }
    void refusedEvents() {
        QFETCH(double, status);
        QFETCH(double, data1);
        QFETCH(double, data2);
        QFETCH(double, tempo);
        QTemporaryDir dir;
        QString path = dir.filePath("r.mid");
        Midifile m;
        m.setFileName(path.toStdString());
        m.action(fileaction::kNew);
        putEvent(m, 2, 144, 60, 100, 0);
        m.setTempo(tempo);
        QVERIFY_THROWS_EXCEPTION(ProgramError, putEvent(m, 2, status, data1, data2, 3));
        putEvent(m, 2, 144, 60, 0, 120);
        finishFile(m);
        auto csv = readback::midicsv(path);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto t = csv.track(2);
        QCOMPARE(int(t.size()), 3);
        QCOMPARE(t[1].line, QString("2, 120, Note_on_c, 0, 60, 0"));
    }
    void refusedMembers() {
        Midifile m;
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setTrack(0));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setTrack(Midifile::kMaxTracks + 1));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setDelta(-1));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setDelta(0x10000000));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setTicksPerQuarter(0));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setData1(std::string("Piano")));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.action(5));
        // Nothing started: writing is an invalid call, not a silent success.
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.action(fileaction::kEvent));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.action(fileaction::kClose));
        QCOMPARE(m.track(), int16_t(1));
        QCOMPARE(m.delta(), 0);
    }

    // A place that cannot be written fails at action 3, naming the file and the reason;
    // the rest of that file is then dropped without further errors, nothing is left in
    // the folder, and the next file starts normally.
    void unwritablePlace_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "no/existe.mid"
                                        << "la carpeta no existe";
        QTest::newRow("folder is a file") << "archivo/x.mid"
                                          << "una parte del camino no es una carpeta";
        QTest::newRow("name is a folder") << "carpeta.mid"
                                          << "ese nombre es una carpeta";
        QTest::newRow("path ends in a slash") << "carpeta.mid/"
                                              << "ese nombre es una carpeta";
        QTest::newRow("name too long for the folder") << QString(300, 'a') + ".mid"
                                                      << "el nombre es demasiado largo";
    }
    void unwritablePlace() {
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("carpeta.mid"));
        {
            QFile f(dir.filePath("archivo"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList before = entries(dir.path());
        Midifile m;
        m.setFileName(dir.filePath(relative).toStdString());
        try {
            m.action(fileaction::kNew);
            QFAIL("action 3 succeeded");
        } catch (const ProgramError& e) {
            QCOMPARE(QString(e.what()), "No se puede crear el archivo \"" + dir.filePath(relative) +
                                            "\": " + reason + ".");
        }
        QVERIFY(!m.isOpen());
        // A new action 3 is a new attempt, and fails again; the rest of the file is quiet.
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.action(fileaction::kNew));
        songHeader(m);
        QVERIFY(!m.isOpen());
        QCOMPARE(entries(dir.path()), before);
        QVERIFY(QFileInfo(dir.filePath("carpeta.mid")).isDir());

        putEvent(m, 2, 144, 60, 100, 0);
        m.action(fileaction::kAddTrack);
        finishFile(m);
        QCOMPARE(entries(dir.path()), before);

        QString good = dir.filePath("bien.mid");
        startSongFile(m, good);
        QVERIFY(m.isOpen());
        finishFile(m);
        QVERIFY(readback::midicsv(good).ok);
    }
    void emptyPathFails() {
        Midifile m;
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.action(fileaction::kNew));
        QVERIFY(!m.isOpen());
    }

    // The real name holds the old file until the new one is complete, and a write that
    // fails (a file size limit stands for a full disk) leaves the old file as it was and no
    // temporary file behind.
    void failedWriteKeepsOldFile() {
        QTemporaryDir dir;
        QString path = dir.filePath("cancion.mid");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antiguo");
        }
        Midifile m;
        startSongFile(m, path);
        for (int i = 0; i < 2000; ++i)
            putEvent(m, 4, 153, 35 + i % 11, i % 2 ? 127 : 0, 120);
        QCOMPARE(entries(dir.path()).size(), 2);  // the old file and the temporary one
        QCOMPARE(contents(path), QByteArray("antiguo"));
        m.action(fileaction::kEndTracks);

        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            m.action(fileaction::kClose);
        } catch (const ProgramError& e) {
            message = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        QCOMPARE(message, "No se pudo escribir el archivo \"" + path +
                              "\": el archivo es demasiado grande para ese disco.");
        QVERIFY(!m.isOpen());
        QCOMPARE(contents(path), QByteArray("antiguo"));
        QCOMPARE(entries(dir.path()), QStringList{"cancion.mid"});

        // The take is kept and can be saved under another name, whole.
        QVERIFY(m.hasUnsaved());
        QCOMPARE(QString::fromStdString(m.unsavedPath()), path);
        const QString other = dir.filePath("otra.mid");
        m.saveUnsavedAs(other.toStdString());
        QVERIFY(!m.hasUnsaved());
        QCOMPARE(readback::chunkFault(other), QString());
        QCOMPARE(readback::midicsv(other).ofType(4, "Note_on_c").size(), size_t(2000));
        QVERIFY(QFile::remove(other));

        // The same file with room to write is complete.
        startSongFile(m, path);
        for (int i = 0; i < 2000; ++i)
            putEvent(m, 4, 153, 35 + i % 11, i % 2 ? 127 : 0, 120);
        finishFile(m);
        QCOMPARE(readback::chunkFault(path), QString());
    }

    // Starting a new file while one is open finishes the open one first; a control dropped
    // with a file open leaves nothing under the real name and no temporary file.
    void openFileIsFinishedOrDropped() {
        QTemporaryDir dir;
        QString first = dir.filePath("uno.mid");
        QString second = dir.filePath("dos.mid");
        {
            Midifile m;
            startSongFile(m, first);
            putEvent(m, 2, 144, 36, 127, 1);
            startSongFile(m, second);
            QVERIFY(m.isOpen());
            auto csv = readback::midicsv(first);
            QVERIFY2(csv.ok, qPrintable(csv.error));
            QCOMPARE(csv.ofType(2, "Note_on_c").size(), size_t(1));
            QCOMPARE(csv.ofType(2, "End_track").size(), size_t(1));
        }
        QCOMPARE(entries(dir.path()), QStringList{"uno.mid"});
    }

    // The reasons a disk gives, in the musician's words: a read-only file system, and a full
    // disk at the write (small file systems mounted for the test; as root only).
    void diskReasons_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only") << "ro,size=64k" << true
                                   << "No se puede crear el archivo \"%1\": el disco o la "
                                      "carpeta es de solo lectura.";
        QTest::newRow("full") << "size=64k" << false
                              << "No se pudo escribir el archivo \"%1\": el disco esta lleno.";
    }
    void diskReasons() {
        QFETCH(QString, options);
        QFETCH(bool, atStart);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", options, "tmpfs", dir.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("cannot mount a small file system here (needs root)");
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{dir.path()};
        if (!atStart) {
            QFile filler(dir.filePath("relleno"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        const QString path = dir.filePath("cancion.mid");
        Midifile m;
        QString said;
        try {
            startSongFile(m, path);
            QVERIFY(!atStart);
            for (int i = 0; i < 100; ++i)
                putEvent(m, 4, 153, 36, 127, 120);
            finishFile(m);
        } catch (const ProgramError& e) {
            said = e.what();
        }
        QCOMPARE(said, message.arg(path));
        QCOMPARE(m.hasUnsaved(), !atStart);
    }

    // Temporary files of recordings whose program no longer runs are removed; those of
    // running programs, this one's own and every other file stay.
    void staleTemporaries() {
        QTemporaryDir dir;
        // A process that has ended: a child that exited at once.
        QProcess gone;
        gone.start("sleep", {"0.05"});
        QVERIFY(gone.waitForStarted());
        const qint64 dead = gone.processId();
        QVERIFY(gone.waitForFinished());
        QVERIFY(dead > 0);
        const QString deadPid = QString::number(dead);
        const QString mine = QString::number(QCoreApplication::applicationPid());
        const QStringList names{
            ".cancion1.mid.tmp" + deadPid + "-12345",  // stale
            ".otra.mid.tmp" + deadPid + "-7",          // stale
            ".viva.mid.tmp1-7",                        // process 1 runs
            ".mia.mid.tmp" + mine + "-3",              // this program's own
            "cancion1.mid",
            ".cancion1.mid.tmp" + deadPid,      // not a name the program writes
            ".notas.txt.tmp" + deadPid + "-1",  // nor this
        };
        for (const QString& n : names) {
            QFile f(dir.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(".carpeta.mid.tmp" + deadPid + "-2"));
        // The pid of an ended child may have been taken again meanwhile; then nothing is
        // stale and the test says nothing about it.
        if (::kill(static_cast<pid_t>(dead), 0) == 0) QSKIP("the pid was reused");
        QCOMPARE(Midifile::removeStaleTemporaries(dir.path().toStdString()), 2);
        QStringList left = names.mid(2);
        left << ".carpeta.mid.tmp" + deadPid + "-2";
        left.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 left);
        QCOMPARE(Midifile::removeStaleTemporaries((dir.path() + "/no existe").toStdString()), 0);
    }

    // The temporary file of a recording is one the next start can tell as such, however
    // long the recording's name: a name shortened to fit keeps its ".mid".
    void temporaryNameOfALongName_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 7;
        QTest::newRow("as long as a name can be") << 251;
    }
    void temporaryNameOfALongName() {
        QFETCH(int, length);
        QTemporaryDir dir;
        Midifile m;
        startSongFile(m, dir.filePath(QString(length, 'a') + ".mid"));
        const QStringList hidden = QDir(dir.path())
                                       .entryList(QDir::Files | QDir::Hidden)
                                       .filter(QRegularExpression("^\\."));
        QCOMPARE(hidden.size(), 1);
        const QString mine = QString::number(QCoreApplication::applicationPid());
        QVERIFY2(QRegularExpression("^\\.a+\\.mid\\.tmp" + mine + "-[0-9]+$")
                     .match(hidden[0])
                     .hasMatch(),
                 qPrintable(hidden[0]));
        QVERIFY(hidden[0].size() <= 255);
        m.abandon();
    }

    // Recordings go into the program's folder when it can be written, else into the music
    // folder, which is made when missing.
    void recordingFolder() {
        QTemporaryDir dir;
        const std::string program = dir.path().toStdString();
        const std::string music = (dir.path() + "/Musica/nueva").toStdString();
        QCOMPARE(chooseRecordingFolder(program, music), program);
        QVERIFY(!QFile::exists(QString::fromStdString(music)));
        const QString locked = dir.path() + "/programa";
        QVERIFY(QDir().mkpath(locked));
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "ro,size=16k", "tmpfs", locked});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0) {
            // Without root, a folder without write permission stands for it.
            QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (::access(locked.toLocal8Bit().constData(), W_OK) == 0)
                QSKIP("cannot make a folder this user may not write");
        }
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{locked};
        QCOMPARE(chooseRecordingFolder(locked.toStdString(), music), music);
        QVERIFY(QFileInfo(QString::fromStdString(music)).isDir());
    }

    // A 4/4 time signature meta event, as readers see it.
    void timeSignature() {
        QTemporaryDir dir;
        const QString path = dir.filePath("compas.mid");
        Midifile m;
        startSongFile(m, path);
        m.setTrack(1);
        m.setStatus(meta::kStatus);
        m.setData1(meta::kTimeSignature);
        m.setTimeSignature(4, 4);
        m.setDelta(0);
        m.action(fileaction::kEvent);
        finishFile(m);
        QCOMPARE(readback::midicsv(path).ofType(1, "Time_signature").front().line,
                 QString("1, 0, Time_signature, 4, 2, 24, 8"));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setTimeSignature(4, 3));
        QVERIFY_THROWS_EXCEPTION(ProgramError, m.setTimeSignature(0, 4));
    }
};

QTEST_GUILESS_MAIN(TestMidiFile)
#include "test_midi_file.moc"
