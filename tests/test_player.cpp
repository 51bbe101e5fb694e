// The lines' steps over their models alone: no application, no windows; a model, a sink that
// keeps what it is given, and the step.
#include <QTest>
#include <algorithm>

#include "engine/player.h"
#include "model/errors.h"

using namespace tamborel;

namespace {

// One event a step wrote: a note (program -1) or a program change (key -1), with the track
// and the delta the track still owed when it was written.
struct Event {
    int track, key, velocity, channel, program, delta;
    bool operator==(const Event&) const = default;
};
using Events = std::vector<Event>;

Event note(int track, int key, int velocity, int channel, int delta = 0) {
    return {track, key, velocity, channel, -1, delta};
}
Event program(int track, int p, int channel, int delta = 0) {
    return {track, -1, 0, channel, p, delta};
}

struct Sink final : StepSink {
    Events events;
    bool refuseProgram = false;
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override {
        QCOMPARE(length, 125);
        events.push_back(::note(line.track, key, velocity, channel, line.delta));
    }
    bool program(const LineModel& line, int16_t p, int16_t channel) override {
        if (refuseProgram) return false;
        events.push_back(::program(line.track, p, channel, line.delta));
        return true;
    }
};

constexpr int B = kBassTrack, C = kChordTrack, D = kPercussionTrack;

// A bass line showing pattern 2, octave 2 on channel 3, whose step k has the pitch k; its
// last note was 30 on channel 3.
BassModel bass() {
    BassModel m;
    m.pattern = 2;
    m.octaveBox = "2";
    m.channelBox = "3";
    for (size_t k = 0; k < 16; ++k)
        m.bank[2].Nota[k] = uint8_t(k);
    m.last = 30;
    m.channel = 3;
    return m;
}

// A chord line showing pattern 1, octave 1 on channel 2: step k has root k % 12 and chord
// type 2 (a major triad); its last chord was on root 14, channel 2.
ChordModel chords() {
    ChordModel m;
    m.pattern = 1;
    m.octaveBox = "1";
    m.channelBox = "2";
    for (size_t k = 0; k < 16; ++k) {
        m.bank[1].Nota[k] = uint8_t(k % 12);
        m.bank[1].Acorde[k] = 2;
    }
    m.remember(14);
    m.channel = 2;
    return m;
}

Events releases(int channel, int root) {
    Events r;
    for (int n : {root, root + 4, root + 3, root + 7, root - 2})
        r.push_back(note(C, n, 0, channel));
    return r;
}

// The steps `from` onwards, `count` of them, of a line whose pattern ties and mutes the steps
// marked 1 in `ties` and `mutes`; before each, the track owes 120 ticks as at every tick of
// the clock. The events as "+key" (on) or "-key" (off), "@delta" when the event owed one.
template <class Model, class Step>
QString play(Model m, const QString& ties, const QString& mutes, int from, int count, bool sounding,
             Step step) {
    auto& rec = m.bank.at(static_cast<size_t>(m.pattern));
    for (size_t k = 0; k < 16; ++k) {
        rec.Ligado[k] = ties[int(k)] == '1';
        rec.Mudo[k] = mutes[int(k)] == '1';
    }
    m.step = int16_t(from);
    m.sounding = sounding;
    Sink out;
    for (int n = 0; n < count; ++n) {
        m.delta = 120;
        step(m, out);
    }
    QStringList shown;
    for (const Event& e : out.events)
        shown << QString("%1%2%3")
                     .arg(e.velocity > 0 ? "+" : "-")
                     .arg(e.key)
                     .arg(e.delta ? QString("@%1").arg(e.delta) : QString());
    return shown.join(' ');
}

}  // namespace

Q_DECLARE_METATYPE(Events)

class TestPlayer : public QObject {
    Q_OBJECT

