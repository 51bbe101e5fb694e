// Notes played on the MIDI input: drum notes into the percussion grid, step input on the
// bass and chord lines, each one edit, every note echoed to the output; program changes
// that pick patterns.
#include <QTest>

#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_entrada.h"

using namespace tamborel;

namespace {

// A program listening to a fake keyboard, its windows loaded.
struct Keys : Fixture {
    Keys() {
        app->mdi().Load();
        inputs.ports = {"teclado"};
        app->devices().Combo3.setListIndex(1);
    }
    Percusion& drums() { return app->percusion(); }
    Bajo1& bass() { return app->bajo1(); }
    Bajo2& chords() { return app->bajo2(); }
    // A note-on on a channel 1 to 16, arrived at `ms` on the output's virtual clock.
    void note(int channel, int key, int velocity = 100, double ms = 0) {
        play({static_cast<uint8_t>(0x8F + channel), static_cast<uint8_t>(key),
              static_cast<uint8_t>(velocity)},
             static_cast<int64_t>(ms * 1e6));
    }
};

constexpr double kStep = 125;  // ms, at the tempo of 120 a fresh program plays

}  // namespace

class TestMidiNotes : public QObject {
    Q_OBJECT
  private slots:
    // Stopped, a drum note sets its row's cell at the selected step with its velocity, as
    // one edit; anything else changes nothing.
    void drumsStopped_data() {
        QTest::addColumn<bool>("box");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("velocity");
        QTest::addColumn<int>("row");  // 0: nothing set
        QTest::newRow("Bombo1") << true << 10 << 35 << 90 << 1;
        QTest::newRow("Tarola1") << true << 10 << 38 << 1 << 3;
        QTest::newRow("Contras Abiertos") << true << 10 << 46 << 127 << 11;
        QTest::newRow("no drum note") << true << 10 << 37 << 90 << 0;
        QTest::newRow("another channel") << true << 1 << 36 << 90 << 0;
        QTest::newRow("box unset") << false << 10 << 36 << 90 << 0;
        QTest::newRow("velocity 0 ends a note") << true << 10 << 36 << 0 << 0;
    }
    void drumsStopped() {
        QFETCH(bool, box);
        QFETCH(int, channel);
        QFETCH(int, key);
        QFETCH(int, velocity);
        QFETCH(int, row);
        Keys k;
        Percusion& p = k.drums();
        p.midi.Grabar.setValue(box ? 1 : 0);
        p.midi.move(5);
        p.midi.move(-1);
        QCOMPARE(p.midi.Paso.text(), std::string("Paso 5"));
        const PatronPerc before = k.comun().drums.bank[1];
        k.note(channel, key, velocity);
        const PatronPerc& after = k.comun().drums.bank[1];
        if (row == 0) {
            QVERIFY(after == before);
            QVERIFY(!p.edits.history().canUndo());
            return;
        }
        QCOMPARE(p.Inst(row)[4].value(), int16_t(1));
        QCOMPARE(p.velocity(row, 4), velocity);
        PatronPerc expected = before;
        expected.celda[static_cast<size_t>(row)][4] = 1;
        expected.velocidad[static_cast<size_t>(row)][4] = static_cast<uint8_t>(velocity);
        QVERIFY(after == expected);
        // The selection stays: a second drum goes to the same step.
        QCOMPARE(p.midi.selected(), 4);
        QVERIFY(p.edits.undo());
        QVERIFY(k.comun().drums.bank[1] == before);
        QVERIFY(!p.edits.history().canUndo());
    }

