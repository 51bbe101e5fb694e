// Exporting the song as a MIDI file without playing it, against a recording of the same song
// made by playing it on the recording output's virtual clock.
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "app/midi_export.h"
#include "fixture.h"
#include "midi_readback.h"
#include "model/song.h"
#include "ui/desk/mesa.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

Q_DECLARE_METATYPE(tamborel::SessionData)

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList lines(const QString& midi) {
    QStringList out;
    for (const auto& e : readback::midicsv(midi).events)
        out << e.line;
    return out;
}

SessionData example() {
    return readSessionFile(
        QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") + "/../../data/ejemplo.tamborel")
            .toStdString());
}

void tie(std::array<uint8_t, kSteps>& row, const char* steps) {
    for (size_t k = 0; k < kSteps; ++k)
        row[k] = steps[k] == '1';
}

// The example with ties in the patterns its song plays: the bass ties step 0 (over the bar
// line), step 2 (after a muted step: it rests) and steps 5 and 6; the chords tie steps 4 and
// 8, each after a muted step.
SessionData tied() {
    SessionData s = example();
    tie(s.bass.bank[1].Ligado, "1010011000000000");
    tie(s.chords.bank[1].Ligado, "0000100010000000");
    return s;
}

// A program in a folder of its own, the windows loaded.
struct Program {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    Program() {
        f.app->mdi().Load();
        f.output();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    ExportJob job() const {
        ExportJob j;
        j.programDir = dir.path().toStdString();
        return j;
    }
    // The session recorded as the musician records it: "Grabar Sesion" set, Inicio, and
    // the song played to its end on the virtual clock.
    QByteArray recorded(const SessionData& session) {
        applySession(*f.app, session);
        Mesa& m = f.app->mesa();
        m.Text1.setText("grabada");
        m.Option1.setValue(1);
        m.Inicio_Click();
        f.out->runTicks(100000);
        return readAll(path("grabada.mid"));
    }
};

}  // namespace

