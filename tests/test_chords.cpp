#include <QTest>

#include "fixture.h"
#include "model/errors.h"
#include "ui/lines/chords/bajo2.h"

using namespace tamborel;

// Qt Test carries data columns as QVariant, so these vector types must be known to the meta-type
// system before addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// A started program as far as the chord window goes: the window shown and pattern 1
// current, as the main window leaves it.
struct Chords : Fixture {
    // Bound in the constructor from app, which the Fixture base has already built by then because
    // bases are initialised before members.
    Bajo2& b;
    Chords() : b(app->bajo2()) {
        // The window is shown before the pattern number is set. bankAgrees() parses Patron as a
        // number, so it needs this text to be in place.
        b.Show();
        b.Patron.setText("1");
    }
    // Indexed by the pattern number itself, whereas Command1_Click() takes the button index, which
    // is one less: button 2 selects record(3).
    Patron_bajo2& record(int n) { return comun().chords.bank[static_cast<size_t>(n)]; }
    // (status, note, velocity, duration) of every note message since the log was cleared.
    struct Note {
        // Kept as plain ints so that values outside the MIDI range, such as note -2, compare as
        // they are.
        int status, note, velocity, duration;
        // The comparison covers all four fields, so a wrong duration fails a test just as a wrong
        // note does.
        bool operator==(const Note&) const = default;
    };
    // Keeps the order of sending, which the tests rely on to show that releases come before the
    // new chord.
    std::vector<Note> sent() {
        std::vector<Note> v;
        for (const auto& e : out->notes())
            v.push_back({e.message.status, e.message.data1, e.message.data2, int(e.time)});
        return v;
    }
    // The order is root, root + 4, root + 3, root + 7, root - 2. Root 12 therefore gives 12, 16,
    // 15, 19, 10, and the next sounding step releases them in this same order.
    std::vector<int> remembered() {
        auto& c = comun();
        return {c.chords.last[0], c.chords.last[1], c.chords.last[2], c.chords.last[3],
                c.chords.last[4]};
    }
    // Needs at least five values, in the order remembered() returns them. The last one is the note
    // a muted step releases.
    void remember(std::vector<int> v) {
        auto& c = comun();
        c.chords.last[0] = int16_t(v[0]);
        c.chords.last[1] = int16_t(v[1]);
        c.chords.last[2] = int16_t(v[2]);
        c.chords.last[3] = int16_t(v[3]);
        c.chords.last[4] = int16_t(v[4]);
    }
    // Read from the scroll bars and not from the record, so that a test can check the two against
    // each other with bankAgrees().
    std::vector<int> roots() {
        std::vector<int> v;
        for (auto& s : b.VScroll1)
            v.push_back(s.value());
        return v;
    }
    std::vector<int> mutes() {
        std::vector<int> v;
        for (auto& c : b.Check1)
            v.push_back(c.value());
        return v;
    }
    std::vector<int> accents() {
        std::vector<int> v;
        for (auto& c : b.Check2)
            v.push_back(c.value());
        return v;
    }
    // Returns the text as shown, since a box can hold text such as "300" that was never stored.
    std::vector<std::string> types() {
        std::vector<std::string> v;
        for (auto& t : b.Acord)
            v.push_back(t.text());
        return v;
    }
    // The record of the current pattern holds what the controls show.
    bool bankAgrees() {
        // The text of Patron must be a number here, as std::stoi throws otherwise.
        const Patron_bajo2& r = record(std::stoi(b.Patron.text()));
        for (int i = 0; i < kSteps; ++i) {
            if (r.Nota[i] != b.VScroll1[i].value() || r.Mudo[i] != b.Check1[i].value() ||
                r.Acento[i] != b.Check2[i].value())
                return false;
            // Compared as text, so a box showing "2.5" over a stored 2 counts as a disagreement.
            if (num::format(int(r.Acorde[i])) != b.Acord[i].text()) return false;
        }
        return true;
    }
    // Starts the line and forgets the start's own messages.
    void start() {
        // output() comes before the click so that the start finds the output ready. The click
        // itself plays step 0, so the counter is already at 1 when the log is cleared.
        output();
        b.Inicio.click();
        out->clearLog();
    }
};

// Found by Qt Test through argument-dependent lookup when a QCOMPARE of two message lists fails.
// It prints each message as status/note/velocity/duration.
char* toString(const std::vector<Chords::Note>& v) {
    QByteArray t;
    for (const auto& n : v)
        t += QByteArray::number(n.status) + "/" + QByteArray::number(n.note) + "/" +
             QByteArray::number(n.velocity) + "/" + QByteArray::number(n.duration) + " ";
    // Qt Test frees the returned string with delete[], so it has to be a copy from qstrdup and not
    // a pointer into the local byte array.
    return qstrdup(t.constData());
}

// A release is a note-on with velocity 0. Channels count from 1, so channel 2 gives status 143 + 2
// = 145, which is 0x91. The 125 is the step length at the initial tempo.
const Chords::Note release(int note, int channel = 2) {
    return {143 + channel, note, 0, 125};
}
// Velocity 80 is that of a plain step; an accented step is expected with 127.
const Chords::Note sound(int note, int velocity = 80, int channel = 2) {
    return {143 + channel, note, velocity, 125};
}

}  // namespace

