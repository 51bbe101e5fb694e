// Recording a song from the desk into a Standard MIDI File, read back with midicsv and mido.
#include <QDir>
#include <QLineEdit>
#include <QPoint>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "fixture.h"
#include "midi_readback.h"
#include "ui/desk/grabacion_widget.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"

using namespace tamborel;

namespace {

constexpr int kDrumNotes[11] = {35, 36, 38, 39, 43, 47, 50, 51, 49, 42, 46};

// The tick of step k of a recorded song: the first step lies at tick 1, with the programs.
long long stepTick(int k) {
    return 1 + 120LL * k;
}

// A desk ready to record: windows loaded, one row of patterns 1 in each list, the bass on
// channel 1 with a program box beginning with 33, the chords on channel 2, a bass line that
// climbs by a semitone a step (accent on step 0), chords of type 2 on every step, and a
// drum pattern of kick on the quarter notes and closed hi-hat on the eighths.
struct Session {
    QTemporaryDir dir;
    Fixture f;
    Mesa& m;
    Bajo1& bajo;
    Bajo2& acordes;
    Percusion& perc;
    RecordingOutput& out;

    explicit Session(const std::string& folder = {})
        : f(folder.empty() ? dir.path().toStdString() : folder),
          m(f.app->mesa()),
          bajo(f.app->bajo1()),
          acordes(f.app->bajo2()),
          perc(f.app->percusion()),
          out(f.output()) {
        f.app->mdi().Load();
        bajo.Combo1.setText("3");
        bajo.Combo3.setText("1");
        bajo.Combo2.setText("33 Bajo electrico");
        acordes.Combo1.setText("4");
        acordes.Combo3.setText("2");
        acordes.Combo2.setText("0 Piano");
        perc.Combo2.setText("0");
        for (int k = 0; k < 16; ++k) {
            bajo.VScroll1[k].setValue(static_cast<int16_t>(k));
            bajo.Check2[k].setValue(k == 0 ? 1 : 0);
            acordes.Acord[k].setText("2");
            perc.Inst(1)[k].setValue(k % 4 == 0 ? 1 : 0);
            perc.Inst(10)[k].setValue(k % 2 == 0 ? 1 : 0);
        }
        rows(1);
        m.Text1.setText("prueba");
        m.Option1.setValue(1);
        f.dialogs.shown.clear();
    }
    // A song of n rows, all patterns 1, played from row 0 to row n - 1.
    void rows(int n) {
        for (auto& list : m.List1) {
            list.clear();
            for (int r = 0; r < n; ++r)
                list.addItem("1");
        }
        m.Desde.setText("0");
        m.Hasta.setText(std::to_string(n - 1));
    }
    QString file(const QString& name = "prueba") const { return dir.filePath(name + ".mid"); }
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Ticks until the song stops by itself (or at most max); returns how many came.
    int playToEnd(int max = 1000) { return out.runTicks(max); }
    int ticks(int n) { return out.runTicks(n); }
    readback::CsvFile csv(const QString& name = "prueba") const {
        return readback::midicsv(file(name));
    }
};

std::vector<readback::CsvEvent> notesAt(const readback::CsvFile& csv, int track, long long tick) {
    std::vector<readback::CsvEvent> out;
    for (const auto& e : csv.ofType(track, "Note_on_c"))
        if (e.tick == tick) out.push_back(e);
    return out;
}

QString noteLine(int track, long long tick, int channel, int note, int velocity) {
    return QString("%1, %2, Note_on_c, %3, %4, %5")
        .arg(track)
        .arg(tick)
        .arg(channel)
        .arg(note)
        .arg(velocity);
}

// One note as it sounds: channel, key, and the ticks it starts and ends at (-1 while it has
// not ended). A velocity 0 note on (or a note off) ends the note sounding on its channel
// and key; one that finds none ends nothing.
struct Sounded {
    int channel = 0;
    int key = 0;
    long long on = 0;
    long long off = -1;
    bool operator==(const Sounded&) const = default;
    bool operator<(const Sounded& o) const {
        return std::tie(channel, key, on, off) < std::tie(o.channel, o.key, o.on, o.off);
    }
};
struct NoteEvent {
    long long tick;
    int channel;
    int key;
    int velocity;
};
struct Reading {
    std::vector<Sounded> notes;
    int endingNothing = 0;  // velocity 0 notes that ended no note
};
Reading sounded(const std::vector<NoteEvent>& events) {
    Reading r;
    std::map<std::pair<int, int>, size_t> open;
    for (const NoteEvent& e : events) {
        auto key = std::make_pair(e.channel, e.key);
        auto it = open.find(key);
        if (it != open.end()) {
            r.notes[it->second].off = e.tick;
            open.erase(it);
        } else if (e.velocity == 0) {
            ++r.endingNothing;
        }
        if (e.velocity > 0) {
            open[key] = r.notes.size();
            r.notes.push_back({e.channel, e.key, e.tick, -1});
        }
    }
    std::sort(r.notes.begin(), r.notes.end());
    return r;
}
// The notes of tracks 2 to 4 as midicsv reads them.
Reading soundedInCsv(const readback::CsvFile& csv) {
    std::vector<NoteEvent> events;
    for (int t = 2; t <= 4; ++t)
        for (const auto& e : csv.track(t))
            if (e.type == "Note_on_c" || e.type == "Note_off_c")
                events.push_back({e.tick, e.args[0].toInt(), e.args[1].toInt(),
                                  e.type == "Note_off_c" ? 0 : e.args[2].toInt()});
    return sounded(events);
}
// The same as mido reads them, from the delta times.
Reading soundedInMido(const readback::MidoFile& mido) {
    std::vector<NoteEvent> events;
    for (size_t t = 1; t < mido.tracks.size(); ++t) {
        long long tick = 0;
        for (const auto& v : mido.tracks[t]) {
            QJsonObject m = v.toObject();
            tick += m["time"].toInt();
            QString type = m["type"].toString();
            if (type == "note_on" || type == "note_off")
                events.push_back({tick, m["channel"].toInt(), m["note"].toInt(),
                                  type == "note_off" ? 0 : m["velocity"].toInt()});
        }
    }
    return sounded(events);
}

}  // namespace

class TestDeskRecording : public QObject {
    Q_OBJECT
  private slots:
    // The one-row song: it plays its sixteen steps once, stops by itself and leaves a
    // complete file with the tempo track and the three named tracks.
    void oneRowSong() {
        Session s;
        s.m.Inicio.click();
        QCOMPARE(s.playToEnd(), 15);
        QVERIFY(s.m.Inicio.enabled());
        QVERIFY(!s.m.Fin.enabled());
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        QVERIFY(s.f.dialogs.shown.empty());
        QCOMPARE(readback::chunkFault(s.file()), QString());

        auto mido = readback::mido(s.file());
        QVERIFY2(mido.ok, qPrintable(mido.error));
        QCOMPARE(mido.type, 1);
        QCOMPARE(mido.ticksPerBeat, 480);
        QCOMPARE(int(mido.tracks.size()), 4);
        QStringList names;
        for (int t = 1; t < 4; ++t) {
            auto first = mido.tracks[size_t(t)][0].toObject();
            QCOMPARE(first["type"].toString(), QString("track_name"));
            QCOMPARE(first["time"].toInt(), 0);
            names << first["name"].toString();
        }
        QCOMPARE(names, (QStringList{"Bajo1", "Acordes", "Percusiones"}));
        for (const auto& t : mido.tracks)
            QCOMPARE(t.last().toObject()["type"].toString(), QString("end_of_track"));

        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.events.front().line, QString("0, 0, Header, 1, 4, 480"));
        // Programs at tick 1: the bass's program box began with 33.
        QCOMPARE(csv.ofType(2, "Program_c").front().line, QString("2, 1, Program_c, 0, 33"));
        QCOMPARE(csv.ofType(3, "Program_c").front().line, QString("3, 1, Program_c, 1, 0"));
        QCOMPARE(csv.ofType(4, "Program_c").front().line, QString("4, 1, Program_c, 9, 0"));

