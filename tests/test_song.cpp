// The song's rules and its player over plain values: no application, no windows; the song
// lists as vectors, the lines' models, and a sink that keeps what it is given.
#include <QTest>

#include "app/song_lines.h"
#include "engine/song_player.h"
#include "model/errors.h"
#include "model/music.h"
#include "model/song.h"

using namespace tamborel;

namespace {

// The error code a call fails with, 0 when it does not fail.
template <class F>
int failure(F f) {
    try {
        f();
    } catch (const ProgramError& e) {
        return e.code();
    }
    return 0;
}
constexpr int kInvalidCall = 5, kOverflow = 6, kSubscript = 9;

// What the song handed over: each note with its line's track.
struct Note {
    int track, key, velocity, channel;
    bool operator==(const Note&) const = default;
};

struct Sink final : StepSink {
    std::vector<Note> notes;
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t) override {
        notes.push_back({line.track, key, velocity, channel});
    }
    bool program(const LineModel&, int16_t, int16_t) override { return true; }
};

// What the player reported, in order.
struct Report final : SongReport {
    std::vector<int> rows;
    std::vector<std::pair<int, int>> patterns;
    std::vector<std::string> problems;
    void rowChosen(int row) override { rows.push_back(row); }
    void patternChosen(song::Line line, int16_t pattern) override {
        patterns.emplace_back(int(line), int(pattern));
    }
    void told(const std::string& problem) override { problems.push_back(problem); }
};

// A song of three lists over three lines whose patterns are told apart by their notes: the
// bass's pattern p plays pitch p on every step, octave 0 on channel 1; the chords are muted
// on every step; the drums' pattern p sounds only drum p (of 11) at step 0.
struct Song {
    BassModel bass;
    ChordModel chords;
    DrumModel drums;
    song::Lists lists;
    std::string desde = "0", hasta = "9";
    int16_t position = 0;
    SongPlayer player{
        SongParts{songLines(bass, chords, drums), song::view(lists), desde, hasta, position}};
    Sink sink;
    Report report;

    explicit Song(song::Lists l) : lists(std::move(l)) {
        player.setReport(&report);
        bass.octaveBox = chords.octaveBox = "0";
        bass.channelBox = "1";
        chords.channelBox = "2";
        for (int p = 1; p <= 16; ++p) {
            const auto k = static_cast<size_t>(p);
            bass.bank[k].Nota.fill(uint8_t(p));
            chords.bank[k].Mudo.fill(1);
            drums.bank[k].celda[static_cast<size_t>((p - 1) % kDrumRows + 1)][0] = 1;
        }
    }
    // Plays `steps` steps, the first as the song's start does; the rows each bar played.
    std::vector<int> play(int steps) {
        player.start(position);
        player.playRow(sink, 125);
        for (int k = 1; k < steps; ++k)
            if (player.step(sink, 125) == SongPlayer::Step::Ended) break;
        return report.rows;
    }
    // The drum each bar sounded: the pattern each bar's drums played.
    std::vector<int> drumBars() const {
        std::vector<int> got;
        for (const Note& x : sink.notes)
            if (x.track == kPercussionTrack && x.velocity > 0)
                for (size_t d = 0; d < music::kDrumNotes.size(); ++d)
                    if (music::kDrumNotes[d] == x.key) got.push_back(int(d) + 1);
        return got;
    }
    // The bass pitches each bar began with: the pattern each bar's bass played.
    std::vector<int> bassBars() const {
        std::vector<int> got;
        int n = 0;
        for (const Note& x : sink.notes)
            if (x.track == kBassTrack && x.velocity > 0 && n++ % 16 == 0) got.push_back(x.key);
        return got;
    }
};

}  // namespace

class TestSong : public QObject {
    Q_OBJECT