  private slots:
    // What one bass step writes and where it leaves the line.
    void bassStep_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("step");
        QTest::addColumn<Events>("events");
        QTest::addColumn<int>("after");  // the counter afterwards
        QTest::addColumn<int>("last");   // the note remembered afterwards
        QTest::newRow("sounding step")
            << "" << 5 << Events{note(B, 30, 0, 3), note(B, 29, 80, 3)} << 6 << 29;
        QTest::newRow("accented") << "accent" << 5 << Events{note(B, 30, 0, 3), note(B, 29, 127, 3)}
                                  << 6 << 29;
        // A muted step ends the last note and sounds nothing: its own pitch is never heard,
        // so it is never sent either.
        QTest::newRow("muted") << "mute" << 5 << Events{note(B, 30, 0, 3)} << 6 << 30;
        QTest::newRow("muted at the wrap") << "mute" << 16 << Events{note(B, 30, 0, 3)} << 1 << 30;
        QTest::newRow("wrap") << "" << 16 << Events{note(B, 30, 0, 3), note(B, 24, 80, 3)} << 1
                              << 24;
        // The last note ends where it started, the next starts where the box says.
        QTest::newRow("channel changed")
            << "channel 7" << 5 << Events{note(B, 30, 0, 3), note(B, 29, 80, 7)} << 6 << 29;
        // A program the box asks for goes out first, on the channel the box says.
        QTest::newRow("program asked")
            << "program 40" << 5 << Events{program(B, 40, 3), note(B, 30, 0, 3), note(B, 29, 80, 3)}
            << 6 << 29;
        // The pattern shown is the one that plays.
        QTest::newRow("another pattern shown")
            << "pattern 3" << 5 << Events{note(B, 30, 0, 3), note(B, 24, 80, 3)} << 6 << 24;
        QTest::newRow("no pattern shown")
            << "pattern 0" << 5 << Events{note(B, 30, 0, 3), note(B, 24, 80, 3)} << 6 << 24;
    }
    void bassStep() {
        QFETCH(QString, setup);
        QFETCH(int, step);
        QFETCH(Events, events);
        QFETCH(int, after);
        QFETCH(int, last);
        BassModel m = bass();
        m.step = int16_t(step);
        m.bank[2].Mudo[5] = m.bank[2].Mudo[0] = setup == "mute";
        m.bank[2].Acento[5] = setup == "accent";
        if (setup == "channel 7") m.channelBox = "7";
        if (setup == "program 40") m.programShown(40);
        if (setup == "pattern 3") m.pattern = 3;
        if (setup == "pattern 0") m.pattern = 0;
        Sink out;
        QCOMPARE(playBassStep(m, out, 125), step > 15 ? 0 : step);
        QCOMPARE(out.events, events);
        QCOMPARE(int(m.step), after);
        QCOMPARE(int(m.last), last);
        QCOMPARE(int(m.program), -1);
    }

    // A box that holds no number: the step ends the last note, fails, and leaves the counter
    // where it was, so the next tick plays the same step.
    void bassBoxThatHoldsNoNumber_data() {
        QTest::addColumn<QString>("octave");
        QTest::addColumn<QString>("channel");
        QTest::newRow("octave") << ""
                                << "3";
        QTest::newRow("channel") << "2"
                                 << "tres";
        QTest::newRow("channel 17") << "2"
                                    << "17";
        QTest::newRow("channel 0") << "2"
                                   << "0";
    }
    void bassBoxThatHoldsNoNumber() {
        QFETCH(QString, octave);
        QFETCH(QString, channel);
        BassModel m = bass();
        m.step = 5;
        m.octaveBox = octave.toStdString();
        m.channelBox = channel.toStdString();
        Sink out;
        QVERIFY_THROWS_EXCEPTION(ProgramError, playBassStep(m, out, 125));
        QCOMPARE(out.events, (Events{note(B, 30, 0, 3)}));
        QCOMPARE(int(m.step), 5);
        QCOMPARE(int(m.last), 30);
    }

    void chordStep_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("step");
        QTest::addColumn<Events>("events");
        QTest::addColumn<int>("after");
        Events sounding = releases(2, 14);
        for (int n : {17, 21, 24})
            sounding.push_back(note(C, n, 80, 2));
        QTest::newRow("sounding step") << "" << 5 << sounding << 6;
        // A muted step ends the lowest note the last chord may have started; at the wrap it
        // sends nothing.
        QTest::newRow("muted") << "mute" << 5 << Events{note(C, 12, 0, 2)} << 6;
        QTest::newRow("muted at the wrap") << "mute" << 16 << Events{} << 1;
        QTest::newRow("muted step 0, no wrap") << "mute" << 0 << Events{note(C, 12, 0, 2)} << 1;
        QTest::newRow("type past 5") << "type 9" << 5 << releases(2, 14) << 6;
        // A chord-type box that holds no type: the releases have gone out, the step fails
        // and plays again at the next tick.
        QTest::newRow("type box unreadable") << "unreadable" << 5 << releases(2, 14) << 5;
        // A channel box that names no channel of the sixteen does the same: no note goes out
        // as another kind of message.
        QTest::newRow("channel 17") << "channel 17" << 5 << releases(2, 14) << 5;
        Events asked{program(C, 48, 2)};
        asked.insert(asked.end(), sounding.begin(), sounding.end());
        QTest::newRow("program asked") << "program 48" << 5 << asked << 6;
    }
    void chordStep() {
        QFETCH(QString, setup);
        QFETCH(int, step);
        QFETCH(Events, events);
        QFETCH(int, after);
        ChordModel m = chords();
        m.step = int16_t(step);
        m.bank[1].Mudo[5] = m.bank[1].Mudo[0] = setup == "mute";
        if (setup == "type 9") m.bank[1].Acorde[5] = 9;
        m.typeUnreadable[5] = setup == "unreadable";
        if (setup == "program 48") m.programShown(48);
        if (setup == "channel 17") m.channelBox = "17";
        Sink out;
        if (after == step) {
            QVERIFY_THROWS_EXCEPTION(ProgramError, playChordStep(m, out, 125));
        } else {
            QCOMPARE(playChordStep(m, out, 125), step > 15 ? 0 : step);
        }
        QCOMPARE(out.events, events);
        QCOMPARE(int(m.step), after);
    }

    // The drum step plays the record of the pattern shown, all eleven notes on channel 10,
    // a set cell at its velocity;
    // the first event takes the delta the track owes, and a program the port refused stays
    // asked for, its delta left to the notes.
    void drumStep_data() {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("program heard") << false;
        QTest::newRow("program refused") << true;
    }
    void drumStep() {
        QFETCH(bool, refuse);
        DrumModel m;
        m.pattern = 4;
        m.step = 7;
        m.delta = 90;
        m.bank[4].celda[1][7] = m.bank[4].celda[11][7] = 1;
        m.bank[4].velocidad[11][7] = 40;
        m.bank[3].celda[2][7] = 1;
        m.programShown(16);
        Sink out;
        out.refuseProgram = refuse;
        QCOMPARE(playDrumStep(m, out, 125), 7);
        Events events;
        if (!refuse) events.push_back(program(D, 16, 10, 90));
        const int keys[] = {35, 36, 38, 39, 43, 47, 50, 51, 49, 42, 46};
        for (int r = 0; r < 11; ++r)
            events.push_back(note(D, keys[r],
                                  r == 0    ? 127
                                  : r == 10 ? 40
                                            : 0,
                                  10, refuse && r == 0 ? 90 : 0));
        QCOMPARE(out.events, events);
        QCOMPARE(int(m.program), refuse ? 16 : -1);
        QCOMPARE(int(m.step), 8);
        QCOMPARE(m.delta, 0);
    }

    // Which lines the desk's Mudo and Solo boxes let sound (bass, chords, percussion).
    void linesSounding_data() {
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("solo");
        QTest::addColumn<QString>("sounding");
        QTest::newRow("none set") << "000"
                                  << "000"
                                  << "111";
        QTest::newRow("one muted") << "010"
                                   << "000"
                                   << "101";
        QTest::newRow("one solo") << "000"
                                  << "001"
                                  << "001";
        QTest::newRow("two solo") << "000"
                                  << "110"
                                  << "110";
        // A muted line stays quiet even with its Solo set; the others keep to the solo.
        QTest::newRow("muted and solo") << "100"
                                        << "100"
                                        << "000";
        QTest::newRow("solo over a muted other") << "010"
                                                 << "100"
                                                 << "100";
        QTest::newRow("all muted") << "111"
                                   << "000"
                                   << "000";
    }
    void linesSounding() {
        QFETCH(QString, mute);
        QFETCH(QString, solo);
        QFETCH(QString, sounding);
        auto boxes = [](const QString& t) {
            return std::array<bool, 3>{t[0] == '1', t[1] == '1', t[2] == '1'};
        };
        QCOMPARE(tamborel::linesSounding(boxes(mute), boxes(solo)), boxes(sounding));
    }

    // A line silenced (or a drum row muted) between two steps: its next step starts no note
    // and ends every note it left sounding; let go again, the step after sounds as before.
    void silencedFromNextStep_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Events>("quiet");  // what the silenced step writes
        QTest::addColumn<int>("ons");       // the notes started by the step after it
        QTest::newRow("bass") << "bass" << Events{note(B, 30, 0, 3)} << 1;
        QTest::newRow("chords") << "chords" << releases(2, 14) << 3;
        // A muted chord step releases only the lowest note: silenced, all of them go.
        QTest::newRow("chords, muted step") << "chords muted step" << releases(2, 14) << 3;
        const int keys[] = {35, 36, 38, 39, 43, 47, 50, 51, 49, 42, 46};
        Events drums, row;
        for (int r = 0; r < 11; ++r) {
            drums.push_back(note(D, keys[r], 0, 10));
            row.push_back(note(D, keys[r], r == 10 ? 127 : 0, 10));
        }
        QTest::newRow("percussion") << "drums" << drums << 2;
        // A muted row sends its note with velocity 0, which ends it; the other rows play.
        QTest::newRow("drum row") << "drum row" << row << 2;
    }
    void silencedFromNextStep() {
        QFETCH(QString, line);
        QFETCH(Events, quiet);
        QFETCH(int, ons);
        auto started = [](const Events& e) {
            return int(std::ranges::count_if(e, [](const Event& n) { return n.velocity > 0; }));
        };
        Sink out;
        if (line == "bass") {
            BassModel m = bass();
            m.step = 5;
            m.silenced = true;
            playBassStep(m, out, 125);
            QCOMPARE(out.events, quiet);
            QCOMPARE(int(m.last), 30);
            out.events.clear();
            m.silenced = false;
            playBassStep(m, out, 125);
        } else if (line.startsWith("chords")) {
            ChordModel m = chords();
            m.step = 5;
            m.bank[1].Mudo[5] = line.endsWith("muted step");
            m.silenced = true;
            playChordStep(m, out, 125);
            if (line.endsWith("muted step")) {
                // The muted step itself ends the lowest note; the next one, silenced, all.
                QCOMPARE(out.events, Events{note(C, 12, 0, 2)});
                out.events.clear();
                playChordStep(m, out, 125);
            }
            QCOMPARE(out.events, quiet);
            out.events.clear();
            m.silenced = false;
            playChordStep(m, out, 125);
        } else {
            DrumModel m;
            m.pattern = 4;
            m.step = 7;
            for (size_t s : {7, 8})
                m.bank[4].celda[1][s] = m.bank[4].celda[11][s] = 1;
            m.silenced = line == "drums";
            m.mutedRows[0] = line == "drum row";
            playDrumStep(m, out, 125);
            QCOMPARE(out.events, quiet);
            out.events.clear();
            m.silenced = false;
            m.mutedRows[0] = false;
            playDrumStep(m, out, 125);
        }
        QCOMPARE(started(out.events), ons);
    }

    // Tied steps send nothing and hold what sounds until the first step that is not tied,
    // whose first event carries their time. The bass line's step k sounds 24 + k; its note
    // 30 was on. The chord line's step k sounds the triad on 12 + k % 12 and ends the five
    // notes a chord on its root may have started; its chord on 14 was on.
    void ties_data() {
        QTest::addColumn<bool>("chord");
        QTest::addColumn<QString>("ties");
        QTest::addColumn<QString>("mutes");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sounding");
        QTest::addColumn<QString>("events");
        const QString none(16, '0');
        QTest::newRow("bass: two tied steps")
            << false << "0110000000000000" << none << 0 << 4 << true << "-30@120 +24 -24@360 +27";
        // Step 0 holds the last note of the bar before.
        QTest::newRow("bass: tie at the wrap")
            << false << "1000000000000000" << none << 15 << 3 << true << "-30@120 +39 -39@240 +25";
        // After a muted step nothing is on: the tied step rests as a muted one does.
        QTest::newRow("bass: tie after a muted step")
            << false << "0010000000000000"
            << "0100000000000000" << 0 << 4 << true << "-30@120 +24 -24@120 -24@120 -24@120 +27";
        QTest::newRow("bass: tie with nothing on since the stop")
            << false << "1000000000000000" << none << 0 << 2 << false << "-30@120 -30@120 +25";
        QTest::newRow("bass: a muted step is muted, tied or not")
            << false << "0100000000000000"
            << "0100000000000000" << 0 << 3 << true << "-30@120 +24 -24@120 -24@120 +26";
        QTest::newRow("bass: every step tied holds the note on for good")
            << false << QString(16, '1') << none << 0 << 17 << true << "";
        const QString off14 = "-14@120 -18 -17 -21 -12";
        QTest::newRow("chords: two tied steps")
            << true << "0110000000000000" << none << 0 << 4 << true
            << off14 + " +12 +16 +19 -12@360 -16 -15 -19 -10 +15 +19 +22";
        QTest::newRow("chords: tie at the wrap")
            << true << "1000000000000000" << none << 15 << 3 << true
            << off14 + " +15 +19 +22 -15@240 -19 -18 -22 -13 +13 +17 +20";
        // A muted chord step ends only the lowest note: the rest of the chord is still on,
        // and the tied step after it holds that.
        QTest::newRow("chords: tie after a muted step")
            << true << "0010000000000000"
            << "0100000000000000" << 0 << 4 << true
            << off14 + " +12 +16 +19 -10@120 -12@240 -16 -15 -19 -10 +15 +19 +22";
        QTest::newRow("chords: tie with nothing on since the stop")
            << true << "0100000000000000" << none << 1 << 2 << false
            << "-12@120 -14@120 -18 -17 -21 -12 +14 +18 +21";
    }
    void ties() {
        QFETCH(bool, chord);
        QFETCH(QString, ties);
        QFETCH(QString, mutes);
        QFETCH(int, from);
        QFETCH(int, count);
        QFETCH(bool, sounding);
        QFETCH(QString, events);
        const QString played =
            chord ? play(chords(), ties, mutes, from, count, sounding,
                         [](ChordModel& m, Sink& out) { playChordStep(m, out, 125); })
                  : play(bass(), ties, mutes, from, count, sounding,
                         [](BassModel& m, Sink& out) { playBassStep(m, out, 125); });
        QCOMPARE(played, events);
    }

    // A line the desk silences holds nothing: at a tied step what it left on ends, the bass
    // note and the whole chord alike, so that nothing is left sounding.
    void aSilencedLineHoldsNothing() {
        BassModel b = bass();
        b.sounding = b.silenced = true;
        b.step = 1;
        b.bank[2].Ligado[1] = 1;
        Sink out;
        playBassStep(b, out, 125);
        QCOMPARE(out.events, (Events{note(B, 30, 0, 3)}));
        QVERIFY(!b.sounding);
        ChordModel c = chords();
        c.sounding = c.silenced = true;
        c.step = 1;
        c.bank[1].Ligado[1] = 1;
        Sink chordOut;
        playChordStep(c, chordOut, 125);
        QCOMPARE(chordOut.events, releases(2, 14));
        QVERIFY(!c.sounding);
    }

    // A tied step holds whatever the line sounded last, also when the pattern shown has
    // changed in between (the song going on to its next row).
    void tieAcrossAPatternChange() {
        BassModel m = bass();
        m.bank[3].Nota[1] = 5;
        m.bank[3].Ligado[1] = 1;
        m.step = 0;
        Sink out;
        playBassStep(m, out, 125);
        m.pattern = 3;
        playBassStep(m, out, 125);
        QCOMPARE(out.events, (Events{note(B, 30, 0, 3), note(B, 24, 80, 3)}));
        QVERIFY(m.sounding);
        QCOMPARE(int(m.step), 2);
    }

    // A negative counter fails before anything is sent, on every line.
    void negativeCounter() {
        Sink out;
        DrumModel d;
        d.step = -1;
        QVERIFY_THROWS_EXCEPTION(ProgramError, playDrumStep(d, out, 125));
        BassModel b = bass();
        b.step = -1;
        QVERIFY_THROWS_EXCEPTION(ProgramError, playBassStep(b, out, 125));
        ChordModel c = chords();
        c.step = -1;
        QVERIFY_THROWS_EXCEPTION(ProgramError, playChordStep(c, out, 125));
        QCOMPARE(out.events, Events{});
    }
};

QTEST_APPLESS_MAIN(TestPlayer)
#include "test_player.moc"