    // Playing, a drum note goes to the step whose time lies nearest to its arrival, a little
    // early or late, whatever step was handed over last. A triplet pattern's steps lie two
    // thirds of a clock step apart, across the clock's steps.
    void drumsPlaying_data() {
        QTest::addColumn<int>("length");     // of the pattern
        QTest::addColumn<bool>("triplet");   // "Tresillo"
        QTest::addColumn<int>("handed");     // the clock's last step handed over
        QTest::addColumn<double>("offset");  // from step 5's time, in the line's steps
        QTest::addColumn<int>("step");
        QTest::newRow("on time") << 16 << false << 7 << 0.0 << 5;
        QTest::newRow("a little late") << 16 << false << 7 << 0.4 << 5;
        QTest::newRow("a little early") << 16 << false << 7 << -0.4 << 5;
        QTest::newRow("nearer the next") << 16 << false << 7 << 0.6 << 6;
        QTest::newRow("nearer the one before") << 16 << false << 7 << -0.6 << 4;
        QTest::newRow("before the bar") << 16 << false << 7 << -5.4 << 0;
        QTest::newRow("the bar's last") << 16 << false << 7 << -5.6 << 15;
        QTest::newRow("12 steps, the bar's last") << 12 << false << 7 << -5.6 << 11;
        QTest::newRow("12 steps, past the last") << 12 << false << 7 << 6.6 << 0;
        QTest::newRow("6 steps, on the second pass") << 6 << false << 7 << 3.0 << 2;
        QTest::newRow("triplets, on time") << 16 << true << 7 << 0.0 << 5;
        QTest::newRow("triplets, a little late") << 16 << true << 7 << 0.4 << 5;
        QTest::newRow("triplets, nearer the next") << 16 << true << 7 << 0.6 << 6;
        QTest::newRow("triplets, nearer the one before") << 16 << true << 7 << -0.6 << 4;
        QTest::newRow("triplets, a clock step between") << 16 << true << 6 << 0.4 << 5;
        QTest::newRow("triplets, later than the next clock step") << 16 << true << 6 << 6.6 << 12;
        QTest::newRow("triplets, 12 steps, the bar's last") << 12 << true << 7 << -5.6 << 11;
        QTest::newRow("triplets, 6 steps, on the second pass") << 6 << true << 6 << 3.0 << 2;
    }
    void drumsPlaying() {
        QFETCH(int, length);
        QFETCH(bool, triplet);
        QFETCH(int, handed);
        QFETCH(double, offset);
        QFETCH(int, step);
        Keys k;
        Percusion& p = k.drums();
        k.comun().drums.bank[1].Pasos = static_cast<uint8_t>(length);
        k.comun().drums.bank[1].Tresillo = triplet;
        const double span = triplet ? 2.0 / 3 : 1;
        p.midi.Grabar.setValue(1);
        p.midi.select(9);
        p.Inicio.click();
        k.output().advance(kStep * handed);
        k.note(10, 36, 70, kStep * span * (5 + offset));
        QCOMPARE(p.Inst(2)[static_cast<size_t>(step)].value(), int16_t(1));
        QCOMPARE(p.velocity(2, static_cast<int16_t>(step)), 70);
        int set = 0;
        for (size_t i = 0; i < 16; ++i)
            set += p.Inst(2)[i].value();
        QCOMPARE(set, 1);
        QCOMPARE(p.midi.selected(), 9);
        // It plays at that step from the next bar on.
        const size_t before = k.output().notes().size();
        k.output().advance(kStep * span * length);
        int hits = 0;
        const auto notes = k.output().notes();
        for (size_t i = before; i < notes.size(); ++i)
            if (notes[i].message.data1 == 36 && notes[i].message.data2 == 70) ++hits;
        QCOMPARE(hits, 1);
        // Playing without the box set records nothing.
        p.midi.Grabar.setValue(0);
        k.note(10, 38, 70, kStep * 23);
        for (size_t i = 0; i < 16; ++i)
            QCOMPARE(p.Inst(3)[i].value(), int16_t(0));
    }

    // Step input on the bass line: each note into the selected step, which moves on; its
    // pitch within the two octaves shown, else by its name alone; the step sounds.
    void bassSteps() {
        Keys k;
        Bajo1& b = k.bass();
        b.midi.Grabar.setValue(1);
        b.Check1[1].setValue(1);
        b.edits.clear();
        QCOMPARE(b.Combo1.text(), std::string("1"));
        const int keys[] = {12 + 7, 12 + 12 + 3, 62, 5};
        const int pitches[] = {7, 15, 2, 5};
        for (int key : keys)
            k.note(1, key);
        for (size_t i = 0; i < 4; ++i) {
            QCOMPARE(b.VScroll1[i].value(), int16_t(pitches[i]));
            QCOMPARE(b.Check1[i].value(), int16_t(0));
        }
        QCOMPARE(b.midi.selected(), 4);
        // A note on another channel is not the line's; one per undo step.
        k.note(2, 19);
        QCOMPARE(b.VScroll1[4].value(), int16_t(0));
        for (int i = 0; i < 4; ++i)
            QVERIFY(b.edits.undo());
        QVERIFY(!b.edits.history().canUndo());
        QCOMPARE(b.Check1[1].value(), int16_t(1));
        QCOMPARE(b.VScroll1[0].value(), int16_t(0));
        // Playing, the note goes to the step playing and the selection stays.
        b.Inicio.click();
        k.output().advance(kStep * 3);
        k.note(1, 12 + 9, 100, kStep * 3 + 10);
        QCOMPARE(b.VScroll1[3].value(), int16_t(9));
        QCOMPARE(b.midi.selected(), 4);
    }