class TestMidiExport : public QObject {
    Q_OBJECT
  private slots:
    // The export is the recording, byte for byte: the same events at the same ticks, the
    // same tempo track and the same end, for sessions that differ in what the file keeps
    // of time (swing, a tempo other than 120, a part of the song).
    //
    // A tempo the file cannot hold is told as the recording tells it, and the file is
    // written all the same, as the recording writes it.
    void sameFileAsARecording_data() {
        QTest::addColumn<SessionData>("session");
        QTest::addColumn<bool>("tells");
        QTest::addColumn<int>("drumVelocity");
        const SessionData base = example();
        QTest::newRow("the example") << base << false << 127;
        SessionData soft = base;
        for (auto& pattern : soft.drums.bank)
            for (auto& row : pattern.velocidad)
                row.fill(41);
        QTest::newRow("drums at velocity 41") << soft << false << 41;
        SessionData swung = base;
        swung.desk.swing = 50;
        QTest::newRow("swung") << swung << false << 127;
        SessionData eighths = base;
        eighths.desk.swing = 60;
        eighths.desk.swingEighths = true;
        eighths.desk.tempo = 128;
        QTest::newRow("swung on the eighths at tempo 128") << eighths << false << 127;
        SessionData faster = base;
        faster.desk.tempo = 128;
        QTest::newRow("tempo 128") << faster << false << 127;
        SessionData part = base;
        part.desk.from = "1";
        part.desk.to = "2";
        QTest::newRow("rows 1 to 2 of 4") << part << false << 127;
        SessionData past = base;
        past.desk.from = "2";
        past.desk.to = "9";
        QTest::newRow("Hasta past the last row") << past << false << 127;
        // Mute and solo leave out of both what they silence, at the same ticks.
        SessionData quieted = base;
        quieted.desk.mute[0] = true;
        quieted.drums.mutedRows[1] = true;
        QTest::newRow("bass and a drum row muted") << quieted << false << 127;
        SessionData solo = base;
        solo.desk.solo[2] = true;
        QTest::newRow("percussion solo") << solo << false << 127;
        QTest::newRow("tied steps") << tied() << false << 127;
        // A line whose list is empty or ends early rests; the drums go on.
        SessionData drumsOnly = base;
        drumsOnly.desk.song[0].clear();
        drumsOnly.desk.song[1].clear();
        QTest::newRow("drums only") << drumsOnly << false << 127;
        SessionData shortBass = base;
        shortBass.desk.song[0].resize(1);
        shortBass.desk.song[1].resize(2);
        QTest::newRow("bass and chord lists shorter") << shortBass << false << 127;
        // What varies a step: a shorter bass pattern in triplets, chances drawn from the
        // session's starting number for the draws, a chord repeated within its step, drums moved
        // off their places.
        SessionData varied = base;
        for (auto& pattern : varied.bass.bank) {
            pattern.Pasos = 12;
            pattern.Tresillo = true;
            pattern.Var.Probabilidad[3] = 40;
        }
        for (auto& pattern : varied.chords.bank) {
            pattern.Var.Repeticiones[0] = 3;
            pattern.Var.Desplazamiento[4] = -25;
        }
        for (auto& pattern : varied.drums.bank) {
            pattern.Var[2].Desplazamiento[2] = 30;
            pattern.Var[2].Probabilidad[6] = 50;
        }
        QTest::newRow("lengths, triplets, chances, repeats and nudges") << varied << false << 127;
        // Every step at an even chance: the session's starting number decides what sounds.
        SessionData even = base;
        for (auto& pattern : even.bass.bank)
            pattern.Var.Probabilidad.fill(50);
        for (auto& pattern : even.drums.bank)
            for (auto& row : pattern.Var)
                row.Probabilidad.fill(50);
        QTest::newRow("even chances, seed 0") << even << false << 127;
        even.seed = 4242;
        QTest::newRow("even chances, seed 4242") << even << false << 127;
        SessionData slow = base;
        slow.desk.tempo = 3;
        QTest::newRow("tempo 3") << slow << true << 127;
    }
    void sameFileAsARecording() {
        QFETCH(SessionData, session);
        QFETCH(bool, tells);
        QFETCH(int, drumVelocity);
        Program exported;
        const size_t before = exported.f.out->log.size();
        const QString out = exported.path("exportada.mid");
        ExportResult r = exportMidi(session, exported.job(), out.toStdString());
        QCOMPARE(r.outcome, ExportOutcome::Written);
        QCOMPARE(r.message.empty(), !tells);
        // The program that asked for it played nothing and opened no device.
        QCOMPARE(exported.f.out->log.size(), before);

        Program played;
        const QByteArray recording = played.recorded(session);
        QVERIFY(!recording.isEmpty());
        if (tells) {
            QVERIFY(!played.f.dialogs.shown.empty());
            QCOMPARE(played.f.dialogs.shown.front().text, r.message);
        }
        const QByteArray file = readAll(out);
        if (file != recording) {
            // The difference, event by event, says more than two byte arrays do.
            QCOMPARE(lines(out), lines(played.path("grabada.mid")));
            QCOMPARE(file, recording);
        }
        // Every drum hit is struck at its cell's velocity.
        int hits = 0;
        for (const auto& e : readback::midicsv(out).events) {
            const QStringList f = e.line.split(", ");
            if (f.size() < 6 || f[2] != "Note_on_c" || f[3] != "9" || f[5] == "0") continue;
            QCOMPARE(f[5].toInt(), drumVelocity);
            ++hits;
        }
        QVERIFY(hits > 0);
        // The song's rows once: the end of the last step lies at 120 ticks a step.
        const int from = std::stoi(session.desk.from);
        const int to = std::min<int>(std::stoi(session.desk.to), song::rows(session.desk.song) - 1);
        const auto tempoTrack = readback::midicsv(out).track(1);
        QVERIFY(!tempoTrack.empty());
        QCOMPARE(tempoTrack.back().type, QString("End_track"));
        QCOMPARE(tempoTrack.back().tick, 1 + 120LL * 16 * (to - from + 1));
    }

    // What is muted is not in the file: a line the Mudo and Solo boxes silence starts no note
    // on its track, a muted drum row none of its key, and the rest is all there.
    void mutedNotesStayOut_data() {
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("solo");
        QTest::addColumn<int>("row");         // the drum row muted, 1 to 11; 0 for none
        QTest::addColumn<QString>("tracks");  // which of tracks 2, 3 and 4 start notes
        QTest::newRow("nothing set") << "000"
                                     << "000" << 0 << "111";
        QTest::newRow("bass muted") << "100"
                                    << "000" << 0 << "011";
        QTest::newRow("percussion solo") << "000"
                                         << "001" << 0 << "001";
        QTest::newRow("solo on a muted line") << "010"
                                              << "010" << 0 << "000";
        QTest::newRow("drum row 2 muted") << "000"
                                          << "000" << 2 << "111";
    }
    void mutedNotesStayOut() {
        QFETCH(QString, mute);
        QFETCH(QString, solo);
        QFETCH(int, row);
        QFETCH(QString, tracks);
        SessionData session = example();
        for (size_t k = 0; k < 3; ++k) {
            session.desk.mute[k] = mute[qsizetype(k)] == '1';
            session.desk.solo[k] = solo[qsizetype(k)] == '1';
        }
        if (row > 0) session.drums.mutedRows[size_t(row - 1)] = true;
        Program exported;
        const QString out = exported.path("exportada.mid");
        QCOMPARE(exportMidi(session, exported.job(), out.toStdString()).outcome,
                 ExportOutcome::Written);
        const auto csv = readback::midicsv(out);
        QVERIFY2(csv.ok, qPrintable(csv.error));
        // Bombo2, the example's second drum row, is heard in every pattern the song plays.
        const QString key = QString::number(music::kDrumNotes[1]);
        int keyStarted = 0;
        for (int t = 2; t <= 4; ++t) {
            int started = 0;
            for (const auto& e : csv.ofType(t, "Note_on_c")) {
                if (e.args.value(2).toInt() == 0) continue;
                ++started;
                if (t == 4 && e.args.value(1) == key) ++keyStarted;
            }
            QVERIFY2((started > 0) == (tracks[t - 2] == '1'), qPrintable(QString::number(t)));
        }
        QCOMPARE(keyStarted > 0, tracks[2] == '1' && row != 2);
    }