class TestChords : public QObject {
    Q_OBJECT
  private slots:
    void loadsWithItsInitialValues() {
        Chords f;
        Bajo2& b = f.b;
        QCOMPARE(b.form.caption(), std::string("Linea de Acordes"));
        QCOMPARE(b.Combo1.text(), std::string("1"));
        QCOMPARE(b.Combo1.count(), 11);
        QCOMPARE(b.Combo3.text(), std::string("2"));
        QCOMPARE(b.Combo3.count(), 16);
        QCOMPARE(b.Combo2.text(), std::string("0"));
        // "C1" is the text a root box has before its scroll bar first changes; after a change back
        // to 0 it reads "C".
        QCOMPARE(b.Text1[7].text(), std::string("C1"));
        QCOMPARE(b.Acord[7].text(), std::string("0"));
        QCOMPARE(b.Shape1[0].fillColor(), ShapeControl::kRed);
        QCOMPARE(b.Shape1[1].fillColor(), ShapeControl::kBlack);
        QVERIFY(b.Inicio.enabled());
        QVERIFY(!b.Fin.enabled());
        QVERIFY(b.tempo.Text2.visible());
        // Text2 is 3000 divided by the tempo, so 25 corresponds to a tempo of 120 and to notes of
        // 125 ms, five times this value.
        QCOMPARE(b.tempo.Text2.text(), std::string("25"));
        QCOMPARE(b.Label9.text(), Bajo2::kAyuda);
        // The octave picked while loading stored nothing.
        QCOMPARE(f.record(1), Patron_bajo2{});
        QCOMPARE(b.Command12.caption(), std::string("Funky2"));
    }

    void noteNames_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("name");
        const char* names[] = {"C", "C#", "D", "Eb#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
        for (int v = 0; v < 12; ++v)
            QTest::newRow(names[v]) << v << QString(names[v]);
    }
    void noteNames() {
        QFETCH(int, root);
        QFETCH(QString, name);
        Chords f;
        // Going through 11 first makes the row for root 0 a real change of value, so the name is
        // written there too instead of the initial "C1" staying in the box.
        f.b.VScroll1[5].setValue(11);
        f.b.VScroll1[5].setValue(int16_t(root));
        QCOMPARE(QString::fromStdString(f.b.Text1[5].text()), name);
        QCOMPARE(int(f.record(1).Nota[5]), root);
        QCOMPARE(f.b.Text1[4].text(), std::string("C1"));  // untouched scroll bars keep it
    }