        // The bass: the sixteen steps from tick 1 at 120-tick spacing, each ending the note
        // before it, then one velocity 0 note 120 ticks after the last step.
        std::vector<long long> sounding;
        for (const auto& e : csv.ofType(2, "Note_on_c"))
            if (e.args[2] != "0") sounding.push_back(e.tick);
        QCOMPARE(int(sounding.size()), 16);
        for (int k = 0; k < 16; ++k) {
            QCOMPARE(sounding[size_t(k)], stepTick(k));
            QCOMPARE(notesAt(csv, 2, stepTick(k)).back().line,
                     noteLine(2, stepTick(k), 0, 36 + k, k == 0 ? 127 : 80));
        }
        auto after = notesAt(csv, 2, stepTick(16));
        QCOMPARE(int(after.size()), 1);
        QCOMPARE(after[0].line, noteLine(2, stepTick(16), 0, 36 + 15, 0));
        QCOMPARE(csv.ofType(2, "Note_on_c").back().tick, stepTick(16));
        QCOMPARE(csv.ofType(2, "End_track").front().tick, stepTick(16));

        // The percussion: at every step's tick the set cells with 127, and a velocity 0 note
        // for each drum that sounds from the step before and is not set now; an unset cell
        // whose drum does not sound writes nothing.
        std::set<int> drums;
        for (int k = 0; k < 16; ++k) {
            QStringList expected;
            std::set<int> now;
            for (int row = 1; row <= 11; ++row) {
                int note = kDrumNotes[row - 1];
                bool set = (row == 1 && k % 4 == 0) || (row == 10 && k % 2 == 0);
                if (set) now.insert(note);
                if (set || drums.count(note))
                    expected << noteLine(4, stepTick(k), 9, note, set ? 127 : 0);
            }
            drums = now;
            QStringList step;
            for (const auto& e : notesAt(csv, 4, stepTick(k)))
                step << e.line;
            QCOMPARE(step, expected);
        }
        // Step 15 ended the last hi-hat: the stop ends nothing more, and the track still
        // lasts until the end of the song.
        QCOMPARE(csv.ofType(4, "Note_on_c").back().tick, stepTick(15));
        QCOMPARE(csv.ofType(4, "End_track").front().tick, stepTick(16));
        // A bar of four quarter notes.
        QCOMPARE(csv.ofType(1, "Time_signature").front().line,
                 QString("1, 0, Time_signature, 4, 2, 24, 8"));
        // Every track is closed by exactly one End of Track, its last event.
        for (int t = 1; t <= 4; ++t) {
            QCOMPARE(csv.ofType(t, "End_track").size(), size_t(1));
            QCOMPARE(csv.track(t).back().type, QString("End_track"));
        }
        // The output got the same notes the file holds, less the closing ones.
        int sent = 0;
        for (const auto& e : s.out.notes())
            if (e.message.status == 0x99) ++sent;
        QCOMPARE(sent, 16 * 11 + 11);
    }

    // The tempo track holds one tempo event: the length of a quarter note at the desk's
    // tempo, in microseconds.
    void tempo_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<QString>("microseconds");
        QTest::newRow("120") << 120 << "500000";
        QTest::newRow("60") << 60 << "1000000";
        QTest::newRow("250") << 250 << "240000";
    }
    void tempo() {
        QFETCH(int, tempo);
        QFETCH(QString, microseconds);
        Session s;
        s.m.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
        s.m.Inicio.click();
        s.playToEnd();
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto tempos = csv.ofType(1, "Tempo");
        QCOMPARE(tempos.size(), size_t(1));
        QCOMPARE(tempos[0].tick, 0LL);
        QCOMPARE(tempos[0].args, QStringList{microseconds});
    }

    // A tempo changed while recording goes into the tempo track at the tick of the first
    // step that plays at it (its place on the grid, however late its swing puts its notes):
    // the file, played, gives every note at the time the output played it.
    void tempoChangeWhileRecording_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<QPoint>>("changes");  // from step x on, tempo y
        QTest::addColumn<int>("swing");
        QTest::newRow("120, 240 from step 6") << 120 << QList<QPoint>{{6, 240}} << 0;
        QTest::newRow("128, 133 from step 5, 90 from step 21")
            << 128 << QList<QPoint>{{5, 133}, {21, 90}} << 0;
        QTest::newRow("100, 150 from step 4, 60 from step 19")
            << 100 << QList<QPoint>{{4, 150}, {19, 60}} << 0;
        QTest::newRow("swung, 250 from step 9") << 60 << QList<QPoint>{{9, 250}} << 50;
        QTest::newRow("swung, 118 from step 3") << 133 << QList<QPoint>{{3, 118}} << 30;
    }
    void tempoChangeWhileRecording() {
        QFETCH(int, from);
        QFETCH(QList<QPoint>, changes);
        QFETCH(int, swing);
        Session s;
        s.rows(2);
        s.m.tempo.HScroll2.setValue(static_cast<int16_t>(from));
        s.m.swing.Swing.setValue(static_cast<int16_t>(swing));
        s.m.Inicio.click();
        auto micros = [](int bpm) { return Tempo(bpm).microsPerQuarter(); };
        QStringList expected{QString("1, 0, Tempo, %1").arg(micros(from))};
        int done = 0;  // the steps sounded after the first
        for (const QPoint& change : changes) {
            s.ticks(change.x() - 1 - done);
            done = change.x() - 1;
            s.m.tempo.HScroll2.setValue(static_cast<int16_t>(change.y()));
            expected
                << QString("1, %1, Tempo, %2").arg(stepTick(change.x())).arg(micros(change.y()));
        }
        QCOMPARE(s.playToEnd(), 31 - done);
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QStringList tempos;
        for (const auto& e : csv.ofType(1, "Tempo"))
            tempos << e.line;
        QCOMPARE(tempos, expected);

        // In nanoseconds from the first step.
        std::vector<NoteEvent> sent;
        bool playing = false;
        double origin = -1;
        for (const auto& e : s.out.log) {
            if (e.action == action::kOpen) playing = true;
            if (e.action == action::kStop) playing = false;
            if (!playing || e.action != action::kSendTimed || !e.message.valid()) continue;
            if ((e.message.status & 0xF0) != 0x90) continue;
            if (origin < 0) origin = e.at;
            sent.push_back({std::llround((e.at - origin) * 1e6), e.message.status & 0x0F,
                            e.message.data1, e.message.data2});
        }
        auto played = readback::midoPlayback(s.file());
        QVERIFY2(played.ok, qPrintable(played.error));
        QVERIFY(!played.notes.empty());
        std::vector<NoteEvent> inFile;
        for (const auto& n : played.notes)
            inFile.push_back({std::llround((n.seconds - played.notes.front().seconds) * 1e9),
                              n.channel, n.key, n.velocity});
        const Reading heard = sounded(sent);
        const Reading read = sounded(inFile);
        QCOMPARE(read.notes.size(), heard.notes.size());
        // The file holds whole microseconds a quarter: half a microsecond a quarter at most
        // (a tick is 500 microseconds and more).
        auto near = [](long long a, long long b) { return std::llabs(a - b) <= 5000; };
        for (size_t i = 0; i < heard.notes.size(); ++i) {
            const Sounded& h = heard.notes[i];
            const Sounded& f = read.notes[i];
            QCOMPARE(f.channel, h.channel);
            QCOMPARE(f.key, h.key);
            QVERIFY2(near(f.on, h.on), qPrintable(QString("key %1 on at %2 ns in the file, %3 ns "
                                                          "at the output")
                                                      .arg(h.key)
                                                      .arg(f.on)
                                                      .arg(h.on)));
            if (h.off >= 0) QVERIFY2(near(f.off, h.off), qPrintable(QString::number(h.key)));
        }
    }

    // A tempo slower than a set-tempo event can hold (a quarter note over 16.7 s) is told
    // once; the song plays on at it, and the file keeps the tempo before.
    void tempoTheFileCannotHold() {
        Session s;
        s.m.Inicio.click();
        s.ticks(3);
        s.m.tempo.HScroll2.setValue(3);
        s.ticks(2);
        s.m.tempo.HScroll2.setValue(2);
        QCOMPARE(s.playToEnd(), 10);
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(QString::fromStdString(s.f.dialogs.shown[0].text),
                 QString("El tempo 3 no cabe en el archivo MIDI: la grabacion sigue con el tempo "
                         "anterior."));
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.ofType(1, "Tempo").size(), size_t(1));
        QCOMPARE(csv.ofType(4, "Note_on_c").back().tick, stepTick(15));
    }

    // The closing of a recording is what the output did: the notes still sounding end
    // together at the end of the last step (the output's song ended there), and every
    // track, the tempo track too, ends at that tick; played, the file lasts as long as the
    // song did at the output.
    void closingEndsEverythingAtTheSongsEnd_data() {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<int>("steps");  // the steps after the first, before Fin or leaving
        QTest::addColumn<int>("swing");
        QTest::addColumn<int>("tempo");  // the tempo from step 10 on, 0 for none
        QTest::newRow("the song ends by itself") << "end" << 15 << 0 << 0;
        QTest::newRow("swung, the last step late") << "end" << 15 << 50 << 0;
        QTest::newRow("250 from step 10") << "end" << 15 << 0 << 250;
        QTest::newRow("Fin after step 6") << "fin" << 6 << 0 << 0;
        QTest::newRow("swung, Fin after the late step 7") << "fin" << 7 << 75 << 0;
        QTest::newRow("leaving the program after step 9") << "leave" << 9 << 0 << 0;
        QTest::newRow("leaving after step 12, at 133") << "leave" << 12 << 25 << 133;
    }
    void closingEndsEverythingAtTheSongsEnd() {
        QFETCH(QString, stop);
        QFETCH(int, steps);
        QFETCH(int, swing);
        QFETCH(int, tempo);
        Session s;
        // A crash on every step, so that a drum sounds at the end too.
        for (int k = 0; k < 16; ++k)
            s.perc.Inst(9)[k].setValue(1);
        s.m.swing.Swing.setValue(static_cast<int16_t>(swing));
        s.m.Inicio.click();
        if (tempo > 0) {
            s.ticks(9);
            s.m.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
        }
        if (stop == "end") {
            s.playToEnd();
        } else {
            s.ticks(steps - (tempo > 0 ? 9 : 0));
            if (stop == "fin") {
                s.m.Fin.click();
            } else {
                int16_t cancel = 0;
                s.f.app->mdi().MDIForm_QueryUnload(cancel);
                QCOMPARE(s.f.quits, 1);
            }
        }
        QVERIFY(s.m.Inicio.enabled() || stop == "leave");
        const long long end = stepTick(steps + 1);

        // What still sounded at the output when it stopped.
        std::vector<NoteEvent> sent;
        bool playing = false;
        for (const auto& e : s.out.log) {
            if (e.action == action::kOpen) playing = true;
            if (e.action == action::kStop) playing = false;
            if (playing && e.action == action::kSendTimed && e.message.valid() &&
                (e.message.status & 0xF0) == 0x90)
                sent.push_back({0, e.message.status & 0x0F, e.message.data1, e.message.data2});
        }
        std::multiset<std::pair<int, int>> sounding;
        for (const Sounded& n : sounded(sent).notes)
            if (n.off < 0) sounding.insert({n.channel, n.key});
        QVERIFY(sounding.size() >= 3);  // the bass note, the chord, the crash

        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        std::multiset<std::pair<int, int>> endedAtTheEnd;
        for (const Sounded& n : soundedInCsv(csv).notes) {
            QVERIFY2(
                n.off > n.on && n.off <= end,
                qPrintable(QString("key %1 from %2 ends at %3").arg(n.key).arg(n.on).arg(n.off)));
            if (n.off == end) endedAtTheEnd.insert({n.channel, n.key});
        }
        QVERIFY(endedAtTheEnd == sounding);
        for (int t = 1; t <= 4; ++t) {
            QCOMPARE(csv.ofType(t, "End_track").size(), size_t(1));
            QCOMPARE(csv.ofType(t, "End_track").front().tick, end);
            QCOMPARE(csv.track(t).back().type, QString("End_track"));
        }

        // From the first step on, the file lasts until the end of the last step at the output.
        double first = -1;
        double last = -1;
        for (const auto& e : s.out.log)
            if (e.action == action::kStepMark) {
                if (first < 0) first = e.at;
                last = e.at;
            }
        const double heard = (last + s.m.tempo.tempo().stepMs() - first) / 1000;
        auto played = readback::midoPlayback(s.file());
        QVERIFY2(played.ok, qPrintable(played.error));
        const double lasts = played.length - played.notes.front().seconds;
        QVERIFY2(std::abs(lasts - heard) < 5e-6,
                 qPrintable(QString("the file lasts %1 s, the song %2 s").arg(lasts).arg(heard)));
    }

    // The file is Text1 plus ".mid" in the recording folder.
    void fileName_data() {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("written");
        QTest::newRow("a name") << "Mi cancion"
                                << "Mi cancion.mid";
    }
    void fileName() {
        QFETCH(QString, text1);
        QFETCH(QString, written);
        Session s;
        s.m.Text1.setText(text1.toStdString());
        s.m.Inicio.click();
        s.playToEnd();
        QCOMPARE(s.files(), QStringList{written});
        QCOMPARE(readback::chunkFault(s.dir.filePath(written)), QString());
    }

    // A double click clears "Grabar Sesion": the song then records nothing and loops.
    void doubleClickBeforeInicio() {
        Session s;
        s.m.Option1_DblClick();
        QCOMPARE(s.m.Option1.value(), int16_t(0));
        s.m.Inicio.click();
        QCOMPARE(s.ticks(40), 40);
        QVERIFY(!s.m.Inicio.enabled());
        QVERIFY(s.files().isEmpty());
        s.m.Fin.click();
        QVERIFY(s.files().isEmpty());
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // Knobs turned while recording land on the tick of the step that sounds, on the track
    // Pista names (the percussion, which plays last), and leave every later event where it
    // was.
    void knobsLandOnTheCurrentStep() {
        Session s;
        s.m.Inicio.click();
        s.ticks(5);  // step 5 has sounded
        s.m.knob(Mesa::kVolumen, Mesa::kBajo1).setValue(100);
        s.m.knob(Mesa::kFiltro, Mesa::kPerc).setValue(50);
        s.ticks(3);  // step 8
        s.m.knob(Mesa::kPan, Mesa::kAcord).setValue(20);
        s.playToEnd();
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QStringList changes;
        for (const auto& e : csv.ofType(4, "Control_c"))
            if (e.tick > 1) changes << e.line;
        QCOMPARE(changes, (QStringList{
                              "4, 601, Control_c, 0, 7, 100",
                              "4, 601, Control_c, 9, 99, 127",
                              "4, 601, Control_c, 9, 98, 21",
                              "4, 601, Control_c, 9, 6, 64",
                              "4, 601, Control_c, 9, 38, 50",
                              "4, 961, Control_c, 1, 10, 20",
                          }));
        for (int k = 0; k < 16; ++k)
            QVERIFY(!notesAt(csv, 4, stepTick(k)).empty());
        QCOMPARE(csv.ofType(4, "End_track").back().tick, stepTick(16));
        // The other tracks are untouched.
        for (const auto& e : csv.ofType(2, "Control_c"))
            QCOMPARE(e.tick, 1LL);
        QCOMPARE(csv.ofType(2, "Note_on_c").back().tick, stepTick(16));
    }

    // The chord line's muted step 0, reached at the wrap into the second row, sends nothing;
    // its 120 ticks go to the track's next event, so the chords stay in time.
    void silentStepKeepsItsTime() {
        Session s;
        s.rows(2);
        s.acordes.Check1[0].setValue(1);
        s.m.Inicio.click();
        QCOMPARE(s.playToEnd(), 31);
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto chords = csv.ofType(3, "Note_on_c");
        // Row 0, step 0 (muted, not a wrap) ends the lowest note; steps 1 to 15 sound.
        QVERIFY(notesAt(csv, 3, stepTick(16)).empty());
        // Step 1 of row 1 ends the three notes of the last chord and sounds three.
        QCOMPARE(notesAt(csv, 3, stepTick(17)).size(), size_t(3 + 3));
        for (int k = 17; k < 32; ++k)
            QVERIFY(!notesAt(csv, 3, stepTick(k)).empty());
        // The stop ends the last chord's three notes at once.
        QCOMPARE(notesAt(csv, 3, stepTick(32)).size(), size_t(3));
        QCOMPARE(csv.ofType(3, "End_track").front().tick, stepTick(32));
        // The other lines are at the same ticks.
        QCOMPARE(csv.ofType(2, "Note_on_c").back().tick, stepTick(32));
        for (int k = 0; k < 32; ++k)
            QVERIFY(!notesAt(csv, 4, stepTick(k)).empty());
    }

    // The bass ties steps 0 and 1 of a song of two rows through its window's boxes: the
    // note of step 15 is held over the bar line and ends at step 2 of row 1, or, when Fin
    // comes while it is held, at the end of the last step, as the output's stop ended it.
    // The song's first two steps have nothing to hold and sound nothing.
    void tiesInTheRecording_data() {
        QTest::addColumn<int>("fin");  // Fin after this step; 0: the song ends by itself
        QTest::addColumn<long long>("ends");
        QTest::newRow("to the end") << 0 << stepTick(18);
        QTest::newRow("Fin while held") << 16 << stepTick(17);
    }
    void tiesInTheRecording() {
        QFETCH(int, fin);
        QFETCH(long long, ends);
        Session s;
        s.rows(2);
        s.bajo.Check3[0].setValue(1);
        s.bajo.Check3[1].setValue(1);
        s.m.Inicio.click();
        if (fin == 0) {
            s.playToEnd();
        } else {
            s.ticks(fin);
            s.m.Fin.click();
        }
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        std::vector<Sounded> bass;
        for (const Sounded& n : soundedInCsv(csv).notes)
            if (n.channel == 0) bass.push_back(n);
        QVERIFY(!bass.empty());
        QCOMPARE(bass.front().on, stepTick(2));
        bool held = false;
        for (const Sounded& n : bass) {
            QVERIFY2(n.off > n.on, qPrintable(QString("key %1 never ends").arg(n.key)));
            QVERIFY(n.on != stepTick(16) && n.on != stepTick(17));
            if (n.on == stepTick(15)) {
                QCOMPARE(n.off, ends);
                held = true;
            } else {
                QCOMPARE(n.off, n.on + (stepTick(1) - stepTick(0)));
            }
        }
        QVERIFY(held);
    }

    // Note numbers outside 0..127 (a low octave's N - 2, a high octave's notes) are no MIDI
    // messages: the output drops them, and the file leaves them out too, without a message
    // at every step, and the track's later notes keep their steps' ticks.
    void notesOutsideTheMidiRange_data() {
        QTest::addColumn<int>("bassOctave");
        QTest::addColumn<int>("chordOctave");
        QTest::addColumn<int>("chordType");
        QTest::addColumn<int>("chordRoot");
        QTest::newRow("chords at octave 0 on C: N - 2 is -2") << 3 << 0 << 2 << 0;
        QTest::newRow("sevenths at octave 0 on C#") << 3 << 0 << 4 << 1;
        QTest::newRow("bass at octave 10 climbs past 127") << 10 << 4 << 2 << 0;
        QTest::newRow("chords at octave 10 on B") << 3 << 10 << 2 << 11;
    }
    void notesOutsideTheMidiRange() {
        QFETCH(int, bassOctave);
        QFETCH(int, chordOctave);
        QFETCH(int, chordType);
        QFETCH(int, chordRoot);
        Session s;
        s.rows(2);
        s.bajo.Combo1.setText(std::to_string(bassOctave));
        s.acordes.Combo1.setText(std::to_string(chordOctave));
        for (int k = 0; k < 16; ++k) {
            s.acordes.Acord[k].setText(std::to_string(chordType));
            s.acordes.VScroll1[k].setValue(static_cast<int16_t>(chordRoot));
        }
        s.m.Inicio.click();
        QCOMPARE(s.playToEnd(), 31);
        QVERIFY(s.f.dialogs.shown.empty());
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        // Every note the output could send while the song played lies in the file at its
        // step's tick, on its line's track, and the file holds no other note up to the
        // last step.
        // (A velocity 0 note that ends no sounding note is no part of it.)
        QStringList sent;
        bool playing = false;
        std::set<std::pair<int, int>> sounding;
        for (const auto& e : s.out.log) {
            if (e.action == action::kOpen) playing = true;
            if (e.action == action::kStop) playing = false;
            if (!playing || e.action != action::kSendTimed || !e.message.valid()) continue;
            int channel = e.message.status & 0x0F;
            auto key = std::make_pair(channel, int(e.message.data1));
            if (e.message.data2 == 0 && !sounding.erase(key)) continue;
            if (e.message.data2 > 0) sounding.insert(key);
            int track = channel == 0 ? 2 : channel == 1 ? 3 : 4;
            sent << noteLine(track, stepTick(qRound(e.at / 125)), channel, e.message.data1,
                             e.message.data2);
        }
        QStringList written;
        for (int t = 2; t <= 4; ++t)
            for (const auto& e : csv.ofType(t, "Note_on_c"))
                if (e.tick <= stepTick(31)) written << e.line;
        sent.sort();
        written.sort();
        QCOMPARE(written, sent);
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(csv.ofType(t, "End_track").size(), size_t(1));
    }

    // A place that cannot be written: one message naming the file and the reason, the
    // exclamation icon and OK; the song plays all the same, and nothing is recorded.
    void unwritablePlace() {
        QTemporaryDir top;
        Session s((top.path() + "/no existe").toStdString());
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        const MessageBox& box = s.f.dialogs.shown[0];
        QCOMPARE(QString::fromStdString(box.text),
                 "No se puede crear el archivo \"" + top.path() +
                     "/no existe/prueba.mid\": la carpeta no existe.");
        QCOMPARE(box.icon, Icon::Exclamation);
        QCOMPARE(box.buttons, Buttons::Ok);
        QCOMPARE(box.title, kProgramTitle);
        QVERIFY(!s.m.Inicio.enabled());
        QCOMPARE(s.ticks(8), 8);
        int drums = 0;
        for (const auto& e : s.out.notes())
            if (e.message.status == 0x99) ++drums;
        QCOMPARE(drums, 9 * 11);
        s.playToEnd();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY(QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A song that cannot start (the device does not open) records nothing: the file of
    // that name from before is left as it was, also when the program is left afterwards.
    void aStartThatFailsKeepsTheFileThatWasThere() {
        Session s;
        {
            QFile before(s.file());
            QVERIFY(before.open(QIODevice::WriteOnly));
            before.write("grabado antes");
        }
        s.out.failOpenWith = "El dispositivo no responde";
        s.m.Inicio.click();
        // Asked whether to replace it (yes), then told the song could not start.
        QCOMPARE(s.f.dialogs.shown.size(), size_t(2));
        QCOMPARE(s.f.dialogs.shown[0].buttons, Buttons::YesNo);
        QCOMPARE(s.f.dialogs.shown[1].text, std::string("El dispositivo no responde"));
        QVERIFY(s.m.Inicio.enabled());
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        s.m.Fin.click();
        s.f.app->mdi().Salir_Click();
        QCOMPARE(s.f.quits, 1);
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        QFile after(s.file());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray("grabado antes"));
        // With the device back, the next start records as usual.
        s.out.failOpenWith.clear();
        s.m.Inicio.click();
        s.playToEnd();
        QCOMPARE(readback::chunkFault(s.file()), QString());
    }

    // The name typed is a file name in the recording folder: one with a folder separator
    // (which would write elsewhere), none at all or only dots (which would write a hidden
    // ".mid", "..mid"), makes no file and says so once; the song plays.
    void refusedName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        QTest::newRow("slash") << "../fuera"
                               << "no puede contener";
        QTest::newRow("backslash") << "a\\b"
                                   << "no puede contener";
        QTest::newRow("empty") << ""
                               << "Escriba en \"Exportar a:\" el nombre";
        QTest::newRow("one dot") << "."
                                 << "solo de puntos";
        QTest::newRow("three dots") << "..."
                                    << "solo de puntos";
    }
    void refusedName() {
        QFETCH(QString, name);
        QFETCH(QString, says);
        Session s;
        s.m.Text1.setText(name.toStdString());
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY(s.f.dialogs.shown[0].text.find(says.toStdString()) != std::string::npos);
        QCOMPARE(s.f.dialogs.shown[0].icon, Icon::Exclamation);
        QVERIFY(!s.m.Inicio.enabled());
        s.playToEnd();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY(QDir(s.dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        QDir parent(s.dir.path());
        parent.cdUp();
        QVERIFY(!parent.exists("fuera.mid"));
    }

    // A name refused for its folder separator while the file of an earlier song is still
    // open ("Grabar Sesion" was cleared during that song) records nothing of the new song:
    // the earlier file is finished as it stood, every track ending with its last step.
    void refusedNameLeavesTheEarlierRecordingAsItWas() {
        Session s;
        s.m.Inicio.click();
        s.ticks(3);
        s.m.Option1.setValue(0);
        s.ticks(5);
        s.m.Fin.click();
        s.m.Option1.setValue(1);
        s.m.Text1.setText("otra/cancion");
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.playToEnd(), 15);
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        // Steps 0 to 3 only: kick and hi-hat, their ends, the hi-hat and its end.
        QCOMPARE(csv.ofType(4, "Note_on_c").size(), size_t(2 + 2 + 1 + 1));
        QCOMPARE(csv.ofType(4, "Note_on_c").back().tick, stepTick(3));
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(csv.ofType(t, "End_track").front().tick, stepTick(4));
        QCOMPARE(readback::chunkFault(s.file()), QString());
    }

    // The same name again while the file of an earlier song is still open: that file is
    // finished first, so the new take asks before it would replace it, and No keeps both.
    void sameNameWhileTheEarlierRecordingIsOpen() {
        Session s;
        s.m.Inicio.click();
        s.ticks(3);
        s.m.Option1.setValue(0);
        s.ticks(5);
        s.m.Fin.click();
        s.m.Option1.setValue(1);
        s.f.dialogs.answers.push_back(Answer::No);
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QCOMPARE(s.f.dialogs.shown[0].buttons, Buttons::YesNo);
        QCOMPARE(s.playToEnd(), 15);
        QCOMPARE(s.files(), (QStringList{"prueba-2.mid", "prueba.mid"}));
        auto earlier = s.csv();
        QVERIFY2(earlier.ok, qPrintable(earlier.error));
        QCOMPARE(earlier.ofType(4, "Note_on_c").back().tick, stepTick(3));
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(earlier.ofType(t, "End_track").front().tick, stepTick(4));
        auto take = s.csv("prueba-2");
        QVERIFY2(take.ok, qPrintable(take.error));
        QCOMPARE(take.ofType(2, "End_track").front().tick, stepTick(16));
    }

    // A take that cannot be written when the song stops (the folder went away) is told,
    // naming the file and the reason, and offered to be saved elsewhere before it is
    // dropped: a save dialog, as often as the musician wants, until it is saved.
    void failedWriteAtTheStopOffersElsewhere_data() {
        QTest::addColumn<QList<int>>("answers");  // 1 yes, 0 no to each question
        QTest::addColumn<QStringList>("places");  // what each save dialog returns
        QTest::addColumn<bool>("saved");
        QTest::newRow("no: dropped") << QList<int>{0} << QStringList{} << false;
        QTest::newRow("yes, then cancelled") << QList<int>{1} << QStringList{""} << false;
        QTest::newRow("yes: saved elsewhere") << QList<int>{1} << QStringList{"otra.mid"} << true;
        QTest::newRow("elsewhere fails too, then works")
            << QList<int>{1, 1} << QStringList{"no existe/otra.mid", "otra.mid"} << true;
    }
    void failedWriteAtTheStopOffersElsewhere() {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, places);
        QFETCH(bool, saved);
        QTemporaryDir top;
        QTemporaryDir elsewhere;
        const QString folder = top.path() + "/carpeta";
        QVERIFY(QDir().mkpath(folder));
        Session s(folder.toStdString());
        for (int a : answers)
            s.f.dialogs.answers.push_back(a ? Answer::Yes : Answer::No);
        for (const QString& p : places)
            s.f.dialogs.savePaths.push_back(p.isEmpty() ? std::string()
                                                        : elsewhere.filePath(p).toStdString());
        s.m.Inicio.click();
        QVERIFY(s.f.dialogs.shown.empty());
        s.ticks(4);
        QVERIFY(QDir(folder).removeRecursively());
        s.m.Fin.click();
        QVERIFY(s.m.Inicio.enabled());
        const auto& shown = s.f.dialogs.shown;
        QCOMPARE(shown.size(), size_t(answers.size()));
        const std::string path = (folder + "/prueba.mid").toStdString();
        QCOMPARE(shown[0].text.substr(0, shown[0].text.find('\n')),
                 "No se pudo escribir el archivo \"" + path + "\": la carpeta no existe.");
        for (const MessageBox& box : shown) {
            QCOMPARE(box.buttons, Buttons::YesNo);
            QVERIFY(box.text.find("Desea guardar la grabacion en otro lugar?") !=
                    std::string::npos);
        }
        if (answers.size() > 1)
            QVERIFY(shown[1].text.find("no existe/otra.mid\": la carpeta no existe.") !=
                    std::string::npos);
        QCOMPARE(s.f.dialogs.saveRequests.size(), size_t(places.size()));
        for (const SaveRequest& r : s.f.dialogs.saveRequests) {
            QCOMPARE(r.title, std::string("Guardar la grabacion en otro lugar"));
            QCOMPARE(r.name, std::string("prueba.mid"));
            QCOMPARE(r.filters, std::vector<std::string>{"Archivos MIDI (*.mid)"});
        }
        QVERIFY(!s.m.Midifile1.hasUnsaved());
        const QString other = elsewhere.filePath("otra.mid");
        QCOMPARE(QFile::exists(other), saved);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 saved ? 1 : 0);
        if (saved) {
            QCOMPARE(readback::chunkFault(other), QString());
            auto csv = readback::midicsv(other);
            QVERIFY2(csv.ok, qPrintable(csv.error));
            QCOMPARE(csv.ofType(2, "Note_on_c").back().line, noteLine(2, stepTick(5), 0, 40, 0));
        }
    }

    // A full disk (a small file system filled up): the song that ends by itself inside a
    // step is told once that step is over, and the take is saved elsewhere.
    void fullDiskAtTheEndOfTheSong() {
        QTemporaryDir top;
        const QString mount = top.path() + "/disco";
        QVERIFY(QDir().mkpath(mount));
        QProcess m;
        m.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount});
        if (!m.waitForFinished(10000) || m.exitCode() != 0)
            QSKIP("cannot mount a small file system here (needs root)");
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{mount};
        {
            // Fill it, leaving no room.
            QFile filler(mount + "/relleno");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        QTemporaryDir elsewhere;
        Session s(mount.toStdString());
        s.f.dialogs.answers.push_back(Answer::Yes);
        s.f.dialogs.savePaths.push_back(elsewhere.filePath("cancion.mid").toStdString());
        s.m.Inicio.click();
        QVERIFY(s.f.dialogs.shown.empty());
        QCOMPARE(s.playToEnd(), 15);
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        QVERIFY2(s.f.dialogs.shown[0].text.find("prueba.mid\": el disco esta lleno.") !=
                     std::string::npos,
                 s.f.dialogs.shown[0].text.c_str());
        QCOMPARE(readback::chunkFault(elsewhere.filePath("cancion.mid")), QString());
        // Nothing left behind on the full disk.
        QCOMPARE(QDir(mount).entryList(QDir::Files | QDir::Hidden), QStringList{"relleno"});
    }

    // An earlier file of the same name is never replaced without asking: yes replaces it,
    // no keeps it and writes the take under the next free numbered name.
    void existingFileIsNotReplacedSilently_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("written");
        QTest::newRow("yes: replaced") << QStringList{"prueba"} << true << "prueba";
        QTest::newRow("no: kept") << QStringList{"prueba"} << false << "prueba-2";
        QTest::newRow("no, -2 taken") << QStringList{"prueba", "prueba-2"} << false << "prueba-3";
    }
    void existingFileIsNotReplacedSilently() {
        QFETCH(QStringList, before);
        QFETCH(bool, replace);
        QFETCH(QString, written);
        Session s;
        for (const QString& name : before) {
            QFile f(s.file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antes");
        }
        s.f.dialogs.answers.push_back(replace ? Answer::Yes : Answer::No);
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(1));
        const MessageBox& box = s.f.dialogs.shown[0];
        QCOMPARE(box.buttons, Buttons::YesNo);
        QVERIFY(box.text.find("\"" + s.file().toStdString() + "\" ya existe") != std::string::npos);
        QVERIFY(box.text.find("\"" + (written == "prueba" ? "prueba-2" : written).toStdString() +
                              ".mid\"") != std::string::npos);
        QCOMPARE(s.playToEnd(), 15);
        QStringList expected = before;
        if (!replace) expected << written;
        for (QString& e : expected)
            e += ".mid";
        expected.sort();
        QCOMPARE(s.files(), expected);
        for (const QString& name : before)
            if (name != written) {
                QFile f(s.file(name));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QByteArray("antes"));
            }
        QCOMPARE(readback::chunkFault(s.file(written)), QString());
        // "Grabar Sesion" stays set: the next Inicio asks again.
        s.f.dialogs.answers.push_back(Answer::Yes);
        s.m.Inicio.click();
        QCOMPARE(s.f.dialogs.shown.size(), size_t(2));
        s.playToEnd();
    }

    // The file's notes and their lengths read as the notes sent to the output make them,
    // through midicsv and mido alike, although the velocity 0 notes that end nothing (every
    // unset drum cell, the muted steps) are left out: their time goes to the next event.
    void notesReadAsSent() {
        Session s;
        s.rows(2);
        for (int k = 0; k < 16; ++k) {
            s.bajo.Check1[k].setValue(k % 5 == 3 ? 1 : 0);
            s.acordes.Acord[k].setText(std::to_string(k % 6));
            s.acordes.Check1[k].setValue(k % 7 == 2 ? 1 : 0);
            s.perc.Inst(3)[k].setValue(k % 3 == 0 ? 1 : 0);
            s.perc.Inst(9)[k].setValue(k >= 14 ? 1 : 0);
        }
        s.m.Inicio.click();
        QCOMPARE(s.playToEnd(), 31);
        std::vector<NoteEvent> sent;
        bool playing = false;
        for (const auto& e : s.out.log) {
            if (e.action == action::kOpen) playing = true;
            if (e.action == action::kStop) playing = false;
            if (!playing || e.action != action::kSendTimed || !e.message.valid()) continue;
            if ((e.message.status & 0xF0) != 0x90) continue;
            sent.push_back({stepTick(qRound(e.at / 125)), e.message.status & 0x0F, e.message.data1,
                            e.message.data2});
        }
        const Reading heard = sounded(sent);
        QVERIFY(heard.endingNothing > 300);

        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto mido = readback::mido(s.file());
        QVERIFY2(mido.ok, qPrintable(mido.error));
        const Reading inCsv = soundedInCsv(csv);
        const Reading inMido = soundedInMido(mido);
        QCOMPARE(inCsv.endingNothing, 0);
        QCOMPARE(inMido.endingNothing, 0);
        QVERIFY(inCsv.notes == inMido.notes);
        QCOMPARE(inCsv.notes.size(), heard.notes.size());
        // A note ended while the song played lasts as long as it was heard; one still
        // sounding at the stop ends at the end of the last step.
        for (size_t i = 0; i < heard.notes.size(); ++i) {
            const Sounded& h = heard.notes[i];
            const Sounded& f = inCsv.notes[i];
            QCOMPARE(f.channel, h.channel);
            QCOMPARE(f.key, h.key);
            QCOMPARE(f.on, h.on);
            if (h.off >= 0)
                QCOMPARE(f.off, h.off);
            else
                QCOMPARE(f.off, stepTick(32));
        }
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(csv.ofType(t, "End_track").front().tick, stepTick(32));
    }

    // Channels changed while a recorded song plays: every note the file starts ends, on the
    // channel it was started on, however the song then stops.
    void channelChangedWhileRecording_data() {
        QTest::addColumn<QString>("stop");
        QTest::newRow("end of the song") << "end";
        QTest::newRow("Fin at once") << "fin";
        QTest::newRow("Fin a step later") << "step, fin";
        QTest::newRow("leaving the program") << "leave";
        QTest::newRow("Detener todo (Esc)") << "all";
    }
    void channelChangedWhileRecording() {
        QFETCH(QString, stop);
        Session s;
        s.m.Inicio.click();
        s.ticks(3);
        s.bajo.Combo3.setText("5");
        s.acordes.Combo3.setText("9");
        if (stop == "end") {
            s.playToEnd();
        } else if (stop == "all") {
            s.f.app->mdi().Detener_todo();
            QVERIFY(s.m.Inicio.enabled());
        } else if (stop == "leave") {
            int16_t cancel = 0;
            s.f.app->mdi().MDIForm_QueryUnload(cancel);
            QCOMPARE(s.f.quits, 1);
        } else {
            if (stop.startsWith("step")) s.ticks(1);
            s.m.Fin.click();
        }
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        const Reading r = soundedInCsv(csv);
        QCOMPARE(r.endingNothing, 0);
        std::set<int> channels;
        for (const Sounded& n : r.notes) {
            QVERIFY2(n.off > n.on, qPrintable(QString("channel %1 key %2 from tick %3 never ends")
                                                  .arg(n.channel)
                                                  .arg(n.key)
                                                  .arg(n.on)));
            channels.insert(n.channel);
        }
        // The notes from before the change are there, on the first channels.
        QVERIFY(channels.count(0) && channels.count(1));
    }

    // A program typed into a line's box while the song records is in the file at the tick
    // of the next step, on the line's track before its notes, and goes to the port at that
    // step: the same program change in both.
    void programTypedWhileRecording_data() {
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("channel");  // as the file numbers it, 0 to 15
        QTest::newRow("bass") << 2 << 0;
        QTest::newRow("chords") << 3 << 1;
        QTest::newRow("drums") << 4 << 9;
    }
    void programTypedWhileRecording() {
        QFETCH(int, track);
        QFETCH(int, channel);
        Session s;
        ListControl& box = track == 2   ? s.bajo.Combo2
                           : track == 3 ? s.acordes.Combo2
                                        : s.perc.Combo2;
        s.m.Inicio.click();
        s.ticks(3);
        s.out.clearLog();
        box.setText("40 Violin");
        s.ticks(1);
        std::vector<MidiMessage> sent;
        for (const auto& e : s.out.messages())
            if ((e.message.status & 0xF0) == 0xC0) sent.push_back(e.message);
        QCOMPARE(sent, (std::vector<MidiMessage>{{int16_t(0xC0 + channel), 40, 0}}));
        s.playToEnd();
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QStringList programs;
        for (const auto& e : csv.ofType(track, "Program_c"))
            programs << e.line;
        QCOMPARE(programs.size(), 2);
        QCOMPARE(programs[1],
                 QString("%1, %2, Program_c, %3, 40").arg(track).arg(stepTick(4)).arg(channel));
        // The first event of its step.
        for (const auto& e : csv.track(track))
            if (e.tick == stepTick(4)) {
                QCOMPARE(e.type, QString("Program_c"));
                break;
            }
        QCOMPARE(readback::chunkFault(s.file()), QString());
    }

    // At the start of a recording every knob's position is in the file, as the knob sends
    // it, on its line's track right after the program change.
    void knobPositionsAtTheStart() {
        Session s;
        s.m.knob(Mesa::kVolumen, Mesa::kBajo1).setValue(90);
        s.m.knob(Mesa::kFiltro, Mesa::kBajo1).setValue(30);
        s.m.knob(Mesa::kReverb, Mesa::kPerc).setValue(40);
        s.m.knob(Mesa::kPan, Mesa::kAcord).setValue(10);
        s.m.Inicio.click();
        s.playToEnd();
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        auto atStart = [&](int track) {
            QStringList lines;
            auto events = csv.track(track);
            for (size_t i = 0; i < events.size() && events[i].tick <= 1; ++i)
                if (events[i].type != "Title_t") lines << events[i].line;
            return lines;
        };
        QCOMPARE(atStart(2), (QStringList{
                                 "2, 1, Program_c, 0, 33",
                                 "2, 1, Control_c, 0, 99, 127",
                                 "2, 1, Control_c, 0, 98, 22",
                                 "2, 1, Control_c, 0, 6, 64",
                                 "2, 1, Control_c, 0, 38, 0",
                                 "2, 1, Control_c, 0, 99, 127",
                                 "2, 1, Control_c, 0, 98, 21",
                                 "2, 1, Control_c, 0, 6, 64",
                                 "2, 1, Control_c, 0, 38, 30",
                                 "2, 1, Control_c, 0, 93, 0",
                                 "2, 1, Control_c, 0, 91, 0",
                                 "2, 1, Control_c, 0, 10, 63",
                                 "2, 1, Control_c, 0, 7, 90",
                                 "2, 1, Note_on_c, 0, 36, 127",
                             }));
        QStringList chords = atStart(3);
        QCOMPARE(chords.first(), QString("3, 1, Program_c, 1, 0"));
        QVERIFY(chords.contains("3, 1, Control_c, 1, 10, 10"));
        QStringList drums = atStart(4);
        QCOMPARE(drums.first(), QString("4, 1, Program_c, 9, 0"));
        QVERIFY(drums.contains("4, 1, Control_c, 9, 91, 40"));
        QCOMPARE(drums.filter("Control_c").size(), 12);
    }

    // "Grabar Sesion" read afresh: set while a song plays, it records nothing (no file was
    // started) and says nothing, and the song stops at the end of its rows; cleared while
    // recording, the recording stops with the next event, the song loops, and the file is
    // finished when the program is left.
    void optionReadAfresh() {
        {
            Session s;
            s.m.Option1.setValue(0);
            s.m.Inicio.click();
            s.ticks(3);
            s.m.Option1.setValue(1);
            QCOMPARE(s.playToEnd(), 12);
            QVERIFY(s.m.Inicio.enabled());
            QVERIFY(s.files().isEmpty());
            QVERIFY(s.f.dialogs.shown.empty());
        }
        {
            Session s;
            s.m.Inicio.click();
            s.ticks(5);
            s.m.Option1.setValue(0);
            QCOMPARE(s.ticks(40), 40);
            s.m.Fin.click();
            QVERIFY(!QFile::exists(s.file()));  // not finished yet: nothing under the name
            s.f.app->mdi().Salir_Click();
            QCOMPARE(s.f.quits, 1);
            auto csv = s.csv();
            QVERIFY2(csv.ok, qPrintable(csv.error));
            QCOMPARE(readback::chunkFault(s.file()), QString());
            // Steps 0 to 5, and no drum left sounding to end.
            QCOMPARE(csv.ofType(4, "Note_on_c").size(), size_t(2 + 2 + 1 + 1 + 2 + 2));
            QCOMPARE(csv.ofType(4, "Note_on_c").back().tick, stepTick(5));
            QCOMPARE(csv.ofType(4, "End_track").front().tick, stepTick(6));
        }
    }

    // Leaving the program while recording finishes the file: the notes still sounding end
    // one step after the last one, and every track is closed.
    void leavingWhileRecording() {
        Session s;
        s.m.Inicio.click();
        s.ticks(3);
        s.f.dialogs.answers.push_back(Answer::No);
        s.f.app->mdi().Salir_Click();
        QCOMPARE(s.f.quits, 0);
        QVERIFY(!QFile::exists(s.file()));
        // The frame's close box asks the same question.
        int16_t cancel = 0;
        s.f.app->mdi().MDIForm_QueryUnload(cancel);
        QCOMPARE(cancel, int16_t(0));
        QCOMPARE(s.f.quits, 1);
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        QCOMPARE(readback::chunkFault(s.file()), QString());
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.ofType(2, "Note_on_c").back().line, noteLine(2, stepTick(4), 0, 39, 0));
        // Step 3 ended the hi-hat; no drum sounds any more.
        QCOMPARE(notesAt(csv, 4, stepTick(3)).size(), size_t(1));
        QCOMPARE(csv.ofType(4, "Note_on_c").back().tick, stepTick(3));
        QCOMPARE(csv.ofType(4, "End_track").front().tick, stepTick(4));
        for (int t = 1; t <= 4; ++t)
            QCOMPARE(csv.ofType(t, "End_track").size(), size_t(1));
    }

    // "Cerrar": the bass note ends at the current step's tick, the others together a step
    // later; track 2's End of Track lies 10 ticks after its last note; the
    // output goes on, and the steps after it record nothing and show nothing.
    void command3AsWritten() {
        Session s;
        s.m.Inicio.click();
        s.ticks(2);
        s.m.Command3_Click();
        QCOMPARE(s.files(), QStringList{"prueba.mid"});
        QCOMPARE(s.ticks(5), 5);
        QVERIFY(s.f.dialogs.shown.empty());
        auto csv = s.csv();
        QVERIFY2(csv.ok, qPrintable(csv.error));
        QCOMPARE(csv.ofType(2, "Note_on_c").back().line, noteLine(2, stepTick(2), 0, 38, 0));
        QCOMPARE(csv.ofType(2, "End_track").front().tick, stepTick(2) + 10);
        // The closing notes that end nothing are left out; the tracks end where they did.
        QCOMPARE(soundedInCsv(csv).endingNothing, 0);
        QCOMPARE(csv.ofType(3, "End_track").front().tick, stepTick(3));
        QCOMPARE(csv.ofType(4, "End_track").front().tick, stepTick(3));
        // Pressed with no file open it stops quietly.
        s.m.Command3_Click();
        QVERIFY(s.f.dialogs.shown.empty());
    }

    // The exported file rendered by a software synthesizer gives sound, as long as the
    // song (16 steps of 125 ms).
    void rendersToAudio() {
        const QString font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        if (!QFile::exists(font)) QSKIP("no General MIDI sound font");
        Session s;
        s.m.Inicio.click();
        s.playToEnd();
        QString wav = s.dir.filePath("prueba.wav");
        QProcess synth;
        synth.start("fluidsynth",
                    {"-ni", "-q", "-g", "1", "-r", "44100", "-F", wav, font, s.file()});
        QVERIFY(synth.waitForFinished(60000));
        QCOMPARE(synth.exitCode(), 0);
        // Duration and loudness of the rendering, from its samples.
        static const char* script = R"(
import array, sys, wave
w = wave.open(sys.argv[1])
assert w.getsampwidth() == 2
frames = w.readframes(w.getnframes())
samples = array.array('h', frames)
seconds = w.getnframes() / w.getframerate()
peak = max(abs(x) for x in samples) if samples else 0
print(round(seconds, 3), peak)
)";
        QProcess py;
        py.start("/usr/bin/python3", {"-c", script, wav});
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        QStringList figures = QString::fromUtf8(py.readAllStandardOutput()).split(' ');
        QCOMPARE(figures.size(), 2);
        double seconds = figures[0].toDouble();
        int peak = figures[1].toInt();
        qInfo("rendered %.3f s, peak %d", seconds, peak);
        QVERIFY2(seconds >= 2.0, qPrintable(figures.join(' ')));
        QVERIFY2(peak > 1000, qPrintable(figures.join(' ')));
    }

    // The option button on the desk: a click sets it, a second click leaves it set, a
    // double click clears it; the file name box and the hidden buttons.
    void recordingControlsOnScreen() {
        Fixture f;
        Mesa& m = f.app->mesa();
        QWidget w;
        auto* layout = new QVBoxLayout(&w);
        ui::addRecordingControls(m, layout, &w);
        w.show();
        auto* option = w.findChild<QRadioButton*>("Option1");
        QVERIFY(option);
        QCOMPARE(option->text(), QString("Grabar Sesion"));
        QVERIFY(!option->isChecked());
        QTest::mouseClick(option, Qt::LeftButton);
        QCOMPARE(m.Option1.value(), int16_t(1));
        QVERIFY(option->isChecked());
        QTest::mouseClick(option, Qt::LeftButton);
        QCOMPARE(m.Option1.value(), int16_t(1));
        QTest::mouseDClick(option, Qt::LeftButton);
        QCOMPARE(m.Option1.value(), int16_t(0));
        QVERIFY(!option->isChecked());
        m.Option1.setValue(1);
        QVERIFY(option->isChecked());

        auto* name = w.findChild<QLineEdit*>("Text1");
        QVERIFY(name);
        QCOMPARE(name->accessibleName(), QString("Exportar a"));
        QTest::keyClicks(name, "tema");
        QCOMPARE(m.Text1.text(), std::string("tema"));
        // The full path the recording will have, on the box and on the option.
        QCOMPARE(name->toolTip(), QString("Se grabara en: ./tema.mid"));
        QCOMPARE(option->toolTip(), name->toolTip());
        for (const char* hidden : {"Command2", "Command3"}) {
            auto* b = w.findChild<QPushButton*>(hidden);
            QVERIFY(b);
            QVERIFY(!b->isVisible());
        }
        QCOMPARE(w.findChild<QPushButton*>("Command2")->text(), QString("Crear"));
        QCOMPARE(w.findChild<QPushButton*>("Command3")->text(), QString("Cerrar"));
    }
};

QTEST_MAIN(TestDeskRecording)
#include "test_desk_recording.moc"