    // On the chord line a note is a root, by its name; the selection wraps after step 16.
    void chordRoots() {
        Keys k;
        Bajo2& c = k.chords();
        c.midi.Grabar.setValue(1);
        c.midi.select(15);
        const int channel = std::stoi(c.Combo3.text());
        k.note(channel, 64);  // E
        k.note(channel, 36);  // C
        QCOMPARE(c.VScroll1[15].value(), int16_t(4));
        QCOMPARE(c.VScroll1[0].value(), int16_t(0));
        QCOMPARE(c.midi.selected(), 1);
        QCOMPARE(c.midi.Paso.text(), std::string("Paso 2"));
    }

    // A note goes to every line whose channel it is, with "Grabar desde MIDI" set on all
    // three: the bass and chord lines by their channel boxes, the drums on channel 10. A box
    // that names no channel 1 to 16 takes nothing, and says nothing.
    void linesTakeTheNotesOfTheirChannel_data() {
        QTest::addColumn<QString>("bassBox");
        QTest::addColumn<QString>("chordBox");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("takenBy");  // b bass, c chords, d drums
        QTest::newRow("both pitched lines on 1") << "1"
                                                 << "1" << 1 << "bc";
        QTest::newRow("the bass line's own channel") << "3"
                                                     << "1" << 3 << "b";
        QTest::newRow("the chord line's own channel") << "1"
                                                      << "16" << 16 << "c";
        QTest::newRow("no line's channel") << "1"
                                           << "2" << 5 << "";
        QTest::newRow("the drums' channel alone") << "1"
                                                  << "2" << 10 << "d";
        QTest::newRow("the bass line on the drums' channel") << "10"
                                                             << "2" << 10 << "bd";
        QTest::newRow("a box with no number") << "x"
                                              << "2" << 1 << "";
        QTest::newRow("a channel past 16") << "17"
                                           << "17" << 1 << "";
        QTest::newRow("a channel not whole") << "2.5"
                                             << "2" << 2 << "c";
    }
    void linesTakeTheNotesOfTheirChannel() {
        QFETCH(QString, bassBox);
        QFETCH(QString, chordBox);
        QFETCH(int, channel);
        QFETCH(QString, takenBy);
        Keys k;
        Bajo1& b = k.bass();
        Bajo2& c = k.chords();
        Percusion& p = k.drums();
        for (MidiRecord* m : {&b.midi, &c.midi, &p.midi})
            m->Grabar.setValue(1);
        b.Combo3.setText(bassBox.toStdString());
        c.Combo3.setText(chordBox.toStdString());
        b.edits.clear();
        c.edits.clear();
        p.edits.clear();
        k.note(channel, 38);  // D, and the drums' Tarola1
        QCOMPARE(b.VScroll1[0].value(), int16_t(takenBy.contains('b') ? 2 : 0));
        QCOMPARE(c.VScroll1[0].value(), int16_t(takenBy.contains('c') ? 2 : 0));
        QCOMPARE(p.Inst(3)[0].value(), int16_t(takenBy.contains('d') ? 1 : 0));
        QCOMPARE(b.edits.history().canUndo(), takenBy.contains('b'));
        QCOMPARE(c.edits.history().canUndo(), takenBy.contains('c'));
        QCOMPARE(p.edits.history().canUndo(), takenBy.contains('d'));
        QVERIFY(k.dialogs.shown.empty());
    }

