#include <QTest>

#include "fixture.h"
#include "model/errors.h"

using namespace tamborel;
using E = RecordingOutput::Entry;

class TestMessageLayer : public QObject {
    Q_OBJECT
  private slots:
    void closeWithNothingOpenSendsNothing() {
        Fixture f;
        auto& out = f.output();
        out.clearLog();
        f.comun().Cerrar_salida();
        QVERIFY(out.log.empty());
    }

    void stopIsAlwaysIssuedAndClosesOnlyAnOpenDevice() {
        Fixture f;
        auto& out = f.output();
        out.clearLog();
        f.comun().Detener_salida();
        QCOMPARE(out.log.size(), size_t(1));
        QCOMPARE(out.log[0].action, action::kStop);

        f.comun().Abrir_salida();
        out.clearLog();
        f.comun().Detener_salida();
        // Order counts: the stop goes out while the device is still open, and only then the close.
        // In the first half, with nothing open, the stop stands alone.
        QCOMPARE(out.log.size(), size_t(2));
        QCOMPARE(out.log[0].action, action::kStop);
        QCOMPARE(out.log[1].action, action::kClose);
        QCOMPARE(out.openState(), int16_t(0));
    }

    // Entry 0 of the list is the built-in synthesizer, so the device id is the list index less
    // one: 0 gives -1, 1 gives 0, and -1 for no selection gives -2.
    void openUsesTheSelectedEntryMinusOne_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("device");
        QTest::newRow("first entry: built-in synthesizer") << 0 << -1;
        QTest::newRow("second entry: first system device") << 1 << 0;
        QTest::newRow("no entry selected") << -1 << -2;
    }
    void openUsesTheSelectedEntryMinusOne() {
        QFETCH(int, entry);
        QFETCH(int, device);
        Fixture f;
        auto& out = f.output();
        f.app->devices().Combo2.setListIndex(entry);
        // Cleared after the selection is made, so nothing logged by that change is left in the
        // log.
        out.clearLog();
        try {
            f.comun().Abrir_salida();
        } catch (const ProgramError&) {
            // Device -2 does not exist; the id handed over is what counts.
        }
        // The open is logged even when it fails, so the last entry can be checked after the
        // exception too.
        QCOMPARE(out.log.back().action, action::kOpen);
        QCOMPARE(int(out.log.back().device), device);
    }

    // The status byte is the MIDI message base plus the channel less one. A note on channel 10
    // gives 144 + 9 = 153, and a program change on channel 16 gives 192 + 15 = 207. Velocity 0
    // keeps the note-on status, which MIDI takes as the end of the note.
    void notesAndProgramChanges_data() {
        QTest::addColumn<int>("kind");  // 0 note, 1 program change
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("action");
        QTest::addColumn<double>("time");
        QTest::newRow("note on channel 1") << 0 << 36 << 127 << 1 << 144 << 6 << 125.0;
        QTest::newRow("velocity 0 ends the note") << 0 << 36 << 0 << 10 << 153 << 6 << 125.0;
        QTest::newRow("program 0 on channel 10") << 1 << 0 << 0 << 10 << 201 << 7 << 0.0;
        QTest::newRow("program 33 on channel 16") << 1 << 33 << 0 << 16 << 207 << 7 << 0.0;
    }
    void notesAndProgramChanges() {
        QFETCH(int, kind);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, channel);
        QFETCH(int, status);
        QFETCH(int, action);
        QFETCH(double, time);
        Fixture f;
        auto& out = f.output();
        out.clearLog();
        if (kind == 0)
            f.comun().Toca_nota(int16_t(a), int16_t(b), int16_t(channel), 125);
        else
            f.comun().Cambia_programa(uint8_t(a), uint8_t(channel));
        QCOMPARE(out.log.size(), size_t(1));
        const E& e = out.log[0];
        QCOMPARE(int(e.action), action);
        QCOMPARE(int(e.message.status), status);
        QCOMPARE(int(e.message.data1), a);
        // A program change carries a single data byte, so the second must be 0. Its time is 0 as
        // well, while a note carries its step length, here 125.
        QCOMPARE(int(e.message.data2), kind == 0 ? b : 0);
        QCOMPARE(e.time, time);
    }

    // The bytes a message has on the wire, and whether a device takes it: a program change
    // and channel pressure carry one data byte (so a second one out of range does not
    // matter), every other channel message two; the clock's own messages are system ones.
    void messageSize_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("validWithBadSecondByte");
        QTest::newRow("note off") << 0x80 << 3 << false;
        QTest::newRow("note on") << 0x9F << 3 << false;
        QTest::newRow("key pressure") << 0xA0 << 3 << false;
        QTest::newRow("control change") << 0xB9 << 3 << false;
        QTest::newRow("program change") << 0xC9 << 2 << true;
        QTest::newRow("channel pressure") << 0xD3 << 2 << true;
        QTest::newRow("pitch bend") << 0xE0 << 3 << false;
        QTest::newRow("song position") << 0xF2 << 3 << false;
        QTest::newRow("clock") << 0xF8 << 1 << false;
    }
    void messageSize() {
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(bool, validWithBadSecondByte);
        const MidiMessage m{int16_t(status), 10, 200};
        QCOMPARE(m.size(), size);
        QCOMPARE(m.valid(), validWithBadSecondByte);
        QVERIFY(!(MidiMessage{int16_t(status), 128, 0}.valid()));
    }

    // The result runs up to and including the first space after the number, so "33 Electric" gives
    // "33 " with its space. Text without a space, or with one in front as in " 33 Bass", comes
    // back whole.
    void numeroPrograma_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("leading space") << " 33 Bass"
                                       << " 33 Bass";
        QTest::newRow("two words") << "33 Electric"
                                   << "33 ";
        QTest::newRow("bare number") << "127"
                                     << "127";
        QTest::newRow("three words") << "0 Acoustic Grand Piano"
                                     << "0 ";
    }
    void numeroPrograma() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(QString::fromStdString(Comun::Numero_programa(text.toStdString())), result);
    }

    // A percussion step is either full or silent, 127 or 0, whereas a step without accent still
    // sounds, at 80.
    void velocityRules() {
        QCOMPARE(int(Comun::Velocidad_perc(1)), 127);
        QCOMPARE(int(Comun::Velocidad_perc(0)), 0);
        QCOMPARE(int(Comun::Velocidad_acento(1)), 127);
        QCOMPARE(int(Comun::Velocidad_acento(0)), 80);
    }

    void stateStartsAtZero() {
        Fixture f;
        Comun& c = f.comun();
        QCOMPARE(c.Modo, PlayMode::Percussion);
        QCOMPARE(c.drums.step + c.bass.step + c.chords.step + c.Posicion + c.bass.last, 0);
        QCOMPARE(c.bass.delta + c.chords.delta + c.drums.delta, 0);
        // The banks are compared with value-initialized ones, so a new fixture must start with
        // empty patterns in all three lines.
        QVERIFY(c.drums.bank == BancoPerc{});
        QVERIFY(c.bass.bank == BancoBajo1{});
        QVERIFY(c.chords.bank == BancoBajo2{});
    }
};

QTEST_GUILESS_MAIN(TestMessageLayer)
#include "test_message_layer.moc"
