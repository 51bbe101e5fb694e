#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "io/session_codec.h"
#include "io/session_file.h"
#include "model/conditions.h"
#include "session_sample.h"

using namespace tamborel;

Q_DECLARE_METATYPE(tamborel::SessionData)

// The session format alone: a session value written as text and read back, the example file,
// and texts that are no session, all without a program.
class TestSessionCodec : public QObject {
    Q_OBJECT
  private slots:
    // What is written reads back as the same session, and writing that again gives the
    // same text; with and without the parts a session may leave out.
    void roundTrip_data() {
        QTest::addColumn<SessionData>("session");
        SessionData full = sampleSession();
        QTest::newRow("every kind of content") << full;
        SessionData swung = full;
        swung.drums.swing = 75;
        swung.bass.swing = 1;
        swung.desk.swing = 50;
        swung.desk.swingEighths = true;
        swung.chords.swingEighths = true;
        swung.sync = SyncSettings{true, false, true, false, true};
        QTest::newRow("swing and synchronization") << swung;
        SessionData old = full;
        old.sync.reset();
        QTest::newRow("no synchronization") << old;
        SessionData soft = full;
        for (size_t s = 0; s < 16; ++s) {
            soft.drums.bank[4].velocidad[2][s] =
                soft.drums.bank[4].celda[2][s] ? uint8_t(s + 1) : 127;
            soft.drums.bank[16].velocidad[11][s] = soft.drums.bank[16].celda[11][s] ? 1 : 127;
        }
        QTest::newRow("drum velocities") << soft;
        SessionData muted = full;
        muted.desk.mute = {true, false, true};
        muted.desk.solo = {false, true, false};
        muted.drums.mutedRows[0] = muted.drums.mutedRows[10] = true;
        QTest::newRow("mute and solo") << muted;
        SessionData tied = full;
        tied.bass.bank[3].Ligado[0] = tied.bass.bank[3].Ligado[15] = 1;
        tied.chords.bank[16].Ligado[7] = 1;
        QTest::newRow("ties") << tied;
        SessionData listening = full;
        listening.input = "JACK: Tamborel:entrada";
        QTest::newRow("a MIDI input") << listening;
        SessionData learned = full;
        learned.learned = {{"Knob1", 1, 74}, {"Mesa.tempo", 16, 0}};
        QTest::newRow("learned controls") << learned;
        SessionData varied = full;
        varied.seed = 2147483647;
        varied.bass.bank[1].Pasos = 7;
        varied.bass.bank[16].Tresillo = true;
        varied.bass.bank[2].Var.Probabilidad[0] = 1;
        varied.bass.bank[2].Var.Condicion[15] = cond::kNotFirst;
        varied.chords.bank[3].Var.Repeticiones[4] = 4;
        varied.chords.bank[3].Var.Desplazamiento[5] = -50;
        varied.chords.bank[9].Pasos = 1;
        varied.drums.bank[16].Pasos = 12;
        varied.drums.bank[1].Tresillo = true;
        varied.drums.bank[4].Var[11].Probabilidad[15] = 99;
        varied.drums.bank[4].Var[1].Condicion[0] = cond::kFourthOfFour;
        varied.drums.bank[7].Var[6].Repeticiones[3] = 2;
        varied.drums.bank[7].Var[6].Desplazamiento[3] = 50;
        QTest::newRow("lengths, triplets, variations and a seed") << varied;
    }
    void roundTrip() {
        QFETCH(SessionData, session);
        const QByteArray text = encodeSession(session);
        const SessionData back = decodeSession(text);
        QVERIFY(back == session);
        QCOMPARE(encodeSession(back), text);
    }

