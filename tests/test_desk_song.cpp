// Song playback on the desk: Inicio, the song step over the three line windows, the twins
// of the lines' steps, Fin, the activation of the window and the desk's tempo.
#include <QTest>
#include <algorithm>
#include <map>

#include "fixture.h"
#include "model/numbers.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

constexpr int kBass = 1, kChord = 2, kDrums = 10;  // the channels of the fixture
constexpr int kBassOctave = 3, kChordOctave = 4;
constexpr int kShownPattern = 5;  // the pattern every line shows when Inicio is pressed

// What one step sent, note by note.
struct Sent {
    int channel, note, velocity;
    double time;
    bool operator==(const Sent&) const = default;
};
using Step = std::vector<Sent>;

// The desk over the three lines after start-up, with patterns that tell themselves apart:
// drum pattern n has row n on at every step, chord pattern n plays the root n (chord type
// 0, the root alone) at every step, bass pattern n the pitch n.
struct Song {
    Fixture f;
    App& app = *f.app;
    Mesa& m = app.mesa();
    Bajo1& b1 = app.bajo1();
    Bajo2& b2 = app.bajo2();
    Percusion& p = app.percusion();
    Comun& c = app.comun;
    RecordingOutput& out = f.output();

    Song() {
        app.mdi().Load();
        b1.Combo1.setText(std::to_string(kBassOctave));
        b1.Combo2.setText("33 Bajo electrico");
        b1.Combo3.setText(std::to_string(kBass));
        b2.Combo1.setText(std::to_string(kChordOctave));
        b2.Combo2.setText("4 Piano electrico");
        b2.Combo3.setText(std::to_string(kChord));
        p.Combo2.setText("25");
        for (int n = 1; n <= 11; ++n)
            for (int s = 0; s < 16; ++s)
                c.drums.bank[size_t(n)].celda[size_t(n)][size_t(s)] = 1;
        for (int n = 1; n <= 16; ++n)
            for (int s = 0; s < 16; ++s) {
                c.bass.bank[size_t(n)].Nota[size_t(s)] = uint8_t(n);
                c.chords.bank[size_t(n)].Nota[size_t(s)] = uint8_t(n % 12);
            }
        p.Command1_Click(kShownPattern - 1);
        b2.Command1_Click(kShownPattern - 1);
        b1.Command1_Click(kShownPattern - 1);
        out.clearLog();
    }

    void songList(int list, const std::vector<std::string>& rows) {
        for (const auto& r : rows)
            m.List1[size_t(list)].addItem(r);
    }
    void song(const std::vector<std::string>& bass, const std::vector<std::string>& chords,
              const std::vector<std::string>& drums) {
        songList(0, bass);
        songList(1, chords);
        songList(2, drums);
    }

    // The notes sent since the last call.
    Step take() {
        Step r;
        for (const auto& e : out.notes())
            r.push_back({(e.message.status & 0x0F) + 1, e.message.data1, e.message.data2, e.time});
        out.clearLog();
        return r;
    }
    Step start() {
        out.clearLog();
        m.Inicio_Click();
        return take();
    }
    Step tick() {
        out.clearLog();
        if (!out.nextTick()) return {{-1, -1, -1, -1}};
        return take();
    }
};

Step on(const Step& s, int channel) {
    Step r;
    for (const auto& x : s)
        if (x.channel == channel) r.push_back(x);
    return r;
}
// One number a line: bass, chords, drums.
using PerLine = std::array<int, 3>;

