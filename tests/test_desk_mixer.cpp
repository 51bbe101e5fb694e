// The desk's mixer: eighteen knobs sending control changes on their line's channel.
#include <QTest>

#include "fixture.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/chords/bajo2.h"

using namespace tamborel;

namespace {
// The status includes the channel: control changes run from 176 for channel 1 to 191 for channel
// 16, so 185 is channel 10. The defaulted comparison lets QCOMPARE compare whole lists.
struct Cc {
    int status, data1, data2;
    bool operator==(const Cc&) const = default;
};
using Ccs = std::vector<Cc>;

// A desk with known channels and an empty log. f must stay the first member, since m and out are
// references taken from it.
struct Desk {
    Fixture f;
    Mesa& m = f.app->mesa();
    RecordingOutput& out = f.output();
    Desk(const std::string& bassChannel = "1", const std::string& chordChannel = "2") {
        f.app->bajo1().Combo3.setText(bassChannel);
        f.app->bajo2().Combo3.setText(chordChannel);
        // Drops whatever was logged during the setup, so the tests count from zero.
        out.clearLog();
    }
    Ccs sent() const {
        Ccs r;
        for (const auto& e : out.messages()) {
            // Step marks and other logged actions are left out, so a test that also plays notes
            // can compare just what went out at once.
            if (e.action != action::kSendNow) continue;
            r.push_back({e.message.status, e.message.data1, e.message.data2});
        }
        return r;
    }
};
}  // namespace

Q_DECLARE_METATYPE(Ccs)

namespace QTest {
// Makes a failed QCOMPARE print the messages, for example "176 10 20; ". QTest releases the text
// with delete[], which fits the buffer from qstrdup.
template <>
char* toString(const Ccs& v) {
    QByteArray s;
    for (const auto& c : v)
        s += QByteArray::number(c.status) + " " + QByteArray::number(c.data1) + " " +
             QByteArray::number(c.data2) + "; ";
    return qstrdup(s.constData());
}
}  // namespace QTest

class TestDeskMixer : public QObject {
    Q_OBJECT
  private slots:
    void knobsStartAtTheirRowsValue() {
        // Uses a plain Fixture because Desk asks for the output while it is built, and the last
        // check here is that no device exists.
        Fixture f;
        Mesa& m = f.app->mesa();
        for (int r = 0; r < Mesa::kRows; ++r)
            for (int c = 0; c < Mesa::kColumns; ++c) {
                double expected = r == Mesa::kVolumen ? 127 : r == Mesa::kPan ? 63 : 0;
                QCOMPARE(m.knob(r, c).value(), expected);
            }
        // The table of names: rows top to bottom, columns Bajo1, Acord, Perc.
        const char* names[6][3] = {{"Knob20", "Knob19", "Knob18"}, {"Knob16", "Knob15", "Knob14"},
                                   {"Knob1", "Knob2", "Knob3"},    {"Knob5", "Knob6", "Knob7"},
                                   {"Knob9", "Knob10", "Knob11"},  {"Knob12", "Knob8", "Knob4"}};
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(m.knob(r, c).name(), std::string(names[r][c]));
        // Nothing was sent while the knobs took their places.
        QVERIFY(!f.app->hasDevices());
    }

