// The song recorder alone, over three line models and no application: where each event of
// a step lands in the file, what is left out, the tempo track and the file's head. The
// whole recording, played from the desk, is tests/test_desk_recording.cpp.
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/song_lines.h"
#include "io/recorder.h"
#include "midi_readback.h"
#include "model/midi.h"

using namespace tamborel;

namespace {

constexpr double kTempo120 = 500000;

// A take of a few steps: the models as a song leaves them, the recorder over them, and what
// it told.
struct Take {
    QTemporaryDir dir;
    BassModel bass;
    ChordModel chords;
    DrumModel drums;
    SongRecorder rec{songLines(bass, chords, drums)};
    std::vector<std::string> told;
    bool first = true;

    explicit Take(const QString& name = "toma.mid") {
        bass.channelBox = "1";
        bass.programBox = "33 Fingered Bass";
        chords.channelBox = "2";
        chords.programBox = "0";
        drums.programBox = "0";
        rec.tell = [this](const std::string& t) { told.push_back(t); };
        SongRecorder::Knobs knobs{};
        knobs[mixer::kVolumen].fill(100);
        rec.create(path(name).toStdString(), kTempo120, knobs);
    }
    QString path(const QString& name = "toma.mid") const { return dir.filePath(name); }
    // One step as the song plays it: the first one owes nothing, each later one the 120
    // ticks the step clock sets; each event clears the delta of its line, as a step does.
    void step(const std::function<void()>& sends, double tempo = kTempo120,
              const std::string& shown = "120") {
        if (!first) {
            for (LineModel* line :
                 {static_cast<LineModel*>(&bass), static_cast<LineModel*>(&chords),
                  static_cast<LineModel*>(&drums)})
                line->delta = 120;
            rec.step(tempo, shown);
        }
        first = false;
        sends();
        rec.endOfStep();
    }
    void bassNote(int16_t key, int16_t velocity) {
        rec.note(bass, key, velocity, 1, 125);
        bass.delta = 0;
        if (velocity > 0) bass.last = key;
    }
    // Stops as the song stops: what sounds ends at the end of the last step, then the file
    // is written.
    readback::CsvFile close() {
        rec.endNotes(false, [this](LineModel& line, int16_t key, int16_t channel) {
            rec.note(line.track, key, 0, channel);
        });
        rec.close();
        return readback::midicsv(path());
    }
};

QString notesOf(const readback::CsvFile& file, int track) {
    QStringList out;
    for (const auto& e : file.ofType(track, "Note_on_c"))
        out << QString("%1:%2/%3").arg(e.tick).arg(e.args.value(1), e.args.value(2));
    return out.join(' ');
}

}  // namespace