// The notes of a channel that sound (velocity above 0).
std::vector<int> sounding(const Step& s, int channel) {
    std::vector<int> r;
    for (const auto& x : on(s, channel))
        if (x.velocity > 0) r.push_back(x.note);
    return r;
}
// The patterns a step played, as told by its notes: {bass, chords, drums}; 0 for a line
// that sounded no note.
std::array<int, 3> patterns(const Step& s) {
    std::array<int, 3> r{0, 0, 0};
    auto bass = sounding(s, kBass);
    if (!bass.empty()) r[0] = bass.back() - 12 * kBassOctave;
    auto chord = sounding(s, kChord);
    if (!chord.empty()) r[1] = chord.front() - 12 * kChordOctave;
    static const std::map<int, int> row = {{35, 1}, {36, 2}, {38, 3}, {39, 4},  {43, 5}, {47, 6},
                                           {50, 7}, {51, 8}, {49, 9}, {42, 10}, {46, 11}};
    auto drums = sounding(s, kDrums);
    if (drums.size() == 1) r[2] = row.at(drums.front());
    return r;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(PerLine)

class TestDeskSong : public QObject {
    Q_OBJECT
  private slots:
    void inicioStartsTheSong() {
        Song s;
        s.song({"1", "2", "3", "4"}, {"1", "2", "3", "4"}, {"1", "2", "3", "4"});
        s.m.Desde.setText("3");
        s.c.bass.step = 7;
        s.c.chords.step = 9;
        s.c.drums.step = 16;
        s.c.Modo = PlayMode::Percussion;
        s.m.Inicio_Click();
        // Stop (the output was closed: no close), open, the three program changes (before
        // the step mark, so that a synthesizer has read their samples before the first step
        // is placed), step mark, then the first step.
        std::vector<int16_t> actions;
        for (const auto& e : s.out.log)
            actions.push_back(e.action);
        QCOMPARE(std::vector<int16_t>(actions.begin(), actions.begin() + 6),
                 (std::vector<int16_t>{5, 1, 7, 7, 7, 4}));
        auto msgs = s.out.messages();
        QCOMPARE(msgs[0].message, (MidiMessage{201, 25, 0}));                   // drums
        QCOMPARE(msgs[1].message, (MidiMessage{int16_t(191 + kBass), 33, 0}));  // bass
        QCOMPARE(msgs[2].message, (MidiMessage{int16_t(191 + kChord), 4, 0}));  // chords
        // The first step is step 0 of every line: 2 bass, 5 + 1 chord and 11 drum notes.
        QCOMPARE(int(msgs.size()), 3 + 2 + 6 + 11);
        QCOMPARE(s.c.bass.step, int16_t(1));
        QCOMPARE(s.c.chords.step, int16_t(1));
        QCOMPARE(s.c.drums.step, int16_t(1));
        QCOMPARE(s.c.Posicion, int16_t(3));
        QCOMPARE(s.c.Modo, PlayMode::Song);
        QVERIFY(!s.m.Inicio.enabled());
        QVERIFY(s.m.Fin.enabled());
        // The first step is step 0 of row Desde: its patterns were made current first.
        QCOMPARE(s.m.Patron.text(), std::string("3"));
        for (const std::string* shown :
             {&s.b1.Patron.text(), &s.b2.Patron.text(), &s.p.Patron.text()})
            QCOMPARE(*shown, std::string("4"));
        QCOMPARE(patterns(s.take()), (std::array<int, 3>{4, 4, 4}));
        QCOMPARE(s.b1.Shape1[0].fillColor(), ShapeControl::kRed);
    }

    void inicioRefusesWhatItCannotStartWith_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");  // what the message names; empty: it starts
        // The song has the rows 0 to 2.
        QTest::newRow("Desde letter") << "Desde"
                                      << "a"
                                      << "\"Desde:\"";
        QTest::newRow("Desde empty") << "Desde"
                                     << ""
                                     << "\"Desde:\"";
        QTest::newRow("Desde half") << "Desde"
                                    << "1.5"
                                    << "\"Desde:\"";
        QTest::newRow("Desde above 16 bits") << "Desde"
                                             << "32768"
                                             << "\"Desde:\"";
        QTest::newRow("Desde -1") << "Desde"
                                  << "-1"
                                  << "\"Desde:\"";
        QTest::newRow("Desde past the last row") << "Desde"
                                                 << "3"
                                                 << "\"Desde:\"";
        QTest::newRow("Desde 300") << "Desde"
                                   << "300"
                                   << "\"Desde:\"";
        QTest::newRow("Desde blanks") << "Desde"
                                      << " 2 "
                                      << "";
        QTest::newRow("no rows") << "song"
                                 << ""
                                 << "\"Desde:\"";
        QTest::newRow("Hasta letters") << "Hasta"
                                       << "abc"
                                       << "\"Hasta:\"";
        QTest::newRow("Hasta empty") << "Hasta"
                                     << ""
                                     << "\"Hasta:\"";
        QTest::newRow("Hasta past the last row") << "Hasta"
                                                 << "300"
                                                 << "";
        QTest::newRow("Hasta below Desde") << "Hasta"
                                           << "-1"
                                           << "";
        QTest::newRow("drums letter") << "drums"
                                      << "x"
                                      << "\"Linea de Percusiones\"";
        QTest::newRow("drums 128") << "drums"
                                   << "128"
                                   << "\"Linea de Percusiones\"";
        QTest::newRow("bass no number") << "bass"
                                        << "Bajo 33"
                                        << "\"Linea de Bajos uno\"";
        QTest::newRow("bass 200") << "bass"
                                  << "200 Algo"
                                  << "\"Linea de Bajos uno\"";
        QTest::newRow("bass bare 127") << "bass"
                                       << "127"
                                       << "";
        QTest::newRow("chords empty") << "chords"
                                      << ""
                                      << "\"Linea de Acordes\"";
        QTest::newRow("chords -1") << "chords"
                                   << "-1 Algo"
                                   << "\"Linea de Acordes\"";
        QTest::newRow("chords 0") << "chords"
                                  << "0 Piano"
                                  << "";
        QTest::newRow("bass octave letter") << "bass octave"
                                            << "x"
                                            << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("bass octave empty") << "bass octave"
                                           << ""
                                           << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("bass octave 3000") << "bass octave"
                                          << "3000"
                                          << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("bass octave 2.5") << "bass octave"
                                         << "2.5"
                                         << "";
        QTest::newRow("chords octave letter") << "chords octave"
                                              << "o"
                                              << "\"Octava:\" de la ventana \"Linea de Acordes\"";
        QTest::newRow("chords channel 0") << "chords channel"
                                          << "0"
                                          << "\"Canal:\" de la ventana \"Linea de Acordes\"";
    }
    void inicioRefusesWhatItCannotStartWith() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, named);
        Song s;
        if (box != "song") s.song({"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"});
        // A line plays; a song that cannot start leaves it playing.
        s.p.Inicio_Click();
        s.out.clearLog();
        const std::string t = text.toStdString();
        if (box == "Desde") s.m.Desde.setText(t);
        if (box == "Hasta") s.m.Hasta.setText(t);
        if (box == "drums") s.p.Combo2.setText(t);
        if (box == "bass") s.b1.Combo2.setText(t);
        if (box == "chords") s.b2.Combo2.setText(t);
        if (box == "bass octave") s.b1.Combo1.setText(t);
        if (box == "chords octave") s.b2.Combo1.setText(t);
        if (box == "chords channel") s.b2.Combo3.setText(t);
        s.m.Inicio_Click();
        if (named.isEmpty()) {
            QVERIFY(s.f.dialogs.shown.empty());
            QCOMPARE(s.c.Modo, PlayMode::Song);
            return;
        }
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        const MessageBox& b = s.f.dialogs.shown[0];
        QVERIFY2(QString::fromStdString(b.text).contains(named), b.text.c_str());
        QCOMPARE(b.icon, Icon::Exclamation);
        QCOMPARE(b.title, kProgramTitle);
        QVERIFY(s.out.log.empty());
        QCOMPARE(s.c.Modo, PlayMode::Percussion);
        QVERIFY(s.m.Inicio.enabled());
        QVERIFY(s.out.nextTick());  // the line goes on
    }

    // A start that fails half way, at the device, says why with the exclamation icon and
    // leaves nothing playing behind buttons that show the song stopped.
    void aStartThatFailsHalfWayLeavesNothingPlaying() {
        const std::string message = "El dispositivo no responde";
        Song s;
        s.song({"1"}, {"1"}, {"1"});
        s.p.Inicio_Click();
        s.m.form.Activate();
        s.out.failOpenWith = message;
        s.m.Inicio_Click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].text, message);
        QCOMPARE(s.f.dialogs.shown[0].icon, Icon::Exclamation);
        QVERIFY(s.m.Inicio.enabled());
        QVERIFY(!s.m.Fin.enabled());
        QVERIFY(!s.out.nextTick());
    }

    void oneRowLoopsBarAfterBar() {
        // Desde "0", Hasta "0": bass pattern 2, chord pattern 1, drum pattern 3, again and
        // again, from the very first step on (not the patterns the windows showed).
        Song s;
        s.song({"2"}, {"1"}, {"3"});
        Step first = s.start();
        QCOMPARE(patterns(first), (std::array<int, 3>{2, 1, 3}));
        QCOMPARE(s.m.Patron.text(), std::string("0"));
        for (int t = 1; t <= 40; ++t) {
            Step st = s.tick();
            QCOMPARE(patterns(st), (std::array<int, 3>{2, 1, 3}));
            QCOMPARE(s.b1.Patron.text(), std::string("2"));
            QCOMPARE(s.b2.Patron.text(), std::string("1"));
            QCOMPARE(s.p.Patron.text(), std::string("3"));
            QCOMPARE(s.m.Patron.text(), std::string("0"));
            QCOMPARE(s.c.Posicion, int16_t(0));
            // The three counters stay in step.
            QCOMPARE(s.c.chords.step, s.c.bass.step);
            QCOMPARE(s.c.drums.step, s.c.bass.step);
        }
    }

    void twoRowsAlternate() {
        // Desde "1", Hasta "2": rows 1 and 2 take turns bar by bar, from the first step on.
        Song s;
        s.song({"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"});
        s.m.Desde.setText("1");
        s.m.Hasta.setText("2");
        for (int t = 0; t <= 48; ++t) {
            Step st = t == 0 ? s.start() : s.tick();
            const int row = (t / 16) % 2 == 0 ? 1 : 2;
            QCOMPARE(s.m.Patron.text(), std::to_string(row));
            QCOMPARE(patterns(st), (std::array<int, 3>{row + 1, row + 1, row + 1}));
            QCOMPARE(s.b1.Patron.text(), std::to_string(row + 1));
        }
    }

    void hastaBelowDesdePlaysDesdeAgainAndAgain() {
        Song s;
        s.song({"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"});
        s.m.Desde.setText("2");
        s.m.Hasta.setText("1");
        s.start();
        for (int t = 1; t <= 40; ++t) {
            Step st = s.tick();
            QCOMPARE(s.m.Patron.text(), std::string("2"));
            QCOMPARE(patterns(st), (std::array<int, 3>{3, 3, 3}));
            QCOMPARE(s.c.Posicion, int16_t(2));
        }
    }

    void anEntryThatIsNoPatternStopsTheSongOnItsRow_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("told");
        QTest::newRow("letter in the drums") << 2 << "x"
                                             << "La fila 1 de Percusion no es un patron";
        QTest::newRow("0 in the drums") << 2 << "0"
                                        << "La fila 1 de Percusion no es un patron";
        QTest::newRow("17 in the chords") << 1 << "17"
                                          << "La fila 1 de Bajo2 no es un patron";
        QTest::newRow("blank bass row") << 0 << " "
                                        << "La fila 1 de Bajo1 no es un patron";
    }
    void anEntryThatIsNoPatternStopsTheSongOnItsRow() {
        QFETCH(int, list);
        QFETCH(QString, entry);
        QFETCH(QString, told);
        Song s;
        std::vector<std::vector<std::string>> rows = {{"1", "2"}, {"1", "2"}, {"1", "2"}};
        rows[size_t(list)][1] = entry.toStdString();
        s.song(rows[0], rows[1], rows[2]);
        s.m.Hasta.setText("1");
        s.start();
        for (int t = 1; t <= 15; ++t)
            QCOMPARE(patterns(s.tick()), (std::array<int, 3>{1, 1, 1}));
        // Row 1: the lines before the bad entry take their patterns, nothing sounds, and
        // the song stays on the row, bar after bar, until Fin.
        for (int t = 16; t <= 50; ++t) {
            Step st = s.tick();
            QVERIFY(st.empty());
            QCOMPARE(s.m.Patron.text(), std::string("1"));
            QCOMPARE(s.c.Posicion, int16_t(1));
        }
        QCOMPARE(s.b1.Patron.text(), std::string(list > 0 ? "2" : "1"));
        QCOMPARE(s.b2.Patron.text(), std::string(list > 1 ? "2" : "1"));
        QCOMPARE(s.p.Patron.text(), std::string("1"));
        // Said once, however many bars the song waits.
        QCOMPARE(int(s.f.dialogs.shown.size()), 1);
        QCOMPARE(s.f.dialogs.shown.front().text, told.toStdString());
        s.m.Fin_Click();
        QVERIFY(!s.out.nextTick());
        QVERIFY(s.m.Inicio.enabled());
        QVERIFY(!s.m.Fin.enabled());
    }

    // A list that ends before a row leaves its line resting there, silent, its window on
    // the pattern it played last; the song and the other lines go on. A song whose bass and
    // chord lists are empty starts and plays its drums.
    void aListThatEndsRests_data() {
        QTest::addColumn<QStringList>("bass");
        QTest::addColumn<QStringList>("chords");
        QTest::addColumn<QStringList>("drums");
        QTest::addColumn<QList<int>>("row1");  // the patterns row 1 sounds (0: resting)
        QTest::newRow("missing bass row") << QStringList{"1"} << QStringList{"1", "2"}
                                          << QStringList{"1", "2"} << QList<int>{0, 2, 2};
        QTest::newRow("missing drum row") << QStringList{"1", "2"} << QStringList{"1", "2"}
                                          << QStringList{"1"} << QList<int>{2, 2, 0};
        QTest::newRow("drums only")
            << QStringList{} << QStringList{} << QStringList{"3", "2"} << QList<int>{0, 0, 2};
    }
    void aListThatEndsRests() {
        QFETCH(QStringList, bass);
        QFETCH(QStringList, chords);
        QFETCH(QStringList, drums);
        QFETCH(QList<int>, row1);
        auto list = [](const QStringList& l) {
            std::vector<std::string> v;
            for (const QString& e : l)
                v.push_back(e.toStdString());
            return v;
        };
        Song s;
        s.song(list(bass), list(chords), list(drums));
        s.m.Hasta.setText("1");
        s.start();
        for (int t = 1; t <= 15; ++t)
            s.tick();
        for (int t = 16; t < 32; ++t) {
            Step st = s.tick();
            QCOMPARE(s.m.Patron.text(), std::string("1"));
            QCOMPARE(patterns(st), (std::array<int, 3>{row1[0], row1[1], row1[2]}));
        }
        // Back to row 0, as the song goes on.
        s.tick();
        QCOMPARE(s.m.Patron.text(), std::string("0"));
        QVERIFY(s.f.dialogs.shown.empty());
        QCOMPARE(s.c.bass.step, s.c.drums.step);
        QCOMPARE(s.c.chords.step, s.c.drums.step);
        s.m.Fin_Click();
    }

    void finStopsAndKeepsThePlace() {
        Song s;
        s.song({"1", "1"}, {"1", "1"}, {"1", "1"});
        s.m.Hasta.setText("1");
        s.start();
        for (int t = 1; t <= 20; ++t)
            s.tick();
        s.out.clearLog();
        s.m.Fin_Click();
        QCOMPARE(s.out.count(action::kStop), 1);
        QCOMPARE(s.out.count(action::kClose), 1);
        QVERIFY(!s.out.nextTick());
        QCOMPARE(s.c.Posicion, int16_t(1));
        QCOMPARE(s.c.bass.step, int16_t(5));
        QCOMPARE(s.c.Modo, PlayMode::Song);
        // The next Inicio starts again at Desde with step 0.
        s.start();
        QCOMPARE(s.c.Posicion, int16_t(0));
        QCOMPARE(s.c.bass.step, int16_t(1));
    }

    void theRowInPlayIsMarkedWhileTheSongPlays_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("Fin") << "fin";
        QTest::newRow("Inicio again") << "inicio";
        QTest::newRow("a line window activated") << "activate";
        QTest::newRow("a line started") << "line";
    }
    void theRowInPlayIsMarkedWhileTheSongPlays() {
        QFETCH(QString, end);
        Song s;
        s.song({"1", "2", "3"}, {"1", "2", "3"}, {"1", "2", "3"});
        s.m.Desde.setText("1");
        s.m.Hasta.setText("2");
        std::vector<int> marks;
        s.m.FilaEnCursoChange.connect([&] { marks.push_back(s.m.filaEnCurso()); });
        s.start();
        QCOMPARE(s.m.filaEnCurso(), 1);  // the first step is row Desde's
        for (int t = 1; t <= 48; ++t) {
            s.tick();
            QCOMPARE(s.m.filaEnCurso(), (t / 16) % 2 == 0 ? 1 : 2);
        }
        // The mark moves once a bar, with the song.
        QCOMPARE(marks, (std::vector<int>{1, 2, 1, 2}));
        if (end == "fin") s.m.Fin_Click();
        if (end == "inicio") s.start();
        if (end == "activate") s.b2.form.Activate();
        if (end == "line") s.p.Inicio_Click();
        // Inicio again plays row Desde at once.
        QCOMPARE(s.m.filaEnCurso(), end == "inicio" ? 1 : -1);
    }

    // Where the song is: the bar counted from Inicio, on past the returns to Desde, and the
    // beat of the step; the text changes once a beat and is emptied when the song stops.
    void thePositionFollowsTheSong_data() {
        QTest::addColumn<std::vector<std::string>>("rows");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<int>("ticks");     // after Inicio
        QTest::addColumn<QString>("then");  // "fin", "line": how the song is stopped
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("changes");  // of the text, Inicio's included
        const std::vector<std::string> three = {"1", "2", "3"};
        QTest::newRow("Inicio") << three << "0"
                                << "2" << 0 << ""
                                << "Compas 1 · Tiempo 1" << 1;
        QTest::newRow("step 3") << three << "0"
                                << "2" << 3 << ""
                                << "Compas 1 · Tiempo 1" << 1;
        QTest::newRow("step 4") << three << "0"
                                << "2" << 4 << ""
                                << "Compas 1 · Tiempo 2" << 2;
        QTest::newRow("step 15") << three << "0"
                                 << "2" << 15 << ""
                                 << "Compas 1 · Tiempo 4" << 4;
        QTest::newRow("second bar") << three << "0"
                                    << "2" << 16 << ""
                                    << "Compas 2 · Tiempo 1" << 5;
        QTest::newRow("last step of the last row") << three << "0"
                                                   << "2" << 47 << ""
                                                   << "Compas 3 · Tiempo 4" << 12;
        QTest::newRow("back to Desde 0") << three << "0"
                                         << "2" << 48 << ""
                                         << "Compas 4 · Tiempo 1" << 13;
        QTest::newRow("from Desde 2") << three << "2"
                                      << "2" << 9 << ""
                                      << "Compas 1 · Tiempo 3" << 3;
        QTest::newRow("back to Desde 2") << three << "2"
                                         << "2" << 16 << ""
                                         << "Compas 2 · Tiempo 1" << 5;
        QTest::newRow("Desde 1 to 2, fourth bar") << three << "1"
                                                  << "2" << 54 << ""
                                                  << "Compas 4 · Tiempo 2" << 14;
        QTest::newRow("held on a row that is no pattern")
            << std::vector<std::string>{"1", "x"} << "0"
            << "1" << 40 << ""
            << "Compas 2 · Tiempo 1" << 5;
        QTest::newRow("after Fin") << three << "0"
                                   << "2" << 20 << "fin"
                                   << "" << 7;
        QTest::newRow("a line started") << three << "0"
                                        << "2" << 20 << "line"
                                        << "" << 7;
    }
    void thePositionFollowsTheSong() {
        QFETCH(std::vector<std::string>, rows);
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(int, ticks);
        QFETCH(QString, then);
        QFETCH(QString, shown);
        QFETCH(int, changes);
        Song s;
        s.song(rows, rows, rows);
        s.m.Desde.setText(desde.toStdString());
        s.m.Hasta.setText(hasta.toStdString());
        QCOMPARE(s.m.Posicion.text(), std::string());
        int changed = 0;
        s.m.Posicion.Change.connect([&] { ++changed; });
        s.start();
        for (int t = 1; t <= ticks; ++t)
            s.tick();
        if (then == "fin") s.m.Fin_Click();
        if (then == "line") s.p.Inicio_Click();
        QCOMPARE(QString::fromStdString(s.m.Posicion.text()), shown);
        QCOMPARE(changed, changes);
        // Inicio again counts from bar 1.
        s.start();
        QCOMPARE(s.m.Posicion.text(), std::string("Compas 1 \u00b7 Tiempo 1"));
    }

    void recordedSongPlaysItsRowsOnceAndStops() {
        Song s;
        s.song({"1", "2"}, {"1", "2"}, {"1", "2"});
        s.m.Hasta.setText("1");
        s.m.Option1.setValue(1);
        s.start();
        int steps = 1 + s.out.runTicks(1000);
        QCOMPARE(steps, 32);
        QVERIFY(s.m.Inicio.enabled());
        QVERIFY(!s.m.Fin.enabled());
        QCOMPARE(s.c.Posicion, int16_t(0));
    }

    // Hasta past the song's last row: the song ends at its last row, going back to Desde,
    // or, recorded, stopping there.
    void hastaPastTheLastRowEndsAtTheLastRow_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("playing") << false;
        QTest::newRow("recording") << true;
    }
    void hastaPastTheLastRowEndsAtTheLastRow() {
        QFETCH(bool, recording);
        Song s;
        s.song({"1", "2"}, {"1", "2"}, {"1", "2"});
        s.m.Hasta.setText("5");
        s.m.Option1.setValue(recording ? 1 : 0);
        for (int t = 0; t < 64; ++t) {
            Step st = t == 0 ? s.start() : s.tick();
            if (recording && t == 32) {
                QCOMPARE(st, (Step{{-1, -1, -1, -1}}));  // no tick: the song stopped
                QVERIFY(s.m.Inicio.enabled());
                break;
            }
            const int row = (t / 16) % 2;
            QCOMPARE(patterns(st), (std::array<int, 3>{row + 1, row + 1, row + 1}));
        }
        // Nothing to tell of the rows (a recording may tell of its file).
        for (const auto& b : s.f.dialogs.shown)
            QVERIFY2(b.text.find("Hasta") == std::string::npos, b.text.c_str());
    }

    // A line window whose octave or channel box holds no good value while the song plays
    // falls silent, with one message naming the window and the box; the other lines and the
    // song go on. Mended, the line sounds again; spoiled again, it is told again.
    void aBadBoxSilencesItsLineOnly_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("bass octave empty") << "bass octave"
                                           << ""
                                           << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("bass octave letters") << "bass octave"
                                             << "abc"
                                             << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("bass octave huge") << "bass octave"
                                          << "1e9"
                                          << "\"Octava:\" de la ventana \"Linea de Bajos uno\"";
        QTest::newRow("chord octave empty") << "chord octave"
                                            << ""
                                            << "\"Octava:\" de la ventana \"Linea de Acordes\"";
        QTest::newRow("bass channel 0") << "bass channel"
                                        << "0"
                                        << "\"Canal:\" de la ventana \"Linea de Bajos uno\"";
    }
    void aBadBoxSilencesItsLineOnly() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, named);
        Song s;
        s.song({"1", "2"}, {"1", "2"}, {"1", "2"});
        s.m.Hasta.setText("1");
        const bool bass = box.startsWith("bass");
        auto spoil = [&](const std::string& t) {
            if (box == "bass octave") s.b1.Combo1.setText(t);
            if (box == "chord octave") s.b2.Combo1.setText(t);
            if (box == "bass channel") s.b1.Combo3.setText(t);
        };
        const std::string good = box == "bass octave"    ? std::to_string(kBassOctave)
                                 : box == "chord octave" ? std::to_string(kChordOctave)
                                                         : std::to_string(kBass);
        const int silent = bass ? kBass : kChord;
        s.start();
        for (int t = 1; t <= 5; ++t)
            s.tick();
        spoil(text.toStdString());
        for (int t = 6; t <= 40; ++t) {
            Step st = s.tick();
            const int row = (t / 16) % 2;
            // The song goes on, row by row, and the other lines with it.
            QCOMPARE(s.c.Posicion, int16_t(t == 15 || t == 31 ? 1 - row : row));
            QCOMPARE(int(on(st, kDrums).size()), 11);
            QCOMPARE(sounding(st, kDrums), (std::vector<int>{t / 16 % 2 == 0 ? 35 : 36}));
            QVERIFY(!sounding(st, bass ? kChord : kBass).empty());
            // The silenced line sends nothing but, once, the end of its last notes.
            QVERIFY(sounding(st, silent).empty());
            if (t > 6) QVERIFY(on(st, silent).empty());
            QCOMPARE(s.c.bass.step, s.c.drums.step);
            QCOMPARE(s.c.chords.step, s.c.drums.step);
        }
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        const MessageBox& b = s.f.dialogs.shown[0];
        QVERIFY2(QString::fromStdString(b.text).contains(named), b.text.c_str());
        QCOMPARE(b.icon, Icon::Exclamation);
        spoil(good);
        QVERIFY(!sounding(s.tick(), silent).empty());
        spoil(text.toStdString());
        s.tick();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(2));
    }

    void activatingTheDeskTurnsTheNextTickIntoASongStep() {
        Song s;
        s.song({"2"}, {"1"}, {"3"});
        s.p.Inicio_Click();
        QCOMPARE(s.c.Modo, PlayMode::Percussion);
        Step line = s.tick();
        QCOMPARE(int(line.size()), 11);  // the drum line alone
        QCOMPARE(s.m.Patron.text(), std::string());
        s.c.drums.delta = 77;
        s.m.form.Activate();
        QCOMPARE(s.c.Modo, PlayMode::Song);
        QCOMPARE(s.c.bass.delta, 0);
        QCOMPARE(s.c.chords.delta, 0);
        QCOMPARE(s.c.drums.delta, 0);
        Step song = s.tick();
        QCOMPARE(s.m.Patron.text(), std::string("0"));
        QCOMPARE(patterns(song), (std::array<int, 3>{2, 1, 3}));
        // The drum window's buttons keep showing its own play.
        QVERIFY(!s.p.Inicio.enabled());
    }

    void deskTempoSetsTheLinesAndTheSongNotes() {
        Song s;
        s.song({"1"}, {"1"}, {"1"});
        s.m.tempo.HScroll2.setValue(60);
        for (TempoControls* t : {&s.b1.tempo, &s.b2.tempo, &s.p.tempo, &s.m.tempo}) {
            QCOMPARE(t->HScroll2.value(), int16_t(60));
            QCOMPARE(t->Text3.text(), std::string("60"));
            QCOMPARE(t->Text2.text(), std::string("50"));
        }
        // The lines' own bars do not act on the desk; song notes take the desk's length.
        s.b1.tempo.HScroll2.setValue(200);
        QCOMPARE(s.m.tempo.Text2.text(), std::string("50"));
        Step all = s.start();
        double before = s.out.now();
        for (int t = 1; t <= 20; ++t) {
            Step st = s.tick();
            all.insert(all.end(), st.begin(), st.end());
        }
        QCOMPARE(s.out.now() - before, 20 * 250.0);
        QCOMPARE(int(all.size()), 21 * (2 + 6 + 11));
        for (const auto& n : all)
            QCOMPARE(n.time, 250.0);
    }

    void deskTempoBoxesComeToRest() {
        // Text3 and Text2 work each other out once for every tempo and then stop, with the
        // tempo that was set still showing (not 6.99999999999999 for 7).
        Song s;
        int text3Changes = 0, text2Changes = 0;
        s.m.tempo.Text3.Change.connect([&] { ++text3Changes; });
        s.m.tempo.Text2.Change.connect([&] { ++text2Changes; });
        for (int t = 1; t <= 250; ++t) {
            if (t == 120) continue;
            text3Changes = text2Changes = 0;
            s.m.tempo.HScroll2.setValue(int16_t(t));
            QCOMPARE(s.m.tempo.Text3.text(), num::format(t));
            QCOMPARE(s.m.tempo.Text2.text(), num::fifthOfStep(num::format(t)));
            QCOMPARE(text3Changes, 1);
            QCOMPARE(text2Changes, 1);
            QCOMPARE(s.p.tempo.HScroll2.value(), int16_t(t));
        }
        // A Text2 written from elsewhere still shows its tempo.
        s.m.tempo.Text2.setText("50");
        QCOMPARE(s.m.tempo.Text3.text(), std::string("60"));
        QCOMPARE(s.m.tempo.stepLength(), 250);
    }

    // A line sounds the same played alone and in the song, over the same pattern: every
    // step of a bar and the wrap, muted steps (step 0 at the wrap among them), accents, the
    // chord types, and the cells of the drums' record.
    void lineAloneAndInTheSongSoundTheSame_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("muted");  // a step muted besides step 3 and step 4
        QTest::newRow("bass") << "bass" << 9;
        QTest::newRow("bass, step 0 muted") << "bass" << 0;
        QTest::newRow("chords") << "chords" << 9;
        QTest::newRow("chords, step 0 muted") << "chords" << 0;
        QTest::newRow("drums") << "drums" << 9;
    }
    void lineAloneAndInTheSongSoundTheSame() {
        QFETCH(QString, line);
        QFETCH(int, muted);
        Song s;
        Patron_bajo1 bass;
        Patron_bajo2 chords;
        PatronPerc drums;
        for (size_t k = 0; k < 16; ++k) {
            const bool mute = k == 3 || k == 4 || k == size_t(muted);
            bass.Nota[k] = uint8_t((k * 7) % 24);
            bass.Mudo[k] = mute;
            bass.Acento[k] = k % 3 == 0;
            chords.Nota[k] = uint8_t((k * 5) % 12);
            chords.Acorde[k] = uint8_t(k % 7);
            chords.Mudo[k] = mute;
            chords.Acento[k] = k % 2 == 0;
            for (size_t r = 1; r <= 11; ++r)
                drums.celda[r][k] = (r + k) % 3 == 0;
        }
        s.c.bass.bank[kShownPattern] = bass;
        s.c.chords.bank[kShownPattern] = chords;
        s.c.drums.bank[kShownPattern] = drums;
        s.b1.Command1_Click(kShownPattern - 1);
        s.b2.Command1_Click(kShownPattern - 1);
        s.p.Command1_Click(kShownPattern - 1);
        const std::string row = std::to_string(kShownPattern);
        s.song({row}, {row}, {row});

        const int channel = line == "bass" ? kBass : line == "chords" ? kChord : kDrums;
        ButtonControl& inicio = line == "bass"     ? s.b1.Inicio
                                : line == "chords" ? s.b2.Inicio
                                                   : s.p.Inicio;
        ButtonControl& fin = line == "bass" ? s.b1.Fin : line == "chords" ? s.b2.Fin : s.p.Fin;
        auto bar = [&](Step first) {
            for (int t = 0; t < 16; ++t) {
                const Step next = s.tick();
                first.insert(first.end(), next.begin(), next.end());
            }
            return on(first, channel);
        };
        // Each run starts from a line that has sounded nothing yet.
        auto fresh = [&] {
            for (LineModel* l : s.c.lines()) {
                l->step = 0;
                l->channel = 0;
            }
            s.c.bass.last = 0;
            s.c.chords.last = {};
        };
        fresh();
        s.out.clearLog();
        inicio.click();
        const Step alone = bar(s.take());
        fin.click();
        fresh();
        const Step song = bar(s.start());
        s.m.Fin_Click();
        QVERIFY(alone.size() > 16);
        QCOMPARE(song, alone);
    }

    // The Mudo and Solo boxes and a drum row's mute box, set while the song or a line alone
    // plays: from the next step the lines they silence start no note, and every note such a
    // line left sounding ends in that step; cleared, the step after sounds again.
    void muteAndSoloWhilePlaying_data() {
        QTest::addColumn<QString>("plays");      // "song", or the line that plays alone
        QTest::addColumn<QString>("boxes");      // what is set: "mudo k", "solo k", "fila r"
        QTest::addColumn<QString>("heardText");  // the patterns heard meanwhile, as patterns()
        // The song plays bass pattern 2, chord pattern 1 and drum pattern 3.
        QTest::newRow("song, bass muted") << "song"
                                          << "mudo 0"
                                          << "0 1 3";
        QTest::newRow("song, chords muted") << "song"
                                            << "mudo 1"
                                            << "2 0 3";
        QTest::newRow("song, percussion solo") << "song"
                                               << "solo 2"
                                               << "0 0 3";
        QTest::newRow("song, two solos") << "song"
                                         << "solo 0,solo 1"
                                         << "2 1 0";
        QTest::newRow("song, solo on a muted line") << "song"
                                                    << "solo 1,mudo 1"
                                                    << "0 0 0";
        QTest::newRow("song, solo and another muted") << "song"
                                                      << "solo 0,mudo 2"
                                                      << "2 0 0";
        QTest::newRow("song, drum row muted") << "song"
                                              << "fila 3"
                                              << "2 1 0";
        QTest::newRow("song, another drum row muted") << "song"
                                                      << "fila 4"
                                                      << "2 1 3";
        // Alone, a line shows pattern 5.
        QTest::newRow("bass alone, muted") << "bass"
                                           << "mudo 0"
                                           << "0 0 0";
        QTest::newRow("bass alone, chords solo") << "bass"
                                                 << "solo 1"
                                                 << "0 0 0";
        QTest::newRow("bass alone, own solo") << "bass"
                                              << "solo 0"
                                              << "5 0 0";
        QTest::newRow("chords alone, muted") << "chords"
                                             << "mudo 1"
                                             << "0 0 0";
        QTest::newRow("percussion alone, muted") << "drums"
                                                 << "mudo 2"
                                                 << "0 0 0";
        QTest::newRow("percussion alone, row muted") << "drums"
                                                     << "fila 5"
                                                     << "0 0 0";
    }
    void muteAndSoloWhilePlaying() {
        QFETCH(QString, plays);
        QFETCH(QString, boxes);
        QFETCH(QString, heardText);
        Song s;
        s.song({"2"}, {"1"}, {"3"});
        const bool song = plays == "song";
        ButtonControl& inicio = plays == "bass"     ? s.b1.Inicio
                                : plays == "chords" ? s.b2.Inicio
                                                    : s.p.Inicio;
        Step before;
        if (song) {
            before = s.start();
        } else {
            s.out.clearLog();
            inicio.click();
            before = s.take();
        }
        for (int t = 0; t < 3; ++t)
            before = s.tick();
        const std::array<int, 3> full = patterns(before);
        auto set = [&](int16_t v) {
            for (const QString& b : boxes.split(',')) {
                const auto n = size_t(b.section(' ', 1).toInt());
                CheckControl& box = b.startsWith("mudo")   ? s.m.Mudo[n]
                                    : b.startsWith("solo") ? s.m.Solo[n]
                                                           : s.p.Mudo[n - 1];
                box.setValue(v);
            }
        };
        set(1);
        // The next step obeys them.
        const Step quiet = s.tick();
        std::array<int, 3> heard{};
        const QStringList want = heardText.split(' ');
        for (size_t k = 0; k < 3; ++k)
            heard[k] = want[qsizetype(k)].toInt();
        QCOMPARE(patterns(quiet), heard);
        // Every note a silenced line had sounding ends in that step.
        const int channels[] = {kBass, kChord, kDrums};
        for (size_t k = 0; k < 3; ++k) {
            if (heard[k] != 0) continue;
            for (int n : sounding(before, channels[k]))
                QVERIFY2(std::ranges::any_of(
                             on(quiet, channels[k]),
                             [n](const Sent& x) { return x.note == n && x.velocity == 0; }),
                         qPrintable(QString("nota %1").arg(n)));
        }
        set(0);
        QCOMPARE(patterns(s.tick()), full);
    }

    // The lines' models hold what the windows show, whichever way the boxes, the steps and
    // the pattern shown change: the steps read nothing else.
    void modelsFollowTheWindows_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("typed") << "typed";
        QTest::newRow("picked from the lists") << "picked";
        QTest::newRow("pattern buttons") << "buttons";
        QTest::newRow("undo and redo") << "undo";
        QTest::newRow("a session applied") << "session";
    }
    void modelsFollowTheWindows() {
        QFETCH(QString, change);
        Song s;
        const SessionData before = captureSession(s.app);
        auto type = [&] {
            s.b1.Combo1.setText("5");
            s.b1.Combo2.setText("7 Bajo");
            s.b2.Combo3.setText("7");
            s.p.Combo2.setText("12 Kit");
            s.b1.VScroll1[2].setValue(9);
            s.b1.Check1[4].setValue(1);
            s.b2.Acord[3].setText("x");
            s.b2.Acord[6].setText("4");
            s.p.Inst(2)[5].setValue(1);
            s.b1.tempo.HScroll2.setValue(90);
            s.b2.swing.Swing.setValue(30);
            s.p.tempo.HScroll2.setValue(200);
        };
        if (change == "typed") type();
        if (change == "picked") {
            s.b1.Combo1.setListIndex(2);
            s.b2.Combo1.setListIndex(4);
            s.b2.Combo3.setListIndex(3);
            s.p.Combo2.setListIndex(9);
        }
        if (change == "buttons") {
            type();
            s.b1.Command1_Click(2);
            s.b2.Command1_Click(0);
            s.p.Command1_Click(15);
        }
        if (change == "undo") {
            s.b1.Command1_Click(2);
            s.b1.Check1[4].setValue(1);
            s.b1.Command1_Click(0);
            s.b2.Acord[6].setText("4");
            s.b2.Command1_Click(1);
            QVERIFY(s.b1.edits.undo());
            QVERIFY(s.b2.edits.undo());
            QVERIFY(s.b2.edits.redo());
        }
        if (change == "session") {
            type();
            s.b2.Command1_Click(8);
            QCOMPARE(applySession(s.app, before), std::string());
        }

        QCOMPARE(s.c.bass.octaveBox, s.b1.Combo1.text());
        QCOMPARE(s.c.bass.programBox, s.b1.Combo2.text());
        QCOMPARE(s.c.bass.channelBox, s.b1.Combo3.text());
        QCOMPARE(s.c.chords.octaveBox, s.b2.Combo1.text());
        QCOMPARE(s.c.chords.programBox, s.b2.Combo2.text());
        QCOMPARE(s.c.chords.channelBox, s.b2.Combo3.text());
        QCOMPARE(s.c.drums.programBox, s.p.Combo2.text());
        QCOMPARE(int(s.c.bass.pattern), s.b1.actual());
        QCOMPARE(int(s.c.chords.pattern), s.b2.numeroActual());
        QCOMPARE(int(s.c.drums.pattern), s.p.actual());
        QCOMPARE(s.c.bass.tempo, s.b1.tempo.HScroll2.value());
        QCOMPARE(s.c.chords.tempo, s.b2.tempo.HScroll2.value());
        QCOMPARE(s.c.drums.tempo, s.p.tempo.HScroll2.value());
        QCOMPARE(s.c.bass.swing, s.b1.swing.Swing.value());
        QCOMPARE(s.c.chords.swing, s.b2.swing.Swing.value());
        QCOMPARE(s.c.drums.swing, s.p.swing.Swing.value());
        for (size_t k = 0; k < 16; ++k) {
            const Patron_bajo1& bass = s.c.bass.shown();
            QCOMPARE(int(bass.Nota[k]), int(s.b1.VScroll1[k].value()));
            QCOMPARE(int(bass.Mudo[k]), int(s.b1.Check1[k].value()));
            QCOMPARE(int(bass.Acento[k]), int(s.b1.Check2[k].value()));
            const Patron_bajo2& chords = s.c.chords.shown();
            QCOMPARE(int(chords.Nota[k]), int(s.b2.VScroll1[k].value()));
            QCOMPARE(int(chords.Mudo[k]), int(s.b2.Check1[k].value()));
            QCOMPARE(int(chords.Acento[k]), int(s.b2.Check2[k].value()));
            const std::string& typeBox = s.b2.Acord[k].text();
            QCOMPARE(s.c.chords.typeBoxes[k], typeBox);
            QCOMPARE(s.c.chords.typeUnreadable[k], typeBox == "x");
            if (typeBox != "x") QCOMPARE(int(chords.Acorde[k]), std::stoi(typeBox));
            for (int r = 1; r <= 11; ++r)
                QCOMPARE(int(s.c.drums.shown().celda[size_t(r)][k]), int(s.p.Inst(r)[k].value()));
        }
    }

    void mutedBassStep_data() {
        QTest::addColumn<int>("muted");              // the muted step of the bass pattern
        QTest::addColumn<int>("tick");               // the tick looked at (0: the step of Inicio)
        QTest::addColumn<std::vector<int>>("bass");  // note, velocity, note, velocity...
        const int base = 12 * kBassOctave;
        // Each step k has the pitch k. As when the line plays alone, a muted step ends the
        // last note and sounds nothing, whatever pitch it hides; the next step ends that
        // note again and sounds its own.
        QTest::newRow("step 3 muted, step 2")
            << 3 << 2 << std::vector<int>{base + 1, 0, base + 2, 80};
        QTest::newRow("step 3 muted, step 3") << 3 << 3 << std::vector<int>{base + 2, 0};
        QTest::newRow("step 3 muted, step 4")
            << 3 << 4 << std::vector<int>{base + 2, 0, base + 4, 80};
        // A muted step 0, reached by the wrap or as the song's first step.
        QTest::newRow("step 0 muted, wrap") << 0 << 16 << std::vector<int>{base + 15, 0};
        QTest::newRow("step 0 muted, Inicio") << 0 << 0 << std::vector<int>{base + 1, 0};
    }
    void mutedBassStep() {
        QFETCH(int, muted);
        QFETCH(int, tick);
        QFETCH(std::vector<int>, bass);
        Song s;
        Patron_bajo1 rec;
        for (int k = 0; k < 16; ++k)
            rec.Nota[size_t(k)] = uint8_t(k);
        rec.Mudo[size_t(muted)] = 1;
        s.c.bass.bank[1] = rec;
        s.b1.Command1_Click(0);
        s.c.bass.last = int16_t(12 * kBassOctave + 1);
        s.song({"1"}, {"1"}, {"1"});
        Step st = s.start();
        for (int t = 1; t <= tick; ++t)
            st = s.tick();
        std::vector<int> got;
        for (const auto& n : on(st, kBass)) {
            got.push_back(n.note);
            got.push_back(n.velocity);
        }
        QCOMPARE(got, bass);
    }

    // A song of two rows, patterns 1 then 2 on both lines, pattern 2 tying its steps 0 and 1:
    // the last note of row 0 is held into row 1 and ends at step 2, on the bass line and the
    // chord line alike; the note the line sends at each of those ticks.
    void tiesAcrossTheSongsRows_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("tick");
        QTest::addColumn<std::vector<int>>("notes");  // note, velocity, note, velocity...
        const int b = 12 * kBassOctave, c = 12 * kChordOctave;
        QTest::newRow("bass, last step of row 0")
            << kBass << 15 << std::vector<int>{b + 1, 0, b + 1, 80};
        QTest::newRow("bass, tied step 0 of row 1") << kBass << 16 << std::vector<int>{};
        QTest::newRow("bass, tied step 1 of row 1") << kBass << 17 << std::vector<int>{};
        QTest::newRow("bass, first step not tied")
            << kBass << 18 << std::vector<int>{b + 1, 0, b + 2, 80};
        QTest::newRow("chords, tied step 0 of row 1") << kChord << 16 << std::vector<int>{};
        QTest::newRow("chords, first step not tied")
            << kChord << 18
            << std::vector<int>{c + 1, 0, c + 5, 0, c + 4, 0, c + 8, 0, c - 1, 0, c + 2, 80};
        // Row 0 again: pattern 1 ties nothing.
        QTest::newRow("bass, back at row 0")
            << kBass << 32 << std::vector<int>{b + 2, 0, b + 1, 80};
    }
    void tiesAcrossTheSongsRows() {
        QFETCH(int, channel);
        QFETCH(int, tick);
        QFETCH(std::vector<int>, notes);
        Song s;
        for (size_t k : {0u, 1u})
            s.c.bass.bank[2].Ligado[k] = s.c.chords.bank[2].Ligado[k] = 1;
        s.song({"1", "2"}, {"1", "2"}, {"1", "2"});
        s.m.Hasta.setText("1");
        Step st = s.start();
        for (int t = 1; t <= tick; ++t)
            st = s.tick();
        std::vector<int> got;
        for (const auto& n : on(st, channel)) {
            got.push_back(n.note);
            got.push_back(n.velocity);
        }
        QCOMPARE(got, notes);
    }

    // Fin ends what a tie holds (the output's stop ends every note it was given), and a tied
    // step 0 after the next Inicio has nothing to hold: it rests, and the step after it
    // sounds again.
    void aTieHoldsNothingAfterFin() {
        Song s;
        s.c.bass.bank[1].Ligado[0] = s.c.bass.bank[1].Ligado[1] = 1;
        s.song({"1"}, {"1"}, {"1"});
        s.start();
        for (int t = 1; t <= 16; ++t)
            s.tick();
        QVERIFY(s.c.bass.sounding);
        s.m.Fin_Click();
        QVERIFY(!s.c.bass.sounding);
        QVERIFY(!s.c.chords.sounding);
        auto bass = [](const Step& st) {
            std::vector<int> r;
            for (const auto& n : on(st, kBass)) {
                r.push_back(n.note);
                r.push_back(n.velocity);
            }
            return r;
        };
        const int b = 12 * kBassOctave;
        QCOMPARE(bass(s.start()), (std::vector<int>{b + 1, 0}));
        QCOMPARE(bass(s.tick()), (std::vector<int>{b + 1, 0}));
        QCOMPARE(bass(s.tick()), (std::vector<int>{b + 1, 0, b + 1, 80}));
    }

    // Channels changed while the song plays: what each line started ends on the channel it
    // was started on, within a row and at a pattern change alike, and a box left unreadable
    // (which silences its line) ends it too.
    void channelChangedWhilePlaying_data() {
        QTest::addColumn<int>("changeAt");  // the step after which the boxes change
        QTest::addColumn<QString>("bass");
        QTest::addColumn<QString>("chords");
        QTest::addColumn<bool>("mutedBass");             // step 0 of the bass's pattern 2
        QTest::addColumn<std::vector<int>>("sounding");  // channel, key, ... but the drums'
        const int bass1 = 12 * kBassOctave + 1, chord1 = 12 * kChordOctave + 1;
        QTest::newRow("within a row") << 1 << "3"
                                      << "4" << false << std::vector<int>{3, bass1, 4, chord1};
        QTest::newRow("at a pattern change")
            << 15 << "3"
            << "4" << false << std::vector<int>{3, bass1 + 1, 4, chord1 + 1};
        QTest::newRow("at a pattern change to a muted step")
            << 15 << "16"
            << "4" << true << std::vector<int>{4, chord1 + 1};
        QTest::newRow("boxes made unreadable") << 1 << "x"
                                               << "" << false << std::vector<int>{};
    }
    void channelChangedWhilePlaying() {
        QFETCH(int, changeAt);
        QFETCH(QString, bass);
        QFETCH(QString, chords);
        QFETCH(bool, mutedBass);
        QFETCH(std::vector<int>, sounding);
        Song s;
        s.c.bass.bank[2].Mudo[0] = mutedBass ? 1 : 0;
        s.song({"1", "2"}, {"1", "2"}, {"1", "2"});
        s.m.Hasta.setText("1");
        s.start();
        for (int t = 1; t <= changeAt; ++t)
            s.tick();
        s.b1.Combo3.setText(bass.toStdString());
        s.b2.Combo3.setText(chords.toStdString());
        s.tick();
        std::vector<int> now;
        for (const auto& [ch, key] : s.out.sounding())
            if (ch != kDrums) now.insert(now.end(), {ch, key});
        QCOMPARE(now, sounding);
    }

    // A program typed into a line's program box while the line plays, alone or in the song,
    // goes out on the line's channel at the line's next step, before its notes, once; a text
    // that begins with no program sends nothing. A program picked from the list goes out at
    // once, and not again at the step.
    void programTypedWhilePlaying_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("song");
        QTest::addColumn<QString>("typed");  // "pick": entry 40 of the list picked
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("atOnce");  // the program sent at once, -1 for none
        QTest::addColumn<int>("atStep");  // the program sent at the next step, -1 for none
        QTest::newRow("bass line") << "bass" << false << "40 Violin" << kBass << -1 << 40;
        QTest::newRow("chord line") << "chords" << false << "48 Cuerdas" << kChord << -1 << 48;
        QTest::newRow("percussion line") << "drums" << false << "16" << kDrums << -1 << 16;
        QTest::newRow("song, bass") << "bass" << true << "40 Violin" << kBass << -1 << 40;
        QTest::newRow("song, chords") << "chords" << true << "0" << kChord << -1 << 0;
        QTest::newRow("song, drums") << "drums" << true << "127" << kDrums << -1 << 127;
        QTest::newRow("no number") << "bass" << false << "Violin" << kBass << -1 << -1;
        QTest::newRow("past 127") << "chords" << true << "128 Nada" << kChord << -1 << -1;
        QTest::newRow("picked") << "bass" << false << "pick" << kBass << 40 << -1;
    }
    void programTypedWhilePlaying() {
        QFETCH(QString, line);
        QFETCH(bool, song);
        QFETCH(QString, typed);
        QFETCH(int, channel);
        QFETCH(int, atOnce);
        QFETCH(int, atStep);
        Song s;
        ListControl& box = line == "bass"     ? s.b1.Combo2
                           : line == "chords" ? s.b2.Combo2
                                              : s.p.Combo2;
        ButtonControl& inicio = line == "bass"     ? s.b1.Inicio
                                : line == "chords" ? s.b2.Inicio
                                                   : s.p.Inicio;
        s.song({"1"}, {"1"}, {"1"});
        s.p.Show();
        if (song)
            s.m.Inicio_Click();
        else
            inicio.click();
        s.tick();
        auto programs = [&] {
            std::vector<int> sent;
            for (const auto& e : s.out.messages())
                if ((e.message.status & 0xF0) == 0xC0) {
                    if (e.message.status != 0xC0 + channel - 1) return std::vector<int>{-2};
                    sent.push_back(e.message.data1);
                }
            return sent;
        };
        auto expected = [](int program) {
            return program < 0 ? std::vector<int>{} : std::vector<int>{program};
        };
        s.out.clearLog();
        if (typed == "pick") {
            while (box.count() <= 40)
                box.addItem(std::to_string(box.count()) + " Sonido");
            box.setListIndex(40);
        } else {
            // Key by key, as the musician types it.
            const std::string text = typed.toStdString();
            for (size_t n = 1; n <= text.size(); ++n)
                box.setText(text.substr(0, n));
        }
        QCOMPARE(programs(), expected(atOnce));
        s.out.clearLog();
        QVERIFY(s.out.nextTick());
        QCOMPARE(programs(), expected(atStep));
        if (atStep >= 0) {
            // Ahead of the notes the step starts on the line's channel.
            std::vector<int> kinds;
            for (const auto& e : s.out.messages())
                if ((e.message.status & 0x0F) == channel - 1 &&
                    ((e.message.status & 0xF0) == 0xC0 || e.message.data2 > 0))
                    kinds.push_back(e.message.status & 0xF0);
            QCOMPARE(kinds.front(), 0xC0);
        }
        s.out.clearLog();
        QVERIFY(s.out.nextTick());
        QCOMPARE(programs(), std::vector<int>{});
    }

    void chordStepsOfTheSong_data() {
        QTest::addColumn<int>("mute");  // the muted step, -1 for none
        QTest::addColumn<int>("tick");
        QTest::addColumn<int>("sent");  // notes sent on the chord channel
        QTest::addColumn<int>("paso");  // chords.step afterwards
        QTest::newRow("sounding") << -1 << 3 << 5 + 1 << 4;
        QTest::newRow("muted step 3") << 3 << 3 << 1 << 4;
        QTest::newRow("muted step 0 at the wrap") << 0 << 16 << 0 << 1;
    }
    void chordStepsOfTheSong() {
        QFETCH(int, mute);
        QFETCH(int, tick);
        QFETCH(int, sent);
        QFETCH(int, paso);
        Song s;
        if (mute >= 0) s.c.chords.bank[1].Mudo[size_t(mute)] = 1;
        s.song({"1"}, {"1"}, {"1"});
        Step st = s.start();
        for (int t = 1; t <= tick; ++t)
            st = s.tick();
        QCOMPARE(int(on(st, kChord).size()), sent);
        QCOMPARE(int(s.c.chords.step), paso);
        // A step that sent something on a track has used that track's pending delta.
        QCOMPARE(s.c.bass.delta, 0);
        QCOMPARE(s.c.drums.delta, 0);
        QCOMPARE(s.c.chords.delta, sent > 0 ? 0 : 120);
    }

    void chordVoicings_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::vector<int>>("notes");
        QTest::newRow("0 root") << 0 << std::vector<int>{60};
        QTest::newRow("1 fifth") << 1 << std::vector<int>{60, 67};
        QTest::newRow("2 major") << 2 << std::vector<int>{60, 64, 67};
        QTest::newRow("3 minor") << 3 << std::vector<int>{60, 63, 67};
        QTest::newRow("4 seventh, major") << 4 << std::vector<int>{58, 60, 64, 67};
        QTest::newRow("5 seventh, minor") << 5 << std::vector<int>{58, 60, 63, 67};
        QTest::newRow("6 nothing") << 6 << std::vector<int>{};
        QTest::newRow("255 nothing") << 255 << std::vector<int>{};
    }
    void chordVoicings() {
        QFETCH(int, type);
        QFETCH(std::vector<int>, notes);
        Song s;
        s.m.Toca_acorde(60, uint8_t(type), 127, 3);
        std::vector<int> got;
        for (const auto& n : s.take()) {
            QCOMPARE(n.channel, 3);
            QCOMPARE(n.velocity, 127);
            QCOMPARE(n.time, 125.0);
            got.push_back(n.note);
        }
        QCOMPARE(got, notes);
    }

    void chordStepWithAChordTypeThatIsNoNumberStaysPut() {
        Song s;
        s.b2.Command1_Click(0);
        s.b2.Acord[0].setText("x");
        s.c.chords.step = 0;
        s.m.Toca_bajo2();
        Step st = s.take();
        QCOMPARE(int(st.size()), 5);  // the releases only
        for (const auto& n : st)
            QCOMPARE(n.velocity, 0);
        QCOMPARE(s.c.chords.step, int16_t(0));
        s.b2.Acord[0].setText("2");
        s.m.Toca_bajo2();
        QCOMPARE(sounding(s.take(), kChord),
                 (std::vector<int>{12 * kChordOctave + 1, 12 * kChordOctave + 5,
                                   12 * kChordOctave + 8}));
        QCOMPARE(s.c.chords.step, int16_t(1));
        QCOMPARE(s.c.chords.last[4], int16_t(12 * kChordOctave + 1 - 2));
    }

    // Each window's lamps follow its own line in the song: a line whose pattern is shorter
    // than the bar wraps on its own, and its lamps with it, whatever the others do.
    void twinsLightTheLinesLamps_data() {
        QTest::addColumn<PerLine>("lengths");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<PerLine>("lit");
        QTest::newRow("a bar, step 5") << PerLine{16, 16, 16} << 5 << PerLine{5, 5, 5};
        QTest::newRow("a bar, its wrap") << PerLine{16, 16, 16} << 16 << PerLine{0, 0, 0};
        QTest::newRow("lengths of their own") << PerLine{12, 16, 8} << 13 << PerLine{1, 13, 5};
        QTest::newRow("lengths of their own, other way round")
            << PerLine{8, 12, 16} << 10 << PerLine{2, 10, 10};
    }
    void twinsLightTheLinesLamps() {
        QFETCH(PerLine, lengths);
        QFETCH(int, ticks);
        QFETCH(PerLine, lit);
        Song s;
        s.c.bass.bank[1].Pasos = uint8_t(lengths[0]);
        s.c.chords.bank[1].Pasos = uint8_t(lengths[1]);
        s.c.drums.bank[1].Pasos = uint8_t(lengths[2]);
        s.song({"1"}, {"1"}, {"1"});
        s.start();
        for (int t = 1; t <= ticks; ++t)
            s.tick();
        const std::array<std::array<ShapeControl, 16>*, 3> lamps{&s.b1.Shape1, &s.b2.Shape1,
                                                                 &s.p.Shape1};
        for (size_t line = 0; line < lamps.size(); ++line)
            for (int k = 0; k < 16; ++k)
                QCOMPARE((*lamps[line])[size_t(k)].fillColor(),
                         k == lit[line] ? ShapeControl::kRed : ShapeControl::kBlack);
    }

    void aNoteThatCannotBeSentSaysSoAndTheStepGoesOn() {
        Song s;
        s.song({"1"}, {"1"}, {"1"});
        s.start();
        s.out.failSendWith = "El dispositivo no responde";
        s.out.nextTick();
        // Each note says so once, with the stop icon, after the tick has returned.
        QCOMPARE(int(s.f.dialogs.shown.size()), 2 + 6 + 11);
        for (const auto& b : s.f.dialogs.shown) {
            QCOMPARE(b.text, std::string("El dispositivo no responde"));
            QCOMPARE(b.icon, Icon::Critical);
        }
        QCOMPARE(s.c.bass.step, int16_t(2));
        QCOMPARE(s.c.drums.step, int16_t(2));
    }
};

QTEST_GUILESS_MAIN(TestDeskSong)
#include "test_desk_song.moc"