  private slots:
    void entryPattern_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("error");
        QTest::newRow("a number") << "3" << 3 << 0;
        QTest::newRow("first") << "1" << 1 << 0;
        QTest::newRow("last") << "16" << 16 << 0;
        QTest::newRow("leading number, then text") << "7 chorus" << 7 << 0;
        QTest::newRow("blanks first") << "  12" << 12 << 0;
        QTest::newRow("rounded half to even, down") << "3.5" << 3 << 0;
        QTest::newRow("rounded half to even, up") << "4.5" << 5 << 0;
        QTest::newRow("rounded up into range") << "0.6" << 1 << 0;
        QTest::newRow("zero") << "0" << 0 << kSubscript;
        QTest::newRow("past 16") << "17" << 0 << kSubscript;
        QTest::newRow("negative") << "-2" << 0 << kSubscript;
        QTest::newRow("no number") << "coro" << 0 << kSubscript;
        QTest::newRow("empty") << "" << 0 << kSubscript;
        QTest::newRow("past 16 bits") << "40000" << 0 << kOverflow;
    }
    void entryPattern() {
        QFETCH(QString, entry);
        QFETCH(int, pattern);
        QFETCH(int, error);
        const std::vector<std::string> list{"1", entry.toStdString()};
        int16_t got = 0;
        QCOMPARE(failure([&] { got = song::pattern(list, 1); }), error);
        if (error == 0) QCOMPARE(int(got), pattern);
    }

    void aRowPastTheListFails() {
        const std::vector<std::string> list{"1", "2"};
        QCOMPARE(failure([&] { song::pattern(list, 2); }), kInvalidCall);
        QCOMPARE(failure([&] { song::pattern(list, -1); }), kInvalidCall);
    }

    void rowsAreTheLongestList() {
        QCOMPARE(song::rows(song::Lists{}), 0);
        QCOMPARE(song::rows(song::Lists{{{"1"}, {"1", "2", "3"}, {"1", "2"}}}), 3);
    }

    void lastRow_data() {
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("read");
        QTest::newRow("inside") << "2" << 5 << 2 << true;
        QTest::newRow("the last row") << "4" << 5 << 4 << true;
        QTest::newRow("past the last row") << "9" << 5 << 4 << true;
        QTest::newRow("a fraction, down") << "2.9" << 5 << 2 << true;
        QTest::newRow("below the first row") << "-7" << 5 << -1 << true;
        QTest::newRow("no number") << "fin" << 5 << 4 << false;
        QTest::newRow("empty") << "" << 3 << 2 << false;
    }
    void lastRow() {
        QFETCH(QString, hasta);
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(bool, read);
        QCOMPARE(song::lastRow(hasta.toStdString(), rows), (song::Row{row, read}));
    }

    void returnRow_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("read");
        // A song of 4 rows that began at row 1.
        QTest::newRow("a row") << "2" << 2 << true;
        QTest::newRow("the first row") << "0" << 0 << true;
        QTest::newRow("the last row") << "3" << 3 << true;
        QTest::newRow("past the rows") << "4" << 1 << false;
        QTest::newRow("negative") << "-1" << 1 << false;
        QTest::newRow("a fraction") << "1.5" << 1 << false;
        QTest::newRow("no number") << "x" << 1 << false;
    }
    void returnRow() {
        QFETCH(QString, desde);
        QFETCH(int, row);
        QFETCH(bool, read);
        QCOMPARE(song::returnRow(desde.toStdString(), 4, 1), (song::Row{row, read}));
    }

    void rowsToPlayOnce_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("problem");
        // A song of 4 rows.
        QTest::newRow("all") << "0"
                             << "3" << 4 << false;
        QTest::newRow("Hasta past the end") << "1"
                                            << "30" << 3 << false;
        QTest::newRow("one row") << "2"
                                 << "2" << 1 << false;
        QTest::newRow("Desde past Hasta") << "3"
                                          << "2" << 0 << true;
        QTest::newRow("Desde past the end") << "4"
                                            << "9" << 0 << true;
        QTest::newRow("Desde negative") << "-1"
                                        << "2" << 0 << true;
        QTest::newRow("Hasta a fraction") << "0"
                                          << "2.5" << 0 << true;
        QTest::newRow("Desde no number") << "a"
                                         << "2" << 0 << true;
    }
    void rowsToPlayOnce() {
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(int, rows);
        QFETCH(bool, problem);
        const song::Lists lists{{{"1", "2", "3", "4"}, {"1"}, {"1"}}};
        std::string said;
        QCOMPARE(song::rowsToPlayOnce(lists, desde.toStdString(), hasta.toStdString(), said), rows);
        QCOMPARE(!said.empty(), problem);
        said.clear();
        QCOMPARE(song::rowsToPlayOnce(song::Lists{}, "0", "0", said), 0);
        QVERIFY(!said.empty());
    }

    // The player, row after row: each bar plays its row's patterns; after Hasta back to
    // Desde, or, played once, the end.
    void rowsInTurn_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<bool>("once");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("bars");
        // Bar r's bass plays pattern r + 1.
        QTest::newRow("round and round") << "0"
                                         << "2" << false << 16 * 5 << QList<int>{1, 2, 3, 1, 2};
        QTest::newRow("back to Desde") << "1"
                                       << "2" << false << 16 * 4 << QList<int>{2, 3, 2, 3};
        QTest::newRow("Hasta past the end") << "2"
                                            << "90" << false << 16 * 3 << QList<int>{3, 4, 3};
        QTest::newRow("once") << "1"
                              << "2" << true << 16 * 4 << QList<int>{2, 3};
        QTest::newRow("once, one row") << "3"
                                       << "3" << true << 16 * 4 << QList<int>{4};
    }
    void rowsInTurn() {
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(bool, once);
        QFETCH(int, steps);
        QFETCH(QList<int>, bars);
        Song s({{{"1", "2", "3", "4"}, {"1", "1", "1", "1"}, {"1", "2", "3", "4"}}});
        s.desde = desde.toStdString();
        s.hasta = hasta.toStdString();
        s.position = int16_t(desde.toInt());
        s.player.once = once;
        s.play(steps);
        const std::vector<int> want(bars.begin(), bars.end());
        QCOMPARE(s.bassBars(), want);
        // The drums play the same row's pattern.
        QCOMPARE(s.drumBars(), want);
        QVERIFY(s.report.problems.empty());
    }

    // A row's patterns are chosen line after line; an entry that names no pattern stops the
    // choice there and the step plays nothing.
    void aBadEntryStopsTheRow_data() {
        QTest::addColumn<QString>("bass");
        QTest::addColumn<QString>("chords");
        QTest::addColumn<QString>("drums");
        QTest::addColumn<int>("bassPattern");
        QTest::addColumn<int>("chordPattern");
        QTest::addColumn<int>("drumPattern");
        QTest::newRow("bass") << "0"
                              << "5"
                              << "6" << 9 << 9 << 9;
        QTest::newRow("chords") << "4"
                                << "x"
                                << "6" << 4 << 9 << 9;
        QTest::newRow("drums") << "4"
                               << "5"
                               << "17" << 4 << 5 << 9;
    }
    void aBadEntryStopsTheRow() {
        QFETCH(QString, bass);
        QFETCH(QString, chords);
        QFETCH(QString, drums);
        QFETCH(int, bassPattern);
        QFETCH(int, chordPattern);
        QFETCH(int, drumPattern);
        Song s({{{bass.toStdString()}, {chords.toStdString()}, {drums.toStdString()}}});
        s.bass.pattern = s.chords.pattern = s.drums.pattern = 9;
        s.player.start(0);
        QVERIFY(failure([&] { s.player.step(s.sink, 125); }) != 0);
        QCOMPARE(int(s.bass.pattern), bassPattern);
        QCOMPARE(int(s.chords.pattern), chordPattern);
        QCOMPARE(int(s.drums.pattern), drumPattern);
        QVERIFY(s.sink.notes.empty());
        QCOMPARE(int(s.position), 0);
        QCOMPARE(s.report.rows, std::vector<int>{0});
    }

    // An entry that names no pattern holds the song on its row in silence, and says so once.
    void aBadEntryIsToldOnce_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("told");
        QTest::newRow("a letter") << 0 << "x"
                                  << "La fila 2 de Bajo1 no es un patron";
        QTest::newRow("past 16") << 1 << "17"
                                 << "La fila 2 de Bajo2 no es un patron";
        QTest::newRow("zero") << 2 << "0"
                              << "La fila 2 de Percusion no es un patron";
    }
    void aBadEntryIsToldOnce() {
        QFETCH(int, line);
        QFETCH(QString, entry);
        QFETCH(QString, told);
        song::Lists lists{{{"1", "1", "1"}, {"1", "1", "1"}, {"1", "1", "1"}}};
        lists[static_cast<size_t>(line)][2] = entry.toStdString();
        Song s(lists);
        s.position = 2;
        s.player.start(2);
        for (int k = 0; k < 40; ++k)
            QVERIFY(failure([&] { s.player.step(s.sink, 125); }) != 0);
        QCOMPARE(s.report.problems, std::vector<std::string>{told.toStdString()});
        QVERIFY(s.sink.notes.empty());
        QCOMPARE(int(s.position), 2);
    }

    // A line whose list is empty, or ends before the row, rests through the row: it starts
    // no note, what it had sounding ends, and its counter keeps in step; the others play.
    void restingLines_data() {
        QTest::addColumn<QStringList>("bass");
        QTest::addColumn<QStringList>("drums");
        QTest::addColumn<QList<int>>("bassBars");
        QTest::addColumn<QList<int>>("drumBars");
        QTest::newRow("bass empty")
            << QStringList{} << QStringList{"1", "2"} << QList<int>{} << QList<int>{1, 2};
        QTest::newRow("bass short") << QStringList{"3"} << QStringList{"1", "2", "4"}
                                    << QList<int>{3} << QList<int>{1, 2, 4};
        QTest::newRow("drums short") << QStringList{"1", "2", "5"} << QStringList{"6"}
                                     << QList<int>{1, 2, 5} << QList<int>{6};
    }
    void restingLines() {
        QFETCH(QStringList, bass);
        QFETCH(QStringList, drums);
        QFETCH(QList<int>, bassBars);
        QFETCH(QList<int>, drumBars);
        song::Lists lists;
        for (const QString& e : bass)
            lists[song::kBass].push_back(e.toStdString());
        for (const QString& e : drums)
            lists[song::kDrums].push_back(e.toStdString());
        Song s(lists);
        s.player.once = true;
        const int rows = song::rows(s.lists);
        s.play(16 * rows + 16);
        QCOMPARE(s.report.rows.back(), rows - 1);
        QCOMPARE(s.bassBars(), std::vector<int>(bassBars.begin(), bassBars.end()));
        QCOMPARE(s.drumBars(), std::vector<int>(drumBars.begin(), drumBars.end()));
        QVERIFY(s.report.problems.empty());
        QCOMPARE(s.bass.step, s.drums.step);
        QCOMPARE(s.chords.step, s.drums.step);
        // Nothing is left sounding: a resting bass's last event ends the last note it started.
        int lastOn = -1;
        Note lastBass{};
        for (const Note& n : s.sink.notes)
            if (n.track == kBassTrack) {
                if (n.velocity > 0) lastOn = n.key;
                lastBass = n;
            }
        if (lastOn >= 0 && bass.size() < rows) QCOMPARE(lastBass, (Note{kBassTrack, lastOn, 0, 1}));
        // The resting line kept the desk's own Mudo setting.
        QVERIFY(!s.bass.silenced && !s.drums.silenced && !s.chords.silenced);
    }

    void theRowsPatternsAreReported() {
        Song s({{{"3"}, {"4"}, {"5"}}});
        s.chords.typeUnreadable[2] = true;
        s.player.start(0);
        s.player.step(s.sink, 125);
        QCOMPARE(s.report.patterns, (std::vector<std::pair<int, int>>{
                                        {song::kBass, 3}, {song::kChords, 4}, {song::kDrums, 5}}));
        // The row loads its chord types afresh.
        QCOMPARE(s.chords.typeUnreadable, (std::array<bool, 16>{}));
    }

    // Rows removed under the song leave it past its last row: back to Desde at once, or
    // the end of a song played once, with nothing played.
    void rowsRemovedUnderTheSong() {
        for (bool once : {false, true}) {
            Song s({{{"1", "2"}, {"1", "1"}, {"1", "1"}}});
            s.player.start(0);
            s.player.once = once;
            s.position = 5;
            const auto step = s.player.step(s.sink, 125);
            QCOMPARE(step, once ? SongPlayer::Step::Ended : SongPlayer::Step::Played);
            QCOMPARE(s.sink.notes.empty(), once);
            QCOMPARE(int(s.position), 0);
        }
    }

    // A Desde or Hasta changed while the song plays into no row is told once, and told again
    // only after it was right in between.
    void boxesChangedWhilePlayingAreToldOnce() {
        Song s({{{"1", "2"}, {"1", "1"}, {"1", "1"}}});
        s.play(1);
        s.hasta = "z";
        for (int k = 0; k < 40; ++k)
            s.player.step(s.sink, 125);
        QCOMPARE(int(s.report.problems.size()), 1);
        QVERIFY(QString::fromStdString(s.report.problems[0]).contains("Hasta"));
        s.desde = "7";
        for (int k = 0; k < 32; ++k)
            s.player.step(s.sink, 125);
        QCOMPARE(int(s.report.problems.size()), 2);
        QVERIFY(QString::fromStdString(s.report.problems[1]).contains("vuelve a la fila 0"));
        s.hasta = "1";
        s.player.step(s.sink, 125);
        s.hasta = "z";
        s.player.step(s.sink, 125);
        QCOMPARE(int(s.report.problems.size()), 3);
    }

    // Of several boxes that keep the song from starting, the first told is the first line's
    // program box in the windows' order (percussion, bass, chords), then the first pitched
    // line's octave or channel box in the song's order (bass, chords).
    void startProblems_data() {
        // The program boxes of the percussion, the bass and the chords, the bass's octave box
        // and the chords' channel box.
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("told");  // what the problem begins with; empty for none
        const QString program = "El cuadro \"Programa:\" de la ventana ";
        QTest::newRow("none") << QStringList{"0", "33 Bass", "0", "2", "2"} << QString();
        QTest::newRow("percussion before bass")
            << QStringList{"x", "x", "0", "2", "2"} << program + "\"Linea de Percusiones\"";
        QTest::newRow("bass before chords")
            << QStringList{"0", "x", "x", "2", "2"} << program + "\"Linea de Bajos uno\"";
        QTest::newRow("a program before a box")
            << QStringList{"0", "0", "x", "alta", "2"} << program + "\"Linea de Acordes\"";
        QTest::newRow("bass's box before chords'")
            << QStringList{"0", "0", "0", "alta", "17"}
            << QString("El cuadro \"Octava:\" de la ventana \"Linea de Bajos uno\"");
        QTest::newRow("chords' box")
            << QStringList{"0", "0", "0", "2", "17"}
            << QString("El cuadro \"Canal:\" de la ventana \"Linea de Acordes\"");
    }
    void startProblems() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, told);
        Song s({{{"1"}, {"1"}, {"1"}}});
        s.drums.programBox = boxes[0].toStdString();
        s.bass.programBox = boxes[1].toStdString();
        s.chords.programBox = boxes[2].toStdString();
        s.bass.octaveBox = boxes[3].toStdString();
        s.chords.channelBox = boxes[4].toStdString();
        const QString problem = QString::fromStdString(s.player.startProblem());
        if (told.isEmpty())
            QCOMPARE(problem, QString());
        else
            QVERIFY2(problem.startsWith(told), qPrintable(problem));
    }

    // A line whose box holds no number is silent, told once with its window's name, its
    // last note ended once; its counter keeps in step.
    void aSilencedLine() {
        Song s({{{"2"}, {"1"}, {"1"}}});
        s.player.lines()[song::kBass].info.names.window = "Bajos";
        s.play(1);
        s.sink.notes.clear();
        s.bass.octaveBox = "alta";
        for (int k = 0; k < 3; ++k)
            s.player.step(s.sink, 125);
        QCOMPARE(int(s.report.problems.size()), 1);
        QVERIFY(QString::fromStdString(s.report.problems[0]).contains("\"Bajos\""));
        std::vector<Note> bassNotes;
        for (const Note& n : s.sink.notes)
            if (n.track == kBassTrack) bassNotes.push_back(n);
        QCOMPARE(bassNotes, (std::vector<Note>{{kBassTrack, 2, 0, 1}}));
        QCOMPARE(s.bass.step, s.drums.step);
        QCOMPARE(int(s.bass.step), 4);
    }
};

QTEST_APPLESS_MAIN(TestSong)
#include "test_song.moc"