    // The bass notes of the exported file's first bar, as start tick and length: a tied step
    // lengthens the note before it by a step, the last one over the bar line into the next
    // bar; the tied step 0 of the song's very first step and the one after a muted step rest.
    void tiesInTheFile() {
        Program p;
        const QString out = p.path("ligada.mid");
        QCOMPARE(exportMidi(tied(), p.job(), out.toStdString()).outcome, ExportOutcome::Written);
        const readback::CsvFile file = readback::midicsv(out);
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        std::map<int, long long> started;
        QStringList notes;
        for (const auto& e : file.track(kBassTrack)) {
            if (e.type != "Note_on_c" && e.type != "Note_off_c") continue;
            const int key = e.args[1].toInt();
            if (e.type == "Note_on_c" && e.args[2].toInt() > 0) {
                QVERIFY2(!started.count(key), qPrintable(e.line));
                started[key] = e.tick;
            } else if (started.count(key)) {
                if (started[key] < 1 + 120 * 16)
                    notes << QString("%1+%2").arg(started[key]).arg(e.tick - started[key]);
                started.erase(key);
            }
        }
        QVERIFY(started.empty());
        QCOMPARE(notes.join(' '), QString("481+360 841+120 961+120 1201+120 1441+120 1561+120 "
                                          "1681+120 1801+240"));
    }