    // What is played is heard: note-ons and note-offs go out at once, recorded or not; the
    // first opens the chosen device when none was ever opened.
    void notesAreEchoed() {
        Keys k;
        k.output();
        k.output().clearLog();
        k.note(10, 36, 100);
        k.play({0x89, 36, 0});
        k.note(3, 60, 80);
        k.play({0xB0, 7, 100});
        std::vector<MidiMessage> sent;
        for (const auto& e : k.output().log)
            if (e.action == action::kSendNow) sent.push_back(e.message);
        QCOMPARE(sent.size(), size_t{3});
        QCOMPARE(sent[0], (MidiMessage{0x99, 36, 100}));
        QCOMPARE(sent[1], (MidiMessage{0x89, 36, 0}));
        QCOMPARE(sent[2], (MidiMessage{0x92, 60, 80}));
        QVERIFY(!k.drums().edits.history().canUndo());
        QCOMPARE(k.output().count(action::kOpen), 1);
        QCOMPARE(k.output().log.front().action, action::kOpen);
        // After a start and its end the device is closed; notes still go to it.
        k.drums().Inicio.click();
        k.drums().Fin.click();
        QCOMPARE(k.output().openState(), int16_t(0));
        k.note(10, 38, 100);
        QCOMPARE(k.output().count(action::kOpen), 2);
        QCOMPARE(k.output().log.back().action, action::kSendNow);
    }

    // A program change 0 to 15 on the channel of patterns picks pattern 1 to 16 of the line
    // window active, as its button does; on another channel, past 15, with no channel
    // chosen or with the desk active, nothing.
    void patternsByProgramChange_data() {
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("chosen");  // 0: none
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("program");
        QTest::addColumn<int>("shown");  // the pattern the window then shows
        QTest::newRow("drums") << "Percusion" << 16 << 16 << 4 << 5;
        QTest::newRow("bass, the last") << "Bajo1" << 1 << 1 << 15 << 16;
        QTest::newRow("chords, the first") << "Bajo2" << 3 << 3 << 0 << 1;
        QTest::newRow("another channel") << "Bajo1" << 1 << 2 << 4 << 2;
        QTest::newRow("program 16") << "Bajo1" << 1 << 1 << 16 << 2;
        QTest::newRow("no channel chosen") << "Bajo1" << 0 << 1 << 4 << 2;
        QTest::newRow("the desk active") << "Mesa" << 1 << 1 << 4 << 2;
    }
    void patternsByProgramChange() {
        QFETCH(QString, active);
        QFETCH(int, chosen);
        QFETCH(int, channel);
        QFETCH(int, program);
        QFETCH(int, shown);
        Keys k;
        k.app->midiEntrada().CanalPatrones.setListIndex(chosen);
        k.drums().Command1_Click(1);
        k.bass().Command1_Click(1);
        k.chords().Command1_Click(1);
        WindowState& form = active == "Percusion" ? k.drums().form
                            : active == "Bajo1"   ? k.bass().form
                            : active == "Bajo2"   ? k.chords().form
                                                  : k.app->mesa().form;
        form.Activate();
        k.play({static_cast<uint8_t>(0xBF + channel), static_cast<uint8_t>(program)});
        const std::string expected = std::to_string(shown);
        const std::string& patron = active == "Percusion" ? k.drums().Patron.text()
                                    : active == "Bajo2"   ? k.chords().Patron.text()
                                                          : k.bass().Patron.text();
        QCOMPARE(patron, expected);
    }

    // With "Cambiar al final del compas" set, the pattern picked while the line plays comes
    // in at its next step 0.
    void aPatternByProgramChangeWaitsForTheBar() {
        Keys k;
        k.app->midiEntrada().CanalPatrones.setListIndex(10);
        Percusion& p = k.drums();
        p.form.Activate();
        p.cambio.CambiarFinal.setValue(1);
        p.Inicio.click();
        k.output().advance(kStep * 3);
        k.play({0xC9, 6});
        QCOMPARE(p.Patron.text(), std::string("1"));
        QCOMPARE(p.cambio.shown(p.Patron.text()), std::string("1 > 7"));
        k.output().advance(kStep * 13);
        QCOMPARE(p.Patron.text(), std::string("7"));
    }
};

QTEST_GUILESS_MAIN(TestMidiNotes)
#include "test_midi_notes.moc"
