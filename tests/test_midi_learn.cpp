// MIDI learn: a control change of the MIDI input bound to a knob of the desk or a tempo bar
// turns it as the hand does; the bindings go with the session.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "fixture.h"
#include "io/session_codec.h"
#include "ui/desk/mesa.h"
#include "ui/lines/bass/bajo1.h"
#include "ui/lines/percussion/percusion.h"
#include "ui/windows/mdiform.h"
#include "ui/windows/midi_learn.h"
#include "ui/windows/session.h"

using namespace tamborel;

namespace {

struct Knobs : Fixture {
    Knobs() {
        app->mdi().Load();
        inputs.ports = {"controlador"};
        app->devices().Combo3.setListIndex(1);
    }
    MidiLearn& learn() { return app->midiLearn(); }
    Mesa& desk() { return app->mesa(); }
    // A control change on a channel 1 to 16.
    void cc(int channel, int controller, int value) {
        play({static_cast<uint8_t>(0xAF + channel), static_cast<uint8_t>(controller),
              static_cast<uint8_t>(value)});
    }
    // The control changes that went out, as (status, controller, value).
    std::vector<MidiMessage> sentControls() {
        std::vector<MidiMessage> out;
        for (const auto& m : output().messages())
            if ((m.message.status & 0xF0) == 0xB0) out.push_back(m.message);
        return out;
    }
};

}  // namespace

class TestMidiLearn : public QObject {
    Q_OBJECT
  private slots:
    // The change that binds turns nothing; later ones turn the control over its whole range,
    // and a knob's own message goes out as if turned by hand.
    void turns_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::newRow("knob at 0") << "Knob1" << 0 << 0;
        QTest::newRow("knob at 100") << "Knob1" << 100 << 100;
        QTest::newRow("knob at 127") << "Knob12" << 127 << 127;
        QTest::newRow("desk tempo at 0") << "Mesa.tempo" << 0 << int(Tempo::kLowest);
        QTest::newRow("desk tempo at 127") << "Mesa.tempo" << 127 << int(Tempo::kHighest);
        QTest::newRow("drum tempo halfway")
            << "Percusion.tempo" << 64
            << int(std::lround(Tempo::kLowest + 64 / 127.0 * (Tempo::kHighest - Tempo::kLowest)));
    }
    void turns() {
        QFETCH(QString, control);
        QFETCH(int, value);
        QFETCH(int, position);
        Knobs k;
        const std::string name = control.toStdString();
        k.learn().learn(name);
        QCOMPARE(k.learn().waiting(), name);
        k.output().clearLog();
        k.cc(5, 21, 77);
        QCOMPARE(k.learn().waiting(), std::string());
        QCOMPARE(k.learn().bindingOf(name), (std::optional<MidiLearn::Binding>({name, 5, 21})));
        QVERIFY(k.sentControls().empty());
        k.cc(5, 21, value);
        k.cc(6, 21, 30);  // another channel: another controller
        k.cc(5, 22, 30);
        if (name.rfind("Knob", 0) == 0) {
            const auto [row, column] = mixer::place(name);
            QCOMPARE(k.desk().knob(row, column).value(), double(position));
            const auto sent = k.sentControls();
            if (position != mixer::kMixerRows[static_cast<size_t>(row)].initial) {
                QCOMPARE(sent.size(), size_t{1});
                QCOMPARE(sent[0].data2, int16_t(position));
            }
        } else if (name == "Mesa.tempo") {
            QCOMPARE(int(k.desk().tempo.HScroll2.value()), position);
            QCOMPARE(k.desk().tempo.Text3.text(), std::to_string(position));
        } else {
            QCOMPARE(int(k.app->percusion().tempo.HScroll2.value()), position);
        }
    }

    // A controller turns one control and a control follows one controller; forgotten, or
    // still waiting when forgotten, it follows none.
    void oneToOne() {
        Knobs k;
        k.learn().learn("Knob1");
        k.cc(1, 74, 0);
        k.learn().learn("Knob2");
        k.cc(1, 74, 0);
        QVERIFY(!k.learn().bindingOf("Knob1"));
        k.learn().learn("Knob2");
        k.cc(1, 75, 0);
        QCOMPARE(k.learn().bindings().size(), size_t{1});
        k.cc(1, 74, 90);
        QCOMPARE(k.desk().Knob2.value(), 0.0);
        k.cc(1, 75, 90);
        QCOMPARE(k.desk().Knob2.value(), 90.0);
        k.learn().forget("Knob2");
        k.cc(1, 75, 10);
        QCOMPARE(k.desk().Knob2.value(), 90.0);
        k.learn().learn("Knob3");
        k.learn().forget("Knob3");
        k.cc(1, 76, 10);
        QVERIFY(k.learn().bindings().empty());
        // A name that is no control learns nothing.
        k.learn().learn("Knob99");
        QCOMPARE(k.learn().waiting(), std::string());
    }

    // The bindings go with the session under "aprendidos", only while there are any; a
    // session without them leaves them as they are; one of a control this program lacks
    // is left out.
    void inTheSession() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("s.tamborel").toStdString();
        Knobs k;
        QVERIFY(!encodeSession(captureSession(*k.app)).contains("aprendidos"));
        k.learn().learn("Knob5");
        k.cc(2, 91, 0);
        k.learn().learn("Bajo1.tempo");
        k.cc(16, 1, 0);
        const QByteArray saved = encodeSession(captureSession(*k.app));
        const QJsonArray list = QJsonDocument::fromJson(saved).object()["aprendidos"].toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].toObject(),
                 (QJsonObject{{"control", "Bajo1.tempo"}, {"canal", 16}, {"cc", 1}}));
        QVERIFY(saveSession(*k.app, path));

        Knobs other;
        other.learn().learn("Knob6");
        other.cc(3, 3, 0);
        QVERIFY(openSession(*other.app, path));
        QCOMPARE(other.learn().bindings(), k.learn().bindings());
        other.cc(16, 1, 127);
        QCOMPARE(int(other.app->bajo1().tempo.HScroll2.value()), int(Tempo::kHighest));

        SessionData d = captureSession(*k.app);
        d.learned = {{"Knob99", 1, 1}, {"Knob7", 1, 2}};
        other.learn().setBindings({});
        other.learn().setBindings({{"Knob99", 1, 1}, {"Knob7", 1, 2}});
        QCOMPARE(other.learn().bindings(), (std::vector<MidiLearn::Binding>{{"Knob7", 1, 2}}));
        d.learned.clear();
        applySession(*other.app, d);
        QCOMPARE(other.learn().bindings().size(), size_t{1});
    }
};

QTEST_GUILESS_MAIN(TestMidiLearn)
#include "test_midi_learn.moc"
