// Triplets, nudges, repeats and chances where they are heard and kept: at the output's port
// on its virtual clock, in the recorded and the exported MIDI file (read back with
// midicsv), and in the exported audio (read back with Python's wave module).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "app/audio_export.h"
#include "app/midi_export.h"
#include "fixture.h"
#include "midi_readback.h"
#include "model/song.h"
#include "platform/builtin_synth.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

constexpr int kKick = 35;  // the top drum row's note

// A program in a folder of its own: the kick on every step of drum pattern 1, the bass line
// sounding every step of its pattern 1, a song of one row of pattern 1 played once.
struct Program {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    Percusion& p = f.app->percusion();
    Mesa& m = f.app->mesa();
    std::vector<double> ticks;

    explicit Program(int tempo = 120) {
        f.app->mdi().Load();
        f.output().Tick.connect([this] { ticks.push_back(f.out->now()); });
        for (size_t k = 0; k < kSteps; ++k)
            p.Inst(1)[k].setValue(1);
        for (auto& list : m.List1)
            list.addItem("1");
        m.Desde.setText("0");
        m.Hasta.setText("0");
        m.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
        p.tempo.HScroll2.setValue(static_cast<int16_t>(tempo));
    }
    PatronPerc& drums() { return f.comun().drums.bank[1]; }
    Patron_bajo1& bass() { return f.comun().bass.bank[1]; }
    // The times the port was handed a note on `key` that sounds, from the first on.
    std::vector<double> struck(int key, int channel) const {
        std::vector<double> at;
        for (const auto& e : f.out->notes())
            if (e.message.data1 == key && e.message.data2 > 0 &&
                (e.message.status & 0x0F) == channel - 1)
                at.push_back(e.at);
        return at;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    ExportJob job() const {
        ExportJob j;
        j.programDir = dir.path().toStdString();
        return j;
    }
    // The song recorded as the musician records it, played to its end on the virtual clock.
    QString recorded(const QString& name) {
        m.Text1.setText(name.toStdString());
        m.Option1.setValue(1);
        m.Inicio_Click();
        f.out->runTicks(1000);
        m.Option1.setValue(0);
        return path(name + ".mid");
    }
};

// The ticks of the notes that sound on a track, in order.
std::vector<long long> noteTicks(const QString& midi, int track, int key = -1) {
    std::vector<long long> got;
    const auto csv = readback::midicsv(midi);
    for (const auto& e : csv.ofType(track, "Note_on_c"))
        if (e.args[2].toInt() > 0 && (key < 0 || e.args[1].toInt() == key)) got.push_back(e.tick);
    return got;
}

// The first frame, from a little before each expected one, whose sample reaches a fifth of
// the loudest sample of the hit after it.
std::vector<long long> onsets(const QString& wav, const std::vector<long long>& expected) {
    static const char* kScript = R"(
import json, sys, wave
w = wave.open(sys.argv[1], 'rb')
raw, ch, width = w.readframes(w.getnframes()), w.getnchannels(), w.getsampwidth()
step = ch * width
mono = [max(abs(int.from_bytes(raw[i + c * width:i + (c + 1) * width], 'little', signed=True))
            for c in range(ch)) for i in range(0, len(raw), step)]
out = []
for e in json.loads(sys.argv[2]):
    lo, hi = max(0, e - 256), min(len(mono), e + 2048)
    peak = max(mono[e:hi]) if e < hi else 0
    out.append(next((i for i in range(lo, hi) if peak > 0 and mono[i] >= peak / 5), -1))
print(json.dumps(out))
)";
    QJsonArray e;
    for (long long f : expected)
        e.append(static_cast<qint64>(f));
    QProcess py;
    py.start(
        "/usr/bin/python3",
        {"-c", kScript, wav, QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact))});
    if (!py.waitForFinished(120000)) return {};
    std::vector<long long> got;
    for (const auto& v : QJsonDocument::fromJson(py.readAllStandardOutput()).array())
        got.push_back(v.toInteger());
    return got;
}

bool near(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

}  // namespace