    // Keys that files of earlier programs lack are left out while unused, so such a file
    // keeps its bytes; once used they are written.
    void optionalKeys() {
        SessionData d = sampleSession();
        const QByteArray plain = encodeSession(d);
        QVERIFY(!plain.contains("\"swing\""));
        d.sync.reset();
        QVERIFY(!encodeSession(d).contains("\"sincronizacion\""));
        QVERIFY(!plain.contains("\"ligado\""));
        QVERIFY(!plain.contains("\"entrada\""));
        QVERIFY(!plain.contains("\"aprendidos\""));
        for (const char* key : {"pasos", "tresillo", "probabilidad", "condicion", "repeticiones",
                                "desplazamiento", "semilla"})
            QVERIFY2(!plain.contains(QByteArray("\"") + key + "\""), key);
        d.chords.swing = 20;
        QCOMPARE(encodeSession(d).count("\"swing\": 20"), qsizetype(1));
        // Swing on the eighths, only in the window whose box is set.
        QVERIFY(!plain.contains("\"corcheas\""));
        d.bass.swingEighths = true;
        QCOMPARE(encodeSession(d).count("\"corcheas\": true"), qsizetype(1));
        QCOMPARE(QJsonDocument::fromJson(encodeSession(d)).object()["bajos"].toObject()["corcheas"],
                 QJsonValue(true));
        d.bass.swingEighths = false;
        // The desk's Mudo and Solo boxes and the muted drum rows, only once one is set.
        auto section = [](const SessionData& s, const char* key) {
            return QJsonDocument::fromJson(encodeSession(s)).object()[key].toObject();
        };
        QVERIFY(!section(d, "mesa").contains("mudo"));
        QVERIFY(!section(d, "mesa").contains("solo"));
        QVERIFY(!section(d, "percusion").contains("filas_mudas"));
        d.desk.solo[2] = true;
        d.drums.mutedRows[1] = true;
        QCOMPARE(section(d, "mesa")["solo"].toString(), QString("001"));
        QVERIFY(!section(d, "mesa").contains("mudo"));
        QCOMPARE(section(d, "percusion")["filas_mudas"].toString(), QString("01000000000"));
        QVERIFY(!plain.contains("\"velocidad\""));
        // Only the patterns with a cell below full velocity are written.
        d.drums.bank[5].celda[3][7] = 1;
        d.drums.bank[5].velocidad[3][7] = 64;
        const QJsonObject written = QJsonDocument::fromJson(encodeSession(d))
                                        .object()["percusion"]
                                        .toObject()["velocidad"]
                                        .toObject();
        QCOMPARE(written.keys(), QStringList{"5"});
        QCOMPARE(written["5"].toArray()[2].toArray()[7].toInt(), 64);
        QCOMPARE(decodeSession(encodeSession(d)).drums.bank[5].velocidad[3][7], uint8_t(64));
        // Only a pattern that ties a step says so.
        d.bass.bank[2].Ligado[4] = 1;
        QCOMPARE(encodeSession(d).count("\"ligado\": \"0000100000000000\""), qsizetype(1));
        // A pattern's length, triplets and variations, each only where used; the drum
        // line's by pattern number.
        d.chords.bank[2].Var.Condicion[1] = cond::kFirstOfTwo;
        d.drums.bank[3].Pasos = 5;
        d.drums.bank[3].Var[2].Desplazamiento[0] = -10;
        const QJsonObject root = QJsonDocument::fromJson(encodeSession(d)).object();
        const QJsonObject chord = root["acordes"].toObject()["banco"].toArray()[1].toObject();
        QCOMPARE(chord["condicion"].toArray()[1].toString(), QString("1:2"));
        QCOMPARE(chord["condicion"].toArray()[0].toString(), QString());
        for (const char* key : {"pasos", "tresillo", "probabilidad", "repeticiones"})
            QVERIFY2(!chord.contains(key), key);
        const QJsonObject drums = root["percusion"].toObject();
        QCOMPARE(drums["pasos"].toObject(), (QJsonObject{{"3", 5}}));
        QCOMPARE(drums["desplazamiento"].toObject().keys(), QStringList{"3"});
        QCOMPARE(drums["desplazamiento"].toObject()["3"].toArray()[1].toArray()[0].toInt(), -10);
        QVERIFY(!drums.contains("tresillo"));
    }