    void knobSendsItsRowsControlChanges_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("value");
        QTest::addColumn<Ccs>("expected");
        // Channel 1 for the bass column, 2 for the chord column, always 10 for percussion.
        QTest::newRow("Perc volumen 100")
            << int(Mesa::kVolumen) << int(Mesa::kPerc) << 100 << Ccs{{185, 7, 100}};
        // Filter and resonance take four messages in a fixed order: 99 and 98 select a
        // non-registered parameter, then 6 and 38 carry its data. The knob's value travels in 38
        // while 6 stays at 64; 98 is 21 for the filter and 22 for resonance.
        QTest::newRow("Bajo1 filtro 50")
            << int(Mesa::kFiltro) << int(Mesa::kBajo1) << 50
            << Ccs{{176, 99, 127}, {176, 98, 21}, {176, 6, 64}, {176, 38, 50}};
        QTest::newRow("Acord reson 9")
            << int(Mesa::kReson) << int(Mesa::kAcord) << 9
            << Ccs{{177, 99, 127}, {177, 98, 22}, {177, 6, 64}, {177, 38, 9}};
        QTest::newRow("Perc filtro 127")
            << int(Mesa::kFiltro) << int(Mesa::kPerc) << 127
            << Ccs{{185, 99, 127}, {185, 98, 21}, {185, 6, 64}, {185, 38, 127}};
        QTest::newRow("Bajo1 chorus 1")
            << int(Mesa::kChorus) << int(Mesa::kBajo1) << 1 << Ccs{{176, 93, 1}};
        QTest::newRow("Acord reverb 64")
            << int(Mesa::kReverb) << int(Mesa::kAcord) << 64 << Ccs{{177, 91, 64}};
        QTest::newRow("Perc pan 0")
            << int(Mesa::kPan) << int(Mesa::kPerc) << 0 << Ccs{{185, 10, 0}};
        QTest::newRow("Acord volumen 0")
            << int(Mesa::kVolumen) << int(Mesa::kAcord) << 0 << Ccs{{177, 7, 0}};
        // Turning a knob to where it stands is no change and sends nothing.
        QTest::newRow("Bajo1 volumen stays")
            << int(Mesa::kVolumen) << int(Mesa::kBajo1) << 127 << Ccs{};
    }
    void knobSendsItsRowsControlChanges() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, value);
        QFETCH(Ccs, expected);
        Desk d;
        d.m.knob(row, column).setValue(value);
        QCOMPARE(d.sent(), expected);
        // Sent at once, with the desk's step length as the time.
        for (const auto& e : d.out.messages()) {
            QCOMPARE(e.action, action::kSendNow);
            QCOMPARE(e.time, 125.0);
        }
    }

    void channelIsReadAtEveryTurn() {
        Desk d;
        KnobControl& pan = d.m.knob(Mesa::kPan, Mesa::kBajo1);
        pan.setValue(20);
        d.f.app->bajo1().Combo3.setText("5");
        pan.setValue(21);
        d.f.app->bajo2().Combo3.setText("16");
        d.m.knob(Mesa::kPan, Mesa::kAcord).setValue(1);
        // The status is 175 plus the channel read at that moment: 1 gives 176, 5 gives 180 and 16
        // gives 191.
        QCOMPARE(d.sent(), (Ccs{{176, 10, 20}, {180, 10, 21}, {191, 10, 1}}));
    }

    void timeIsTheUnroundedStepLength_data() {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<double>("time");
        QTest::newRow("120") << 120 << 125.0;
        QTest::newRow("16") << 16 << 937.5;
        // The time is five times the tempo's fifth of a step, which has fifteen significant
        // digits: 3000 / 140 is 21.4285714285714. Rounding it to whole milliseconds would fail
        // this row.
        QTest::newRow("140") << 140 << 5 * 21.4285714285714;
        QTest::newRow("7") << 7 << 5 * 428.571428571429;
    }
    void timeIsTheUnroundedStepLength() {
        QFETCH(int, tempo);
        QFETCH(double, time);
        Desk d;
        d.m.tempo.HScroll2.setValue(int16_t(tempo));
        // The arguments are controller, value and channel; channel 3 gives status 178.
        d.m.Control(7, 90, 3);
        auto msgs = d.out.messages();
        QCOMPARE(msgs.size(), size_t(1));
        QCOMPARE(msgs[0].time, time);
        QCOMPARE(msgs[0].message, (MidiMessage{178, 7, 90}));
    }

    void controlSkipsEachFailingOperation() {
        // With no step length to read the time is left as it was; the message still goes.
        Desk d;
        d.m.Control(7, 1, 1);
        // Setting a text that is no number may throw from the control's own handlers. The test
        // needs just the "x" left in the box, so the exception is dropped.
        try {
            d.m.tempo.Text2.setText("x");
        } catch (const std::exception&) {
        }
        // 33 differs from the usual 125, so finding it on the second message proves that Control
        // left the time alone.
        d.out.setTime(33);
        d.m.Control(10, 2, 1);
        auto msgs = d.out.messages();
        QCOMPARE(msgs.size(), size_t(2));
        QCOMPARE(msgs[1].message, (MidiMessage{176, 10, 2}));
        QCOMPARE(msgs[1].time, 33.0);
        QVERIFY(d.f.dialogs.shown.empty());
    }

    void controlWhileThePlayingSongGoesOn() {
        // A knob between two steps of a song sends at once and leaves the step clock alone.
        Desk d;
        d.f.comun().Abrir_salida();
        d.out.action(action::kStepMark);
        d.f.comun().Toca_nota(40, 80, 1, 125);
        // Taken after the step mark and the note, so the knob is the one thing that could move it.
        double due = d.out.tickDue();
        d.m.knob(Mesa::kVolumen, Mesa::kPerc).setValue(100);
        QCOMPARE(d.out.tickDue(), due);
        // The note is absent from this list because it was not logged as an immediate send.
        QCOMPARE(d.sent(), (Ccs{{185, 7, 100}}));
    }
};

// No widget is made here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestDeskMixer)
#include "test_desk_mixer.moc"