    // Each row types or pastes texts into the chord-type box of step 2, one after another;
    // after each text the record holds the value listed. Then the box may lose the focus,
    // and a switch to pattern 2 and back shows what the record holds.
    void chordTypeBox_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<std::vector<int>>("stored");
        QTest::addColumn<bool>("loseFocus");
        QTest::addColumn<QString>("shown");        // the box's text at the end
        QTest::addColumn<int>("kept");             // the record at the end
        QTest::addColumn<QString>("afterSwitch");  // the box's text after the switch
        QTest::newRow("4 then 45") << QStringList{"", "4", "45"} << std::vector<int>{0, 4, 45}
                                   << false << "45" << 45 << "45";
        // Emptying the box leaves the 4 in the record. Only the loss of focus turns the empty text
        // into "0" and stores that 0.
        QTest::newRow("delete, then focus loss")
            << QStringList{"4", "45", "4", ""} << std::vector<int>{4, 45, 4, 4} << true << "0" << 0
            << "0";
        QTest::newRow("empty until the focus goes")
            << QStringList{"45", ""} << std::vector<int>{45, 45} << false << "" << 45 << "45";
        QTest::newRow("300 pasted")
            << QStringList{"12", "300"} << std::vector<int>{12, 12} << false << "300" << 12 << "12";
        QTest::newRow("300 typed key by key")
            << QStringList{"", "3", "30", "300"} << std::vector<int>{0, 3, 30, 30} << false << "300"
            << 30 << "30";
        // Losing the focus replaces an empty text only: "x" stays in the box, and the 5 stored
        // before it comes back with the pattern switch.
        QTest::newRow("x pasted") << QStringList{"5", "x"} << std::vector<int>{5, 5} << true << "x"
                                  << 5 << "5";
        // Neither the lone "-" on the way nor the finished "-3" is stored, so the 5 survives every
        // key.
        QTest::newRow("-3 into an emptied box")
            << QStringList{"5", "", "-", "-3"} << std::vector<int>{5, 5, 5, 5} << false << "-3" << 5
            << "5";
        QTest::newRow("7 is stored as typed")
            << QStringList{"7"} << std::vector<int>{7} << false << "7" << 7 << "7";
        QTest::newRow("255 and 256") << QStringList{"255", "256"} << std::vector<int>{255, 255}
                                     << false << "256" << 255 << "255";
        // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, 0.5 gives 0 and 254.5 gives
        // 254. The box keeps the typed text until the pattern is loaded again.
        QTest::newRow("halves to even")
            << QStringList{"2.5", "3.5", "0.5", "254.5"} << std::vector<int>{2, 4, 0, 254} << false
            << "254.5" << 254 << "254";
        // The range is checked after rounding: 255.5 becomes 256 and is refused, so the 9 stays.
        QTest::newRow("rounding over 255 stores nothing")
            << QStringList{"9", "255.5"} << std::vector<int>{9, 9} << false << "255.5" << 9 << "9";
        // The same order seen from below: -0.4 becomes 0 and is accepted, although the text itself
        // is negative.
        QTest::newRow("a small negative rounds to 0")
            << QStringList{"9", "-0.4"} << std::vector<int>{9, 0} << false << "-0.4" << 0 << "0";
        QTest::newRow("blanks around a number")
            << QStringList{" 3 "} << std::vector<int>{3} << false << " 3 " << 3 << "3";
    }
    void chordTypeBox() {
        QFETCH(QStringList, texts);
        QFETCH(std::vector<int>, stored);
        QFETCH(bool, loseFocus);
        QFETCH(QString, shown);
        QFETCH(int, kept);
        QFETCH(QString, afterSwitch);
        Chords f;
        f.output();
        f.out->clearLog();
        TextControl& box = f.b.Acord[2];
        for (int k = 0; k < texts.size(); ++k) {
            box.setText(texts[k].toStdString());
            // Checked after each text and not just at the end, because a value stored by mistake
            // halfway could be overwritten by the next one.
            QCOMPARE(int(f.record(1).Acorde[2]), stored[size_t(k)]);
        }
        if (loseFocus) box.LostFocus();
        QCOMPARE(QString::fromStdString(box.text()), shown);
        QCOMPARE(int(f.record(1).Acorde[2]), kept);
        QVERIFY(f.dialogs.shown.empty());
        // Button index 1 is pattern 2, whose record is still at its defaults. The box must show
        // that 0, and the text left from pattern 1 must not reach record 2.
        f.b.Command1_Click(1);
        QCOMPARE(box.text(), std::string("0"));
        QCOMPARE(int(f.record(2).Acorde[2]), 0);
        f.b.Command1_Click(0);
        QCOMPARE(QString::fromStdString(box.text()), afterSwitch);
        QCOMPARE(int(f.record(1).Acorde[2]), kept);
        // Editing chord types and switching patterns send no MIDI at all.
        QCOMPARE(f.out->messages().size(), size_t(0));
    }

    void patternSwitchKeepsEachPatternAndTheLineSettings() {
        Chords f;
        Bajo2& b = f.b;
        f.output();
        // Octave and channel are set before the switches to show that they belong to the line and
        // not to a pattern. Index 3 reads "3" in the octave list, while index 5 reads "6" in the
        // channel list.
        b.Combo1.setListIndex(3);
        b.Combo3.setListIndex(5);
        b.Command1_Click(2);
        QCOMPARE(b.Patron.text(), std::string("3"));
        b.VScroll1[1].setValue(7);
        b.Check1[4].setValue(1);
        b.Check2[15].setValue(1);
        b.Acord[0].setText("3");
        // A copy, so that it still holds the edited state if the switches below alter the record.
        Patron_bajo2 three = f.record(3);
        f.out->clearLog();
        b.Command1_Click(4);
        QCOMPARE(b.Patron.text(), std::string("5"));
        // Loading pattern 5 has to reset every control that pattern 3 had changed: root 1, mute 4,
        // accent 15 and chord type 0.
        QCOMPARE(f.roots(), std::vector<int>(16, 0));
        QCOMPARE(f.mutes(), std::vector<int>(16, 0));
        QCOMPARE(f.accents(), std::vector<int>(16, 0));
        QCOMPARE(f.types(), std::vector<std::string>(16, "0"));
        QCOMPARE(f.record(5).Nota, Patron_bajo2{}.Nota);
        b.Command1_Click(2);
        QCOMPARE(f.record(3), three);
        QCOMPARE(b.VScroll1[1].value(), int16_t(7));
        QCOMPARE(b.Check1[4].value(), int16_t(1));
        QCOMPARE(b.Check2[15].value(), int16_t(1));
        QCOMPARE(b.Acord[0].text(), std::string("3"));
        // Checked again after leaving pattern 5, since loading pattern 3 moves the controls and
        // none of those changes may land in the record being left.
        QCOMPARE(f.record(5).Acorde, Patron_bajo2{}.Acorde);
        QCOMPARE(f.record(5).Mudo, Patron_bajo2{}.Mudo);
        QCOMPARE(b.Combo1.text(), std::string("3"));
        QCOMPARE(b.Combo3.text(), std::string("6"));
        QVERIFY(f.out->messages().empty());
        // A pattern number that names no button changes nothing.
        QVERIFY_THROWS_EXCEPTION(ProgramError, b.Command1_Click(16));
        QVERIFY_THROWS_EXCEPTION(ProgramError, b.Command1_Click(-1));
        QCOMPARE(b.Patron.text(), std::string("3"));
    }

    void programPickedIsSentAtOnce() {
        Chords f;
        Bajo2& b = f.b;
        // Gives the list entries to pick from, so that index 4 exists and stands for program 4.
        for (int i = 0; i < 128; ++i)
            b.Combo2.addItem(std::to_string(i) + " Programa");
        f.output();
        b.Combo3.setListIndex(2);  // "3"
        // Cleared after the channel is chosen, so the single message expected below can only come
        // from picking the program.
        f.out->clearLog();
        b.Combo2.setListIndex(4);
        auto m = f.out->messages();
        QCOMPARE(m.size(), size_t(1));
        QCOMPARE(m[0].action, action::kSendNow);
        // 0xC2 is a program change on the third channel, 0xC0 + 3 - 1. Its second data byte is
        // unused and stays 0.
        QCOMPARE(m[0].message, (MidiMessage{0xC2, 4, 0}));
        QCOMPARE(int(f.record(1).Programa), 4);
    }

    // Types 2 to 5 add notes to the root: a third of 4 or 3 semitones, the fifth at 7, and for
    // types 4 and 5 a note 2 below the root, sent first. For root 12, type 5 gives 10, 12, 15, 19.
    void voicing_data() {
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("type");
        QTest::addColumn<std::vector<int>>("notes");
        QTest::newRow("0 root alone") << 12 << 0 << std::vector<int>{12};
        QTest::newRow("1 fifth") << 12 << 1 << std::vector<int>{12, 19};
        QTest::newRow("2 major") << 12 << 2 << std::vector<int>{12, 16, 19};
        QTest::newRow("3 minor") << 12 << 3 << std::vector<int>{12, 15, 19};
        QTest::newRow("4 seventh below first") << 12 << 4 << std::vector<int>{10, 12, 16, 19};
        QTest::newRow("5 minor, seventh below first")
            << 12 << 5 << std::vector<int>{10, 12, 15, 19};
        QTest::newRow("6 nothing") << 12 << 6 << std::vector<int>{};
        QTest::newRow("7 nothing") << 12 << 7 << std::vector<int>{};
        QTest::newRow("8 nothing") << 12 << 8 << std::vector<int>{};
        QTest::newRow("9 nothing") << 12 << 9 << std::vector<int>{};
        QTest::newRow("255 nothing") << 12 << 255 << std::vector<int>{};
        // Out of the device's range the numbers are handed over all the same.
        QTest::newRow("4 on note 0") << 0 << 4 << std::vector<int>{-2, 0, 4, 7};
        // The fifth comes out as 131 + 7 = 138, beyond the MIDI limit of 127, and is neither
        // clipped nor dropped.
        QTest::newRow("1 on note 131") << 131 << 1 << std::vector<int>{131, 138};
    }
    void voicing() {
        QFETCH(int, note);
        QFETCH(int, type);
        QFETCH(std::vector<int>, notes);
        Chords f;
        f.output();
        // A step lasts 15000 / tempo milliseconds, so 60 gives the 250 expected in every message.
        f.b.tempo.HScroll2.setValue(60);  // 250 ms
        // Calls the chord method directly, so no releases precede the notes. Channel 5 gives
        // status 0x94, and velocity 127 is passed on unchanged.
        f.b.Toca_local_acorde(int16_t(note), uint8_t(type), 127, 5);
        std::vector<Chords::Note> expected;
        for (int n : notes)
            expected.push_back({0x94, n, 127, 250});
        QCOMPARE(f.sent(), expected);
    }

    void soundingStepReleasesThenSounds() {
        Chords f;
        Bajo2& b = f.b;
        b.Acord[0].setText("2");
        // Values unlike those of the new chord, so the five releases can be told apart from the
        // notes that follow.
        f.remember({40, 44, 43, 47, 38});
        f.output();
        f.out->clearLog();
        b.Inicio.click();
        QCOMPARE(f.sent(),
                 (std::vector<Chords::Note>{release(40), release(44), release(43), release(47),
                                            release(38), sound(12), sound(16), sound(19)}));
        // 15 and 10 are remembered although the major chord sounded neither. The list depends on
        // the root alone and covers the notes of types 0 to 5.
        QCOMPARE(f.remembered(), (std::vector<int>{12, 16, 15, 19, 10}));
        // The counter names the next step to play. The click has already played step 0, so it
        // stands at 1.
        QCOMPARE(f.comun().chords.step, int16_t(1));
        QCOMPARE(f.comun().Modo, PlayMode::Chords);
        QVERIFY(!b.Inicio.enabled());
        QVERIFY(b.Fin.enabled());

        // The next tick ends that chord; an accented minor on E in octave 2 follows, and the
        // remembered notes are those of the root whatever the chord type.
        b.VScroll1[1].setValue(4);
        // Type 0 sounds the root alone, so a single note follows the five releases: 4 + 12 * 2 =
        // 28, with velocity 127 from the accent.
        b.Acord[1].setText("0");
        b.Check2[1].setValue(1);
        b.Combo1.setListIndex(2);
        // These edits are made while the line runs. The next tick reads the controls afresh, so no
        // restart is needed.
        f.out->clearLog();
        f.out->advance(125);
        QCOMPARE(f.sent(), (std::vector<Chords::Note>{release(12), release(16), release(15),
                                                      release(19), release(10), sound(28, 127)}));
        QCOMPARE(f.remembered(), (std::vector<int>{28, 32, 31, 35, 26}));
        QCOMPARE(b.Shape1[1].fillColor(), ShapeControl::kRed);
        QCOMPARE(b.Shape1[0].fillColor(), ShapeControl::kBlack);
    }

    void inicioNamesABadOctaveBox() {
        Chords f;
        f.output();
        // An empty octave cannot be turned into a number. The start reports the box and the window
        // by their captions and gives up before a tick is scheduled.
        f.b.Combo1.setText("");
        f.b.Inicio.click();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        const std::string& m = f.dialogs.shown[0].text;
        QVERIFY2(m.find("\"Octava:\" de la ventana \"Linea de Acordes\"") != std::string::npos,
                 m.c_str());
        QVERIFY(f.b.Inicio.enabled());
        QVERIFY(!f.out->nextTick());
    }

    // With "Cambiar al final del compas" set, pattern 2 pressed at step 3 comes in at the
    // next step 0 and the label shows it waiting until then; unset, at once.
    void patternChangeOnTheBar_data() {
        QTest::addColumn<bool>("boxSet");
        QTest::newRow("set") << true;
        QTest::newRow("unset") << false;
    }
    void patternChangeOnTheBar() {
        QFETCH(bool, boxSet);
        Chords f;
        f.output();
        f.b.cambio.CambiarFinal.setValue(boxSet ? 1 : 0);
        f.b.Inicio.click();
        f.out->advance(125 * 2);  // steps 0 to 2
        f.b.Command1[1].click();
        for (int step = 3; step < 16; ++step) {
            QCOMPARE(f.comun().chords.pattern, int16_t(boxSet ? 1 : 2));
            QCOMPARE(f.b.cambio.shown(f.b.Patron.text()), std::string(boxSet ? "1 > 2" : "2"));
            f.out->advance(125);  // step `step`
        }
        f.out->advance(125);  // step 0, pattern 2's
        QCOMPARE(f.comun().chords.step, int16_t(1));
        QCOMPARE(f.comun().chords.pattern, int16_t(2));
        QCOMPARE(f.b.cambio.shown(f.b.Patron.text()), std::string("2"));
        f.b.Fin.click();
    }

    // The remembered notes start at 0, so the first sounding step sends five releases for note 0
    // before C in octave 1, which is 12.
    void firstSoundingStepAfterStartUpReleasesNoteZero() {
        Chords f;
        f.output();
        f.out->clearLog();
        f.b.Inicio.click();
        QCOMPARE(f.sent(), (std::vector<Chords::Note>{release(0), release(0), release(0),
                                                      release(0), release(0), sound(12)}));
    }

    // A channel changed while the line plays: the chord the line started ends on the channel
    // it was started on, also after a muted step in between, and the next one starts on the
    // new channel. A box left unreadable still ends it.
    void channelChangedWhilePlaying_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("muted");                  // whether step 2 is muted
        QTest::addColumn<std::vector<int>>("sounding");  // channel, key, ... after step 3
        QTest::newRow("2 to 5") << "5" << 0 << std::vector<int>{5, 12, 5, 16, 5, 19};
        QTest::newRow("2 to 9, then a muted step")
            << "9" << 1 << std::vector<int>{9, 12, 9, 16, 9, 19};
        QTest::newRow("box emptied") << "" << 0 << std::vector<int>{};
    }
    void channelChangedWhilePlaying() {
        QFETCH(QString, channel);
        QFETCH(int, muted);
        QFETCH(std::vector<int>, sounding);
        Chords f;
        f.output();
        for (auto& type : f.b.Acord)
            type.setText("2");
        f.b.Check1[2].setValue(int16_t(muted));
        f.b.Inicio.click();
        f.out->advance(125);  // step 1 sounds C major on channel 2
        QCOMPARE(f.out->sounding(), (std::set<std::pair<int, int>>{{2, 12}, {2, 16}, {2, 19}}));
        f.b.Combo3.setText(channel.toStdString());
        f.out->advance(250);
        std::vector<int> now;
        for (const auto& [ch, key] : f.out->sounding())
            now.insert(now.end(), {ch, key});
        QCOMPARE(now, sounding);
    }

    // A muted step sends release 5 alone; a muted step 0 reached by wrapping sends nothing.
    // Neither changes the remembered notes.
    void mutedSteps_data() {
        // The last two rows both play step 0 and differ only in the counter: from 0 the release
        // goes out, from 16 the wrap skips it.
        QTest::addColumn<int>("counter");  // chords.step before the step
        QTest::addColumn<int>("step");     // the step that is muted and played
        QTest::addColumn<int>("messages");
        QTest::newRow("step 5") << 5 << 5 << 1;
        QTest::newRow("step 15") << 15 << 15 << 1;
        QTest::newRow("step 0 from the counter at 0") << 0 << 0 << 1;
        QTest::newRow("step 0 at the wrap") << 16 << 0 << 0;
    }
    void mutedSteps() {
        QFETCH(int, counter);
        QFETCH(int, step);
        QFETCH(int, messages);
        Chords f;
        f.output();
        f.b.Check1[size_t(step)].setValue(1);
        f.remember({50, 54, 53, 57, 48});
        f.comun().chords.step = int16_t(counter);
        f.out->clearLog();
        // Plays one step without Inicio, so the preset counter and remembered notes are used just
        // as they are.
        f.b.Toca_local_bajo2();
        std::vector<Chords::Note> expected;
        // 48 is the last remembered note, the one 2 below root 50.
        if (messages) expected.push_back(release(48));
        QCOMPARE(f.sent(), expected);
        QCOMPARE(f.remembered(), (std::vector<int>{50, 54, 53, 57, 48}));
        // Holds for the wrap as well: a counter of 16 plays step 0 and ends at 1.
        QCOMPARE(f.comun().chords.step, int16_t(step + 1));
        QCOMPARE(f.b.Shape1[size_t(step)].fillColor(), ShapeControl::kRed);
    }

    void wrapDarkensLampFifteenAndPlaysStepZero() {
        Chords f;
        f.output();
        // Lamp 0 is red from loading. Darkening it first means that finding it red later proves
        // the step lit it.
        f.b.Shape1[0].setFillColor(ShapeControl::kBlack);
        f.b.Shape1[15].setFillColor(ShapeControl::kRed);
        f.b.Shape1[7].setFillColor(ShapeControl::kRed);  // left red elsewhere: stays
        f.comun().chords.step = 16;
        f.out->clearLog();
        f.b.Toca_local_bajo2();
        QCOMPARE(f.b.Shape1[15].fillColor(), ShapeControl::kBlack);
        QCOMPARE(f.b.Shape1[0].fillColor(), ShapeControl::kRed);
        QCOMPARE(f.b.Shape1[7].fillColor(), ShapeControl::kRed);
        QCOMPARE(f.comun().chords.step, int16_t(1));
        // Five releases and the root alone, since every chord type is still 0.
        QCOMPARE(f.sent().size(), size_t(6));
        // A whole bar: the counter runs 1..16 and lamps follow one by one.
        for (int s = 1; s <= 15; ++s) {
            f.b.Toca_local_bajo2();
            QCOMPARE(f.b.Shape1[size_t(s)].fillColor(), ShapeControl::kRed);
            QCOMPARE(f.b.Shape1[size_t(s - 1)].fillColor(), ShapeControl::kBlack);
        }
        // The counter rests at 16 after the last step; it goes back to 0 only when the next step
        // is played.
        QCOMPARE(f.comun().chords.step, int16_t(16));
    }

    // A chord-type text that is no number from 0 to 255 makes the line repeat that step,
    // five releases at every tick, until the text is valid.
    void stuckStep_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("x") << "x";
        QTest::newRow("empty") << "";
        QTest::newRow("-3") << "-3";
        QTest::newRow("300") << "300";
    }
    void stuckStep() {
        QFETCH(QString, text);
        Chords f;
        Bajo2& b = f.b;
        // Step 1 gets the bad text, so step 0 can still sound and leave notes to release.
        b.Acord[1].setText(text.toStdString());
        f.start();  // step 0: C alone
        for (int tick = 0; tick < 3; ++tick) {
            f.out->clearLog();
            f.out->advance(125);
            // The releases are sent before the chord type is read, so every retry sends them again
            // for the last chord that sounded.
            QCOMPARE(f.sent(), (std::vector<Chords::Note>{release(12), release(16), release(15),
                                                          release(19), release(10)}));
            QCOMPARE(f.comun().chords.step, int16_t(1));
            QCOMPARE(f.remembered(), (std::vector<int>{12, 16, 15, 19, 10}));
            QCOMPARE(b.Shape1[1].fillColor(), ShapeControl::kRed);
        }
        // The repeated failure stays silent; the line keeps ticking without a message box.
        QVERIFY(f.dialogs.shown.empty());
        b.Acord[1].setText("2");
        f.out->clearLog();
        f.out->advance(125);
        // Five releases plus the three notes of a major chord. The sounding notes begin at index
        // 5, so index 7 is the fifth, 12 + 7 = 19.
        QCOMPARE(f.sent().size(), size_t(8));
        QCOMPARE(f.sent()[5], sound(12));
        QCOMPARE(f.sent()[7], sound(19));
        QCOMPARE(f.comun().chords.step, int16_t(2));
    }

    void typeAboveFiveSoundsNothingAndAdvances() {
        Chords f;
        f.b.Acord[0].setText("9");
        f.b.VScroll1[0].setValue(2);
        f.output();
        f.out->clearLog();
        f.b.Toca_local_bajo2();
        // A type above 5 is still a valid number, so the step counts as sounding: it sends its
        // releases, updates the remembered notes and moves on.
        QCOMPARE(f.sent(), (std::vector<Chords::Note>{release(0), release(0), release(0),
                                                      release(0), release(0)}));
        // Root 2 in octave 1 is 14, and the other four values follow from it although no note was
        // sent.
        QCOMPARE(f.remembered(), (std::vector<int>{14, 18, 17, 21, 12}));
        QCOMPARE(f.comun().chords.step, int16_t(1));
    }

    // The releases of a chord go out on the channel it started on; the next chord starts on
    // the new one.
    void channelChangeEndsTheChordWhereItStarted() {
        Chords f;
        Bajo2& b = f.b;
        b.Acord[0].setText("2");
        f.start();
        b.Combo3.setListIndex(4);  // "5"
        f.out->advance(125);
        QCOMPARE(f.sent(),
                 (std::vector<Chords::Note>{release(12, 2), release(16, 2), release(15, 2),
                                            release(19, 2), release(10, 2), sound(12, 80, 5)}));
    }

    void tempoChangesTheNextNotesReleasesIncluded() {
        Chords f;
        Bajo2& b = f.b;
        f.start();
        b.tempo.HScroll2.setValue(16);
        QCOMPARE(b.tempo.Text3.text(), std::string("16"));
        // 3000 / 16 = 187.5, and the matching step length of 937.5 ms is sent as 938.
        QCOMPARE(b.tempo.Text2.text(), std::string("187.5"));
        // The tick already pending keeps its old distance of 125 ms; just the durations inside its
        // messages follow the new tempo.
        f.out->advance(125);
        for (const auto& n : f.sent())
            QCOMPARE(n.duration, 938);
        // Without this count the loop above would also pass on an empty list.
        QCOMPARE(f.sent().size(), size_t(6));
    }

    void text2FollowsText3() {
        Chords f;
        auto& t = f.b.tempo;
        // Text2 is derived from Text3, so whatever is typed into it, even nothing, is replaced by
        // 3000 / tempo at once. A tempo of 7 shows the quotient with 15 significant digits.
        t.Text2.setText("99");
        QCOMPARE(t.Text2.text(), std::string("25"));
        t.Text3.setText("7");
        QCOMPARE(t.Text2.text(), std::string("428.571428571429"));
        t.Text2.setText("");
        QCOMPARE(t.Text2.text(), std::string("428.571428571429"));
    }

    void stopAndRestartGoesOnWithTheNextStep() {
        Chords f;
        Bajo2& b = f.b;
        f.start();
        // Six ticks after step 0, so step 6 was played last and the counter points at 7.
        f.out->advance(125 * 6);  // steps 1..6
        QCOMPARE(f.comun().chords.step, int16_t(7));
        b.Fin.click();
        QVERIFY(b.Inicio.enabled());
        QVERIFY(!b.Fin.enabled());
        QCOMPARE(f.comun().Modo, PlayMode::Chords);
        QCOMPARE(b.Shape1[6].fillColor(), ShapeControl::kRed);
        f.out->clearLog();
        // Far longer than one step, so a tick left pending by Fin would show up here.
        f.out->advance(1000);
        QVERIFY(f.sent().empty());
        b.Inicio.click();
        // The start does not reset the counter: step 7 sounds, and the lamp that stayed lit
        // through the stop goes dark.
        QCOMPARE(b.Shape1[7].fillColor(), ShapeControl::kRed);
        QCOMPARE(b.Shape1[6].fillColor(), ShapeControl::kBlack);
        QCOMPARE(f.comun().chords.step, int16_t(8));
    }

    void startFailureShowsTheErrorAndStaysStopped() {
        Chords f;
        f.output().failOpenWith = "El dispositivo no responde";
        // A mode other than chords, so the check below can tell that a failed start leaves it
        // alone.
        f.comun().Modo = PlayMode::Bass;
        f.b.Inicio.click();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0].text, std::string("El dispositivo no responde"));
        QCOMPARE(f.dialogs.shown[0].title, kProgramTitle);
        QVERIFY(f.b.Inicio.enabled());
        QVERIFY(!f.b.Fin.enabled());
        QCOMPARE(f.comun().Modo, PlayMode::Bass);
        QCOMPARE(f.comun().chords.step, int16_t(0));
        QVERIFY(f.sent().empty());
    }

    // Right button alone, moving over the label, clears the row; other buttons do nothing.
    void rowClearedOnlyByTheRightButtonMoving_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("clears");
        // The argument is a bit mask of the buttons held down. It must equal the right button
        // exactly, so a combination containing it clears nothing.
        QTest::newRow("right") << int(Bajo2::kRightButton) << true;
        QTest::newRow("left") << int(Bajo2::kLeftButton) << false;
        QTest::newRow("left and right") << int(Bajo2::kLeftButton | Bajo2::kRightButton) << false;
        QTest::newRow("right and middle")
            << int(Bajo2::kRightButton | Bajo2::kMiddleButton) << false;
        QTest::newRow("none") << 0 << false;
    }
    void rowClearedOnlyByTheRightButtonMoving() {
        QFETCH(int, button);
        QFETCH(bool, clears);
        Chords f;
        // Sets every third step in both rows alike, so the single list `before` serves as the
        // expected value for mutes and accents.
        for (int i = 0; i < 16; i += 3) {
            f.b.Check1[size_t(i)].setValue(1);
            f.b.Check2[size_t(i)].setValue(1);
        }
        std::vector<int> before = f.mutes();
        f.b.Label5_MouseMove(int16_t(button));
        QCOMPARE(f.accents(), clears ? std::vector<int>(16, 0) : before);
        QCOMPARE(f.mutes(), before);  // the other row stays
        f.b.Label4_MouseMove(int16_t(button));
        QCOMPARE(f.mutes(), clears ? std::vector<int>(16, 0) : before);
        QVERIFY(f.bankAgrees());
    }

    void doubleClicksDrawTheWholeRowAndResetNothing() {
        Chords f;
        // A draw from 0.5 up switches the box on, and the sequence starts over when used up: 0.99,
        // 0.2, 0.7 give 1, 0, 1 for each group of three steps.
        f.random.setValues({0.99, 0.2, 0.7});
        f.b.Label4_DblClick();
        QCOMPARE(f.random.reseeds, 1);
        QCOMPARE(f.mutes(), (std::vector<int>{1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}));
        QCOMPARE(f.accents(), std::vector<int>(16, 0));
        f.random.setValues({0.6});
        f.b.Label5_DblClick();
        QCOMPARE(f.random.reseeds, 2);
        QCOMPARE(f.accents(), std::vector<int>(16, 1));
        // A double click leaves step 0 as drawn, unlike several of the generator buttons, which
        // unmute it.
        QCOMPARE(f.b.Check1[0].value(), int16_t(1));  // step 0 stays muted
        QVERIFY(f.bankAgrees());
    }

    // The random generators with a fixed sequence. `seq` is the sequence; the expected
    // pattern is listed in full.
    void generators_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::vector<double>>("seq");
        QTest::addColumn<std::vector<int>>("roots");
        QTest::addColumn<std::vector<int>>("mutes");
        QTest::addColumn<std::vector<int>>("accents");
        QTest::addColumn<QString>("type");  // every chord-type box; empty: as before
        QTest::addColumn<int>("reseeds");
        QTest::addColumn<int>("drawn");
        // These two lists must stay identical to the ones in generators(), which puts them into
        // the controls. Step 0 starts muted so that a button which unmutes it makes a visible
        // change.
        std::vector<int> preMutes{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1};
        std::vector<int> preAccents{0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1};
        // Takes its argument by value, so the caller's list keeps its own step 0.
        auto withStep0Unmuted = [](std::vector<int> v) {
            v[0] = 0;
            return v;
        };
        // Root, mute, accent per step: the order shows in which value each draw lands.
        QTest::newRow("R of the generator columns")
            << "Command8" << std::vector<double>{0.5, 0.99, 0.0} << std::vector<int>(16, 6)
            << withStep0Unmuted(std::vector<int>(16, 1)) << std::vector<int>(16, 0) << "" << 1
            << 48;
        // Root, chord type, mute, accent per step; step 0 stays muted.
        QTest::newRow("R beside Inicio")
            << "Command2" << std::vector<double>{0.5, 0.2, 0.99, 0.0} << std::vector<int>(16, 6)
            << std::vector<int>(16, 1) << std::vector<int>(16, 0) << "1" << 1 << 64;
        // Values close to 1 reach the top of each range: Int(12 * 0.99) = 11 for the root and
        // Int(6 * 0.99) = 5 for the chord type. The 64 draws are four for each of the 16 steps.
        QTest::newRow("R beside Inicio, type 5")
            << "Command2" << std::vector<double>{0.99, 0.99, 0.1, 0.6} << std::vector<int>(16, 11)
            << std::vector<int>(16, 0) << std::vector<int>(16, 1) << "5" << 1 << 64;
        // Step 0 gets root 0 without a draw, hence 15 draws. Int(3 r) turns 0.1, 0.5, 0.9 into
        // entries 0, 1, 2 of 4, 7, 0, which gives steps 1 to 3 those roots, and so on.
        std::vector<int> cm{0, 4, 7, 0, 4, 7, 0, 4, 7, 0, 4, 7, 0, 4, 7, 0};
        QTest::newRow("CM") << "Command5" << std::vector<double>{0.1, 0.5, 0.9} << cm
                            << withStep0Unmuted(preMutes) << preAccents << "" << 1 << 15;
        std::vector<int> cmin{0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0, 3, 7, 0};
        QTest::newRow("Cm") << "Command6" << std::vector<double>{0.1, 0.5, 0.9} << cmin
                            << withStep0Unmuted(preMutes) << preAccents << "" << 1 << 15;
        // Scales: seven values give entries 0..6 in turn for steps 1..15; then the mutes
        // and accents take the following values, Int(2 r) being 1 from 0.6 up.
        std::vector<double> seven{0.0, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9};
        // One scale button with the seven roots it draws from, in the order of its list, so that
        // Int(7 r) can be used as the index.
        struct Scale {
            const char* name;
            const char* button;
            std::vector<int> list;
        };
        const Scale scales[] = {{"R2", "Command7", {0, 2, 4, 5, 7, 9, 11}},
                                {"Natural m", "Command13", {0, 2, 3, 5, 7, 8, 10}},
                                {"Harmonic m", "Command9", {0, 2, 3, 5, 7, 8, 11}},
                                {"Melodic m", "Command10", {0, 2, 3, 5, 7, 9, 11}},
                                {"Funky1", "Command11", {0, 3, 4, 5, 6, 7, 10}}};
        for (const auto& s : scales) {
            std::vector<int> roots{0};
            // The seven values come round again after step 7, so step 8 takes entry 0 once more.
            for (int i = 1; i < 16; ++i)
                roots.push_back(s.list[size_t((i - 1) % 7)]);
            std::vector<int> mutes, accents;
            for (int i = 0; i < 16; ++i) {
                // The roots use up draws 0 to 14, so step i takes draw 15 + 2i for its mute and 16
                // + 2i for its accent. For step 1 these are draws 17 and 18, positions 3 and 4 of
                // the sequence: 0.45 gives 0 and 0.6 gives 1. In total 15 + 32 = 47 draws.
                mutes.push_back(seven[size_t((15 + 2 * i) % 7)] >= 0.5 ? 1 : 0);
                accents.push_back(seven[size_t((16 + 2 * i) % 7)] >= 0.5 ? 1 : 0);
            }
            QTest::newRow(s.name) << s.button << seven << roots << withStep0Unmuted(mutes)
                                  << accents << "" << 2 << 47;
        }
    }
    void generators() {
        QFETCH(QString, button);
        QFETCH(std::vector<double>, seq);
        QFETCH(std::vector<int>, roots);
        QFETCH(std::vector<int>, mutes);
        QFETCH(std::vector<int>, accents);
        QFETCH(QString, type);
        QFETCH(int, reseeds);
        QFETCH(int, drawn);
        Chords f;
        Bajo2& b = f.b;
        // Works on pattern 7 so that the check of record 1 at the end can catch a generator
        // writing to the wrong pattern.
        b.Command1_Click(6);  // pattern 7
        std::vector<int> preMutes{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1};
        std::vector<int> preAccents{0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1};
        // Fills every row with varied values first, so a row that the button should leave alone
        // can be told from one it resets.
        for (int i = 0; i < 16; ++i) {
            b.VScroll1[size_t(i)].setValue(int16_t((i * 5) % 12));
            b.Check1[size_t(i)].setValue(int16_t(preMutes[size_t(i)]));
            b.Check2[size_t(i)].setValue(int16_t(preAccents[size_t(i)]));
            b.Acord[size_t(i)].setText(std::to_string(i % 8));
        }
        std::vector<std::string> preTypes = f.types();
        // Sets the counter and keeps the value for the last check: generating a pattern must not
        // move the playing position.
        int16_t paso = f.comun().chords.step = 9;
        f.output();
        f.out->clearLog();
        f.random.setValues(seq);
        ButtonControl* all[] = {&b.Command2, &b.Command5,  &b.Command6,  &b.Command7, &b.Command8,
                                &b.Command9, &b.Command10, &b.Command11, &b.Command13};
        // The row names its button by text, so a button has to be in this list to be clicked; a
        // new generator needs an entry here as well as a row.
        for (ButtonControl* c : all)
            if (c->name() == button.toStdString()) c->click();
        QCOMPARE(f.roots(), roots);
        QCOMPARE(f.mutes(), mutes);
        QCOMPARE(f.accents(), accents);
        QCOMPARE(f.types(),
                 type.isEmpty() ? preTypes : std::vector<std::string>(16, type.toStdString()));
        QCOMPARE(f.random.reseeds, reseeds);
        // The exact number of draws matters because an extra or missing one would shift every
        // later value of the sequence.
        QCOMPARE(f.random.drawn, drawn);
        QVERIFY(f.bankAgrees());
        QCOMPARE(f.record(1), Patron_bajo2{});  // only the current pattern changed
        QVERIFY(f.out->log.empty());
        QCOMPARE(f.comun().chords.step, paso);
    }

    void shiftingRoots() {
        Chords f;
        Bajo2& b = f.b;
        for (int i = 0; i < 16; ++i)
            b.VScroll1[size_t(i)].setValue(int16_t(i % 12));
        std::vector<int> start = f.roots();
        // Command3 lowers each root by a semitone and wraps within the octave: 0 becomes 11 and 5
        // becomes 4. Command4 does the reverse.
        b.Command3.click();
        QCOMPARE(f.roots()[0], 11);
        QCOMPARE(b.Text1[0].text(), std::string("B"));
        QCOMPARE(f.roots()[5], 4);
        b.Command4.click();
        QCOMPARE(f.roots(), start);
        b.Command4.click();
        QCOMPARE(f.roots()[11], 0);
        QCOMPARE(b.Text1[11].text(), std::string("C"));
        // Together with the click above these eleven make twelve, a full octave, which brings each
        // root back to where it began.
        for (int k = 1; k < 12; ++k)
            b.Command4.click();
        QCOMPARE(f.roots(), start);
        QVERIFY(f.bankAgrees());
        QCOMPARE(f.random.drawn, 0);
    }

    void funky2OnlyShowsItsMessage() {
        Chords f;
        // Gives the pattern a value other than the default, so a button that reset it would be
        // noticed.
        f.b.Acord[3].setText("4");
        Patron_bajo2 before = f.record(1);
        f.b.Command12.click();
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        QCOMPARE(f.dialogs.shown[0],
                 (MessageBox{Bajo2::kFunky2, Buttons::Ok, Icon::None, kProgramTitle}));
        QCOMPARE(f.record(1), before);
        QCOMPARE(f.random.drawn, 0);
    }

    void generatedPatternPlaysFromTheNextStep() {
        Chords f;
        f.start();
        f.random.setValues({0.5});  // Draw(3) is 1 every time: entry 7 of 4, 7, 0
        f.b.Command5.click();
        // The click leaves the counter at 1, so the step just generated for that position is the
        // next to sound.
        QCOMPARE(f.comun().chords.step, int16_t(1));
        f.out->advance(125);
        // Step 1 got root 7, and in octave 1 that is 7 + 12 = 19, unaccented and with chord type
        // 0, so it is the last message of the tick.
        QCOMPARE(f.sent().back(), sound(19));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The .moc include below it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChords)
#include "test_chords.moc"