class TestVariationsOut : public QObject {
    Q_OBJECT

  private slots:
    void tripletGridAtThePort_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<bool>("song");
        for (int tempo : {120, 128})
            for (bool song : {false, true})
                QTest::addRow("%d, %s", tempo, song ? "cancion" : "percusion") << tempo << song;
    }
    // A triplet drum pattern, alone or in the song beside a straight bass line: its strikes
    // lie exactly two thirds of a step apart on the output's grid, the bass line's a step
    // apart, and the ticks stay a step apart.
    void tripletGridAtThePort() {
        QFETCH(int, tempo);
        QFETCH(bool, song);
        Program g(tempo);
        g.drums().Tresillo = true;
        (song ? g.m.Inicio : g.p.Inicio).click();
        for (int k = 1; k < 16; ++k)
            QVERIFY(g.f.out->nextTick());
        const double step = 15000.0 / tempo;
        const auto kicks = g.struck(kKick, 10);
        QCOMPARE(kicks.size(), size_t{24});
        for (size_t j = 0; j < kicks.size(); ++j)
            QVERIFY2(near(kicks[j] - kicks[0], 2 * step * double(j) / 3),
                     qPrintable(QString("strike %1 at %2").arg(j).arg(kicks[j] - kicks[0])));
        for (size_t k = 1; k < g.ticks.size(); ++k)
            QVERIFY(near(g.ticks[k] - g.ticks[k - 1], step));
        if (!song) return;
        std::vector<double> bass;
        for (const auto& e : g.f.out->notes())
            if ((e.message.status & 0x0F) == 0 && e.message.data2 > 0) bass.push_back(e.at);
        QCOMPARE(bass.size(), size_t{16});
        for (size_t k = 0; k < bass.size(); ++k)
            QVERIFY(near(bass[k] - kicks[0], step * double(k)));
    }

    void nudgesAndRepeatsAtThePort_data() {
        QTest::addColumn<int>("swing");
        QTest::newRow("recta") << 0;
        QTest::newRow("swing 50 %") << 50;
    }
    // Step 3 moved 20 % later, step 5 20 % earlier (handed over with step 4), step 8 struck
    // three times: each at its time on top of the swing of its own step, at tempo 120; the
    // ticks, which light the lamps, stay on the straight grid.
    void nudgesAndRepeatsAtThePort() {
        QFETCH(int, swing);
        Program g;
        g.drums().Var[1].Desplazamiento[3] = 20;
        g.drums().Var[1].Desplazamiento[5] = -20;
        g.drums().Var[1].Repeticiones[8] = 3;
        g.p.swing.Swing.setValue(static_cast<int16_t>(swing));
        g.p.Inicio.click();
        for (int k = 1; k < 16; ++k)
            QVERIFY(g.f.out->nextTick());
        std::vector<double> want;
        for (int k = 0; k < 16; ++k) {
            const double at = 125.0 * k + (k % 2 == 1 ? swing / 100.0 * 62.5 : 0);
            if (k == 3) want.push_back(at + 25);
            if (k == 5) want.push_back(at - 25);
            if (k == 8)
                for (int r = 1; r < 3; ++r)
                    want.push_back(at + 125.0 * r / 3);
            if (k != 3 && k != 5) want.push_back(at);
        }
        std::sort(want.begin(), want.end());
        const auto kicks = g.struck(kKick, 10);
        QCOMPARE(kicks.size(), want.size());
        for (size_t j = 0; j < kicks.size(); ++j)
            QVERIFY2(near(kicks[j] - kicks[0], want[j]),
                     qPrintable(QString("strike %1 at %2, not %3")
                                    .arg(j)
                                    .arg(kicks[j] - kicks[0])
                                    .arg(want[j])));
        QCOMPARE(g.ticks.size(), size_t{15});
        for (size_t k = 1; k < g.ticks.size(); ++k)
            QCOMPARE(g.ticks[k] - g.ticks[k - 1], 125.0);
    }

    // A line alone swings the steps of its own pattern: after the last step of a pattern of
    // seven comes its step 0, straight, so that step 0 moved 20 % earlier lies 25 ms before
    // its place.
    void aShortPatternsStepZeroMovesFromItsOwnPlace() {
        Program g;
        g.drums().Pasos = 7;
        g.drums().Var[1].Desplazamiento[0] = -20;
        g.p.swing.Swing.setValue(50);
        g.p.Inicio.click();
        for (int k = 1; k < 8; ++k)
            QVERIFY(g.f.out->nextTick());
        const auto kicks = g.struck(kKick, 10);
        QCOMPARE(kicks.size(), size_t{8});
        QVERIFY(near(kicks[6] - kicks[0], 6 * 125.0));
        QVERIFY2(near(kicks[7] - kicks[0], 7 * 125.0 - 25),
                 qPrintable(QString::number(kicks[7] - kicks[0])));
    }

    // The recording and the MIDI export keep the moved times at their ticks: the kick's
    // step 2 30 ticks late, step 5 60 early, step 8 four times 30 apart, the triplet bass
    // line 80 ticks a step; a chance drawn from the session's starting number plays the same in
    // both, and again in a second recording.
    void theFileKeepsTheMovedTicks() {
        Program g;
        g.drums().Var[1].Desplazamiento[2] = 25;
        g.drums().Var[1].Desplazamiento[5] = -50;
        g.drums().Var[1].Repeticiones[8] = 4;
        for (size_t k = 10; k < kSteps; ++k)
            g.drums().Var[1].Probabilidad[k] = 50;
        g.bass().Tresillo = true;
        g.f.comun().semilla = 99;
        const QString first = g.recorded("una");
        const QString second = g.recorded("otra");
        const QString exported = g.path("exportada.mid");
        QCOMPARE(exportMidi(captureSession(*g.f.app), g.job(), exported.toStdString()).outcome,
                 ExportOutcome::Written);
        const auto kicks = noteTicks(first, kPercussionTrack, kKick);
        std::vector<long long> want;
        for (long long k = 0; k < 10; ++k) {
            const long long at = 1 + 120 * k;
            if (k == 8)
                for (long long r = 0; r < 4; ++r)
                    want.push_back(at + 30 * r);
            else
                want.push_back(at + (k == 2 ? 30 : k == 5 ? -60 : 0));
        }
        QVERIFY(kicks.size() >= want.size() && kicks.size() <= want.size() + 6);
        QCOMPARE(std::vector<long long>(kicks.begin(), kicks.begin() + long(want.size())), want);
        const auto bass = noteTicks(first, kBassTrack);
        QCOMPARE(bass.size(), size_t{24});
        for (size_t j = 0; j < bass.size(); ++j)
            QCOMPARE(bass[j], 1 + 80 * static_cast<long long>(j));
        QCOMPARE(noteTicks(second, kPercussionTrack), noteTicks(first, kPercussionTrack));
        QCOMPARE(noteTicks(exported, kPercussionTrack), noteTicks(first, kPercussionTrack));
        QCOMPARE(noteTicks(exported, kBassTrack), bass);
    }

    // The exported audio has each kick at its moved frame: 1500 frames later or earlier for
    // a quarter of a step at tempo 120, the same attack for every kick.
    void theAudioExportKeepsTheMovedFrames() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
        Program g;
        for (size_t k = 0; k < kSteps; ++k) {
            g.p.Inst(1)[k].setValue(0);
            g.p.Inst(2)[k].setValue(k % 4 == 0 ? 1 : 0);
        }
        for (size_t k = 0; k < kSteps; ++k) {
            g.f.app->bajo1().Check1[k].setValue(1);
            g.f.app->bajo2().Check1[k].setValue(1);
        }
        g.drums().Var[2].Desplazamiento[4] = 25;
        g.drums().Var[2].Desplazamiento[8] = -25;
        const QString wav = g.path("cancion.wav");
        QCOMPARE(exportAudio(captureSession(*g.f.app), g.job(), wav.toStdString(), nullptr).outcome,
                 ExportOutcome::Written);
        std::vector<long long> want;
        for (long long k = 0; k < 16; ++k) {
            if (k % 4 == 0) want.push_back(6000 * k + (k == 4 ? 1500 : k == 8 ? -1500 : 0));
        }
        const auto got = onsets(wav, want);
        QCOMPARE(got.size(), want.size());
        const long long attack = got[0] - want[0];
        QVERIFY2(attack >= 0 && attack < 256, qPrintable(QString::number(attack)));
        for (size_t j = 0; j < want.size(); ++j)
            QVERIFY2(
                got[j] - want[j] == attack,
                qPrintable(
                    QString("kick %1 at %2, not %3").arg(j).arg(got[j]).arg(want[j] + attack)));
    }

    // A pattern waiting for the bar comes in after the last step of a shorter pattern, at
    // its own step 0.
    void aShortPatternsBarEndsAfterItsLastStep() {
        Program g;
        g.drums().Pasos = 5;
        g.f.comun().drums.bank[2].celda[3][0] = 1;
        g.p.cambio.CambiarFinal.setValue(1);
        g.p.Inicio.click();
        QVERIFY(g.f.out->nextTick());  // step 1
        g.p.Command1[1].click();
        for (int k = 2; k < 5; ++k)
            QVERIFY(g.f.out->nextTick());
        QCOMPARE(g.f.comun().drums.pattern, int16_t(1));
        const size_t before = g.f.out->notes().size();
        QVERIFY(g.f.out->nextTick());  // step 0, pattern 2's
        QCOMPARE(g.f.comun().drums.pattern, int16_t(2));
        int snares = 0;
        for (size_t i = before; i < g.f.out->notes().size(); ++i)
            snares +=
                g.f.out->notes()[i].message.data1 == 38 && g.f.out->notes()[i].message.data2 > 0;
        QCOMPARE(snares, 1);
        QCOMPARE(g.f.comun().drums.step, int16_t(1));
        g.p.Fin.click();
    }

    // A pattern waiting for the bar comes in where the pattern playing ends its pass, even
    // when that falls within a clock step (a triplet line's second step), and its step 0
    // sounds there, moved earlier if it is nudged so, with nothing more of the old pattern.
    void aWaitingPatternBeginsAtTheWrap_data() {
        QTest::addColumn<int>("pasos");
        QTest::addColumn<bool>("triplet");
        QTest::addColumn<int>("nudge");
        QTest::addColumn<int>("oldNudge");
        QTest::newRow("triplets, 16 steps: the wrap second in its clock step")
            << 16 << true << 0 << 0;
        QTest::newRow("triplets, 4 steps") << 4 << true << 0 << 0;
        QTest::newRow("triplets, 5 steps: the wrap alone in its clock step") << 5 << true << 0 << 0;
        QTest::newRow("triplets, 3 steps: the wrap first in its clock step") << 3 << true << 0 << 0;
        QTest::newRow("straight, step 0 nudged earlier") << 16 << false << -50 << 0;
        QTest::newRow("triplets, step 0 nudged earlier") << 16 << true << -25 << 0;
        QTest::newRow("straight, the old pattern's step 0 nudged earlier")
            << 16 << false << 0 << -50;
        QTest::newRow("triplets, the old pattern's step 0 nudged earlier") << 4 << true << 0 << -50;
    }
    void aWaitingPatternBeginsAtTheWrap() {
        QFETCH(int, pasos);
        QFETCH(bool, triplet);
        QFETCH(int, nudge);
        QFETCH(int, oldNudge);
        Program g;
        g.drums().Pasos = static_cast<uint8_t>(pasos);
        g.drums().Var[1].Desplazamiento[0] = static_cast<int8_t>(oldNudge);
        g.drums().Tresillo = triplet;
        PatronPerc& next = g.f.comun().drums.bank[2];
        next.Tresillo = triplet;
        next.celda[3][0] = 1;
        next.velocidad[3][0] = 100;
        next.Var[3].Desplazamiento[0] = static_cast<int8_t>(nudge);
        g.p.cambio.CambiarFinal.setValue(1);
        g.p.Inicio.click();
        QVERIFY(g.f.out->nextTick());
        g.p.Command1[1].click();
        for (int k = 0; k < 48; ++k)
            QVERIFY(g.f.out->nextTick());
        g.p.Fin.click();
        const std::vector<double> kicks = g.struck(kKick, 10);
        const std::vector<double> snares = g.struck(38, 10);
        QVERIFY(kicks.size() >= 2 && !snares.empty());
        const double span = triplet ? 2.0 / 3 : 1.0;
        const double sixteenth = (kicks[1] - kicks[0]) / span;
        const double want = kicks[0] + (pasos + nudge / 100.0) * span * sixteenth;
        QVERIFY2(
            std::abs(snares[0] - want) < sixteenth / 100,
            qPrintable(QString("snare %1 sixteenths late").arg((snares[0] - want) / sixteenth)));
        // Every step of the old pattern's pass sounded, and none after it.
        const auto before = std::count_if(kicks.begin(), kicks.end(),
                                          [&](double t) { return t < snares[0] - 1e-9; });
        QCOMPARE(static_cast<int>(before), pasos);
        QCOMPARE(kicks.size(), static_cast<size_t>(pasos));
        QCOMPARE(g.f.comun().drums.pattern, int16_t(2));
    }

    // The same on the bass line, whose step played ahead is one note.
    void aWaitingBassPatternBeginsAtTheWrap_data() {
        QTest::addColumn<int>("pasos");
        QTest::addColumn<bool>("triplet");
        QTest::addColumn<int>("nudge");
        QTest::newRow("triplets, 16 steps") << 16 << true << 0;
        QTest::newRow("straight, step 0 nudged earlier") << 16 << false << -50;
        QTest::newRow("triplets, 4 steps, step 0 nudged earlier") << 4 << true << -25;
    }
    void aWaitingBassPatternBeginsAtTheWrap() {
        QFETCH(int, pasos);
        QFETCH(bool, triplet);
        QFETCH(int, nudge);
        Program g;
        Patron_bajo1& now = g.bass();
        Patron_bajo1& next = g.f.comun().bass.bank[2];
        now.Pasos = static_cast<uint8_t>(pasos);
        now.Tresillo = next.Tresillo = triplet;
        for (size_t k = 0; k < kSteps; ++k) {
            now.Nota[k] = 0;
            now.Mudo[k] = 0;
            now.Ligado[k] = 0;
            next.Mudo[k] = k == 0 ? 0 : 1;
        }
        next.Nota[0] = 7;
        next.Ligado[0] = 0;
        next.Var.Desplazamiento[0] = static_cast<int8_t>(nudge);
        Bajo1& b = g.f.app->bajo1();
        b.cambio.CambiarFinal.setValue(1);
        b.Inicio.click();
        QVERIFY(g.f.out->nextTick());
        b.Command1[1].click();
        for (int k = 0; k < 48; ++k)
            QVERIFY(g.f.out->nextTick());
        b.Fin.click();
        std::vector<std::pair<double, int>> sounded;
        for (const auto& e : g.f.out->notes())
            if (e.message.data2 > 0) sounded.emplace_back(e.at, e.message.data1);
        QVERIFY(sounded.size() >= 2);
        const int old = sounded[0].second;
        const auto fresh = std::find_if(sounded.begin(), sounded.end(),
                                        [&](const auto& n) { return n.second == old + 7; });
        QVERIFY(fresh != sounded.end());
        const double span = triplet ? 2.0 / 3 : 1.0;
        const double sixteenth = (sounded[1].first - sounded[0].first) / span;
        const double want = sounded[0].first + (pasos + nudge / 100.0) * span * sixteenth;
        QVERIFY2(
            std::abs(fresh->first - want) < sixteenth / 100,
            qPrintable(
                QString("new note %1 sixteenths late").arg((fresh->first - want) / sixteenth)));
        QCOMPARE(std::count_if(sounded.begin(), sounded.end(),
                               [&](const auto& n) { return n.second == old; }),
                 std::ptrdiff_t(pasos));
        QCOMPARE(fresh - sounded.begin(), std::ptrdiff_t(pasos));
        QCOMPARE(g.f.comun().bass.pattern, int16_t(2));
    }

    // In the song, a step the next row's pattern moves ahead of its row sounds there, and
    // the row playing plays none of its own ahead into the next.
    void theNextRowsStepPlaysAhead_data() {
        QTest::addColumn<int>("nudge");
        QTest::addColumn<int>("oldNudge");
        QTest::newRow("the next row's step 0 earlier") << -50 << 0;
        QTest::newRow("the row's own step 0 earlier") << 0 << -50;
    }
    void theNextRowsStepPlaysAhead() {
        QFETCH(int, nudge);
        QFETCH(int, oldNudge);
        Program g;
        g.drums().Var[1].Desplazamiento[0] = static_cast<int8_t>(oldNudge);
        PatronPerc& next = g.f.comun().drums.bank[2];
        next.celda[3][0] = 1;
        next.velocidad[3][0] = 100;
        next.Var[3].Desplazamiento[0] = static_cast<int8_t>(nudge);
        g.m.List1[song::kDrums].addItem("2");
        g.m.Hasta.setText("1");
        g.m.Inicio_Click();
        g.f.out->runTicks(24);
        g.m.Fin_Click();
        const std::vector<double> kicks = g.struck(kKick, 10);
        const std::vector<double> snares = g.struck(38, 10);
        QVERIFY(kicks.size() >= 2 && !snares.empty());
        const double sixteenth = kicks[1] - kicks[0];
        const double want = kicks[0] + (16 + nudge / 100.0) * sixteenth;
        QVERIFY2(
            std::abs(snares[0] - want) < sixteenth / 100,
            qPrintable(QString("snare %1 sixteenths late").arg((snares[0] - want) / sixteenth)));
        QCOMPARE(std::count_if(kicks.begin(), kicks.end(),
                               [&](double t) { return t < snares[0] + sixteenth / 2; }),
                 std::ptrdiff_t(16));
    }

    // A line resting through a row (its list ended) plays the step the row after moves
    // ahead of its place.
    void aRestingLinesNextStepPlaysAhead() {
        Program g;
        g.drums().Var[1].Desplazamiento[0] = -50;
        g.m.List1[song::kBass].addItem("1");
        g.m.Hasta.setText("1");
        g.m.Inicio_Click();
        g.f.out->runTicks(40);
        g.m.Fin_Click();
        const std::vector<double> kicks = g.struck(kKick, 10);
        QVERIFY(kicks.size() > 16);
        const double sixteenth = kicks[1] - kicks[0];
        const double want = kicks[0] + 31.5 * sixteenth;
        QVERIFY2(
            std::abs(kicks[16] - want) < sixteenth / 100,
            qPrintable(QString("kick %1 sixteenths late").arg((kicks[16] - want) / sixteenth)));
    }

    // A session saved and opened again plays the same: its lengths, triplets, variations and
    // seed come back through the file.
    void aSessionKeepsThemThroughItsFile() {
        Program g;
        g.drums().Pasos = 12;
        g.bass().Tresillo = true;
        g.bass().Var.Repeticiones[4] = 3;
        g.drums().Var[1].Probabilidad[2] = 10;
        g.f.comun().semilla = 12345;
        const QString file = g.path("s.tamborel");
        QVERIFY(saveSession(*g.f.app, file.toStdString()));
        const SessionData saved = captureSession(*g.f.app);
        Program other;
        QVERIFY(openSession(*other.f.app, file.toStdString()));
        QCOMPARE(other.f.comun().semilla, uint32_t{12345});
        QVERIFY(other.f.comun().drums.bank == g.f.comun().drums.bank);
        QVERIFY(other.f.comun().bass.bank == g.f.comun().bass.bank);
        QVERIFY(captureSession(*other.f.app) == saved);
    }
};

QTEST_MAIN(TestVariationsOut)
#include "test_variations_out.moc"