class TestRecorder : public QObject {
    Q_OBJECT
  private slots:
    // Each step's bass events, "KEY/VELOCITY" separated by commas, "-" for a step that sends
    // nothing; the notes of track 2 as "TICK:KEY/VELOCITY". A step lies 120 ticks after the
    // one before, the first at tick 1; the take ends at the end of its last step.
    void whereNotesLand_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("notes");
        QTest::newRow("a note over a silent step") << "40/100 - 40/0 -"
                                                   << "1:40/100 241:40/0";
        QTest::newRow("a release of nothing is left out, its time kept")
            << "40/100 40/0 41/0 41/100"
            << "1:40/100 121:40/0 361:41/100 481:41/0";
        QTest::newRow("a key past 127 is left out, its time kept") << "40/100 200/0 40/0"
                                                                   << "1:40/100 241:40/0";
        QTest::newRow("ended twice, written once") << "40/100 40/0 40/0"
                                                   << "1:40/100 121:40/0";
        QTest::newRow("ended and started on one step") << "40/100 40/0,41/100 41/0"
                                                       << "1:40/100 121:40/0 121:41/100 241:41/0";
        QTest::newRow("sounding at the end") << "40/100 -"
                                             << "1:40/100 241:40/0";
    }
    void whereNotesLand() {
        QFETCH(QString, steps);
        QFETCH(QString, notes);
        Take take;
        const QStringList all = steps.split(' ');
        for (const QString& s : all)
            take.step([&] {
                if (s == "-") return;
                for (const QString& event : s.split(','))
                    take.bassNote(int16_t(event.section('/', 0, 0).toInt()),
                                  int16_t(event.section('/', 1, 1).toInt()));
            });
        const readback::CsvFile file = take.close();
        QVERIFY2(file.ok, qPrintable(file.error));
        QCOMPARE(notesOf(file, kBassTrack), notes);
        // Every track ends where the take did, the tracks that sent nothing as well.
        const long long end = 1 + 120LL * all.size();
        for (int track = 1; track <= 4; ++track)
            QCOMPARE(file.track(track).back().tick, end);
        QVERIFY(take.told.empty());
    }

    // The tempo track holds each change at the tick of the first step at the new tempo; a
    // tempo the file cannot hold is told once and the track keeps the tempo before it.
    void tempoTrack() {
        Take take;
        const double tempos[] = {kTempo120, kTempo120, 400000, 400000, 2e7, 2e7, kTempo120};
        for (double t : tempos)
            take.step([] {}, t, t == 2e7 ? "3" : "150");
        const readback::CsvFile file = take.close();
        QVERIFY2(file.ok, qPrintable(file.error));
        QStringList changes;
        for (const auto& e : file.ofType(1, "Tempo"))
            changes << QString("%1:%2").arg(e.tick).arg(e.args.value(0));
        QCOMPARE(changes.join(' '), QString("0:500000 241:400000 721:500000"));
        QCOMPARE(take.told.size(), size_t(1));
        QCOMPARE(take.told[0], std::string("El tempo 3 no cabe en el archivo MIDI: la grabacion "
                                           "sigue con el tempo anterior."));
    }

    // The head of the file: each line's track named, its program at tick 1 on its channel,
    // and every knob of its column as it stands, on the same tick.
    void head() {
        Take take;
        take.step([] {});
        const readback::CsvFile file = take.close();
        QVERIFY2(file.ok, qPrintable(file.error));
        const std::pair<int, QString> tracks[] = {{2, "0"}, {3, "1"}, {4, "9"}};
        const QString programs[] = {"33", "0", "0"};
        for (size_t k = 0; k < 3; ++k) {
            const auto [track, channel] = tracks[k];
            const auto program = file.ofType(track, "Program_c");
            QCOMPARE(program.size(), size_t(1));
            QCOMPARE(program[0].tick, 1LL);
            QCOMPARE(program[0].args, (QStringList{channel, programs[k]}));
            bool volume = false;
            for (const auto& e : file.ofType(track, "Control_c")) {
                QCOMPARE(e.tick, 1LL);
                QCOMPARE(e.args.value(0), channel);
                volume = volume || e.args.value(1) == QString::number(midi::kVolume);
                if (e.args.value(1) == QString::number(midi::kVolume))
                    QCOMPARE(e.args.value(2), QString("100"));
            }
            QVERIFY(volume);
        }
        QCOMPARE(file.ofType(2, "Title_t").size(), size_t(1));
    }

    // A file that cannot be started is told once, and then the take records nothing and
    // fails at nothing.
    void noFile() {
        Take take("no/existe.mid");
        QVERIFY(!take.rec.isOpen());
        QCOMPARE(take.told.size(), size_t(1));
        QVERIFY2(QString::fromStdString(take.told[0]).contains("la carpeta no existe"),
                 take.told[0].c_str());
        take.step([&] { take.bassNote(40, 100); });
        take.step([&] { take.bassNote(40, 0); }, 400000);
        take.rec.endNotesInFile();
        QCOMPARE(take.told.size(), size_t(1));
        QVERIFY(!QFile::exists(take.path("no/existe.mid")));
    }
};

QTEST_APPLESS_MAIN(TestRecorder)
#include "test_recorder.moc"