    // A velocity kept for a cell that is off is not held: set again, the cell is at 127.
    void aVelocityOfACellThatIsOffIsNotKept() {
        SessionData d = sampleSession();
        d.drums.bank[2].celda[1].fill(0);
        const QByteArray text = edited(encodeSession(d), "percusion.velocidad",
                                       QJsonObject{{"2", velocityRows(0, 5, 30)}});
        const SessionData back = decodeSession(text);
        QCOMPARE(back.drums.bank[2].velocidad[1][5], uint8_t(127));
        QVERIFY(back == d);
    }

    // The example session beside the program reads and writes back byte for byte.
    void theExample() {
        QFile f(QDir::cleanPath(qEnvironmentVariable("TAMBOREL_TEST_DATA") +
                                "/../../data/ejemplo.tamborel"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const SessionData d = decodeSession(bytes);
        QCOMPARE(d.bass.program, std::string("33 Electric Bass (finger)"));
        QCOMPARE(d.desk.song[2], (std::vector<std::string>{"1", "1", "1", "2"}));
        QCOMPARE(encodeSession(d), bytes);
    }

    // A text that is no good session is refused, saying what is wrong and where in the
    // sentence the musician is shown.
    void badTextsAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("said");
        addBadSessionRows(encodeSession(sampleSession()));
    }
    void badTextsAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, said);
        try {
            decodeSession(content);
            QFAIL("the text was read as a session");
        } catch (const SessionError& e) {
            const QString text = QString::fromStdString(e.message());
            QVERIFY2(text.endsWith('.'), qPrintable(text));
            QVERIFY2(text.at(0).isUpper(), qPrintable(text));
            for (const QString& s : said)
                QVERIFY2(text.contains(s), qPrintable(text + "\n  lacks: " + s));
        }
    }

    // A session goes into a file and comes out of it the same; what is no file of a
    // session, or no file at all, is refused saying why.
    void theFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");  // empty: read back as written
        QTest::newRow("written and read") << "file"
                                          << "";
        QTest::newRow("no such file") << "missing"
                                      << "No existe el archivo";
        QTest::newRow("a folder") << "folder"
                                  << "No es un archivo comun";
        QTest::newRow("a named pipe") << "fifo"
                                      << "No es un archivo comun";
        QTest::newRow("a device") << "device"
                                  << "No es un archivo comun";
        QTest::newRow("too large") << "large"
                                   << "El archivo mide 4194305 bytes";
    }
    void theFile() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QString path = dir.filePath("s.tamborel");
        const SessionData d = sampleSession();
        if (kind == "file") QCOMPARE(writeSessionFile(path.toStdString(), d), std::string());
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir("s.tamborel"));
        if (kind == "fifo") QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "device") path = "/dev/null";
        if (kind == "large") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(kMaxSessionBytes + 1));
        }
        try {
            const SessionData back = readSessionFile(path.toStdString());
            QVERIFY2(said.isEmpty(), "the file was read as a session");
            QVERIFY(back == d);
        } catch (const SessionError& e) {
            const QString text = QString::fromStdString(e.message());
            QVERIFY2(!said.isEmpty() && text.startsWith(said), qPrintable(text));
        }
    }

    // A session that cannot be written says why, and leaves the file that was there.
    void aFileThatCannotBeWritten() {
        QTemporaryDir dir;
        const std::string missing = dir.filePath("no/s.tamborel").toStdString();
        const std::string problem = writeSessionFile(missing, sampleSession());
        QVERIFY2(problem.find("la carpeta no existe") != std::string::npos, problem.c_str());
        QVERIFY(problem.ends_with('.'));

        // A text the session cannot hold is not written over the old file.
        const QString path = dir.filePath("s.tamborel");
        QCOMPARE(writeSessionFile(path.toStdString(), sampleSession()), std::string());
        SessionData tooLong = sampleSession();
        tooLong.desk.song[1].assign(kMaxSongRows + 1, "1");
        const std::string refused = writeSessionFile(path.toStdString(), tooLong);
        QVERIFY2(refused.find("32769 filas") != std::string::npos, refused.c_str());
        QVERIFY(readSessionFile(path.toStdString()) == sampleSession());
    }
};

QTEST_APPLESS_MAIN(TestSessionCodec)
#include "test_session_codec.moc"