    // What cannot be exported is told, and no file is left behind.
    void refused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("octave");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing folder") << "no/existe.mid"
                                        << "0"
                                        << "0"
                                        << "1"
                                        << "No se puede crear el archivo";
        QTest::newRow("rows that are not the song's") << "fuera.mid"
                                                      << "7"
                                                      << "0"
                                                      << "1"
                                                      << "no son filas de la cancion";
        QTest::newRow("Desde holds no number") << "letras.mid"
                                               << "a"
                                               << "0"
                                               << "1"
                                               << "\"Desde:\" y \"Hasta:\" deben contener";
        // The song does not start, as Inicio would not start it.
        QTest::newRow("an octave box that holds no number") << "octava.mid"
                                                            << "0"
                                                            << "x"
                                                            << "1"
                                                            << "Octava";
        QTest::newRow("a channel box that holds no number")
            << "canal.mid"
            << "0"
            << "0"
            << "x"
            << "\"Canal:\" de la ventana \"Linea de Bajos uno\"";
    }
    void refused() {
        QFETCH(QString, target);
        QFETCH(QString, from);
        QFETCH(QString, octave);
        QFETCH(QString, channel);
        QFETCH(QString, said);
        Program p;
        SessionData s = example();
        s.desk.from = from.toStdString();
        s.bass.octave = octave.toStdString();
        s.bass.channel = channel.toStdString();
        const QString out = p.path(target);
        ExportResult r = exportMidi(s, p.job(), out.toStdString());
        QCOMPARE(r.outcome, ExportOutcome::Failed);
        QVERIFY2(QString::fromStdString(r.message).contains(said), r.message.c_str());
        QVERIFY(!QFile::exists(out));
        QCOMPARE(QDir(p.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // "Exportar MIDI..." of the Archivos menu: the save dialog starts in the recording folder
    // with the name of "Exportar a:", writes the file the song records, and leaves the
    // program's own song, recording and output as they were.
    void theMenuEntry() {
        Program p;
        Mesa& m = p.f.app->mesa();
        applySession(*p.f.app, example());
        // The musician's song plays on while the file is written.
        m.Inicio_Click();
        p.f.out->runTicks(5);
        p.f.dialogs.shown.clear();
        const size_t before = p.f.out->log.size();
        ButtonControl& entry = p.f.app->mdi().Exportar_MIDI;
        QCOMPARE(entry.caption(), std::string("Exportar &MIDI..."));
        const QString out = p.path("desde-el-menu.mid");
        p.f.dialogs.savePaths.push_back(out.toStdString());
        entry.click();
        QCOMPARE(p.f.dialogs.saveRequests.size(), size_t(1));
        const SaveRequest& asked = p.f.dialogs.saveRequests.front();
        QCOMPARE(asked.title, std::string("Exportar MIDI"));
        QCOMPARE(asked.folder, p.dir.path().toStdString());
        QCOMPARE(asked.name, std::string("rock.mid"));
        QCOMPARE(asked.filters, std::vector<std::string>{"Archivos MIDI (*.mid)"});
        QVERIFY(p.f.dialogs.shown.empty());
        QCOMPARE(p.f.out->log.size(), before);
        QCOMPARE(m.Option1.value(), int16_t(0));
        QVERIFY(!m.Midifile1.isOpen());
        QCOMPARE(p.f.comun().Modo, PlayMode::Song);
        QCOMPARE(p.f.out->runTicks(1), 1);
        QVERIFY(p.f.out->log.size() > before);
        m.Fin_Click();

        Program played;
        QCOMPARE(readAll(out), played.recorded(example()));

        // Cancelled: nothing; with no name in "Exportar a:" the dialog offers "cancion.mid";
        // a folder that cannot be written: told as a recording tells it.
        m.Text1.setText("");
        p.f.dialogs.savePaths.push_back("");
        entry.click();
        QCOMPARE(p.f.dialogs.saveRequests.back().name, std::string("cancion.mid"));
        QVERIFY(p.f.dialogs.shown.empty());
        p.f.dialogs.savePaths.push_back(p.path("no/existe.mid").toStdString());
        entry.click();
        QCOMPARE(p.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(p.f.dialogs.shown[0].text, "No se puede crear el archivo \"" +
                                                p.path("no/existe.mid").toStdString() +
                                                "\": la carpeta no existe.");
    }

    // The command line writes the file and says what went wrong otherwise, with the exit
    // statuses of the audio export.
    void commandLine() {
        const QString program = QCoreApplication::applicationDirPath() + "/../tamborel";
        if (!QFile::exists(program)) QSKIP("the program is not built beside the tests");
        Program p;
        QVERIFY(QFile::copy(QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                                            "/../../data/ejemplo.tamborel"),
                            p.path("ejemplo.tamborel")));
        QProcess run;
        run.start(program, {"--export-midi", p.path("out.mid"), p.path("ejemplo.tamborel")});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(run.readAllStandardError(), QByteArray());
        Program played;
        QCOMPARE(readAll(p.path("out.mid")), played.recorded(example()));

        QVERIFY(QDir(p.dir.path()).mkdir("cerrada"));
        QVERIFY(::chmod(p.path("cerrada").toLocal8Bit().constData(), 0500) == 0);
        const bool root = ::geteuid() == 0;
        struct Case {
            QStringList args;
            int status;
            QStringList said;
        };
        const Case cases[] = {
            {{p.path("no/existe.mid"), p.path("ejemplo.tamborel")},
             1,
             {"No se puede crear el archivo \"" + p.path("no/existe.mid") +
              "\": la carpeta no existe."}},
            {{p.path("otra.mid"), p.path("no-existe.tamborel")},
             1,
             {"No se pudo abrir la sesion \"" + p.path("no-existe.tamborel") + "\"",
              "no existe el archivo"}},
            {{p.path("cerrada/otra.mid"), p.path("ejemplo.tamborel")},
             1,
             {"No se puede crear el archivo \"" + p.path("cerrada/otra.mid") +
              "\": no tiene permiso para escribir en esa carpeta o ese archivo."}},
            {{p.path("otra.mid")}, 2, {"Uso: tamborel --export-midi SALIDA.mid SESION.tamborel"}},
        };
        for (const Case& c : cases) {
            if (root && c.args.first().contains("cerrada")) continue;
            run.start(program, QStringList{"--export-midi"} + c.args);
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitCode(), c.status);
            const QString said = QString::fromUtf8(run.readAllStandardError()).trimmed();
            for (const QString& part : c.said)
                QVERIFY2(said.contains(part), qPrintable(said));
            QVERIFY(!QFile::exists(c.args.first()));
        }
        ::chmod(p.path("cerrada").toLocal8Bit().constData(), 0700);
    }
};

QTEST_MAIN(TestMidiExport)
#include "test_midi_export.moc"
