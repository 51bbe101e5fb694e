// The benchmark's reader of recorded files: what it reads in a file is what a player reads.
#include <QTest>
#include <cstdint>
#include <vector>

#include "bench/midi_read.h"

using namespace bench;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes be(uint32_t v, int n) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// A file of format 1 at 480 ticks a quarter note holding these track bodies, each closed by
// End of Track.
QByteArray file(const std::vector<Bytes>& tracks) {
    Bytes out{'M', 'T', 'h', 'd'};
    for (const Bytes& part : {be(6, 4), be(1, 2), be(uint32_t(tracks.size()), 2), be(480, 2)})
        out.insert(out.end(), part.begin(), part.end());
    for (Bytes body : tracks) {
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        const Bytes length = be(uint32_t(body.size()), 4);
        out.insert(out.end(), length.begin(), length.end());
        out.insert(out.end(), body.begin(), body.end());
    }
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

// The notes read, as "channel:key@tick" in the reader's order.
QStringList notes(const MidiFileRead& f) {
    QStringList out;
    for (const auto& [key, ticks] : f.notes)
        for (int64_t tick : ticks)
            out << QString("%1:%2@%3").arg(key.first).arg(key.second).arg(tick);
    return out;
}

MidiFileRead read(const QByteArray& bytes) {
    return readMidiFile(Bytes(bytes.begin(), bytes.end()));
}

}  // namespace

class TestMidiRead : public QObject {
    Q_OBJECT
  private slots:
    void readsNotes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("running status; a velocity 0 note on starts nothing")
            << file({{0x00, 0x90, 60, 100, 60, 62, 100, 60, 60, 0}})
            << QStringList{"0:60@0", "0:62@60"};
        QTest::newRow("a text meta event and a sysex between two notes")
            << file({{0x00, 0x99, 42,   90, 10,   0xFF, 0x01, 3,    'a', 'b',
                      'c',  10,   0xF0, 2,  0x7E, 0xF7, 10,   0x99, 46,  90}})
            << QStringList{"9:42@0", "9:46@30"};
        QTest::newRow("a program change and channel pressure take one data byte")
            << file({{0x00, 0xC2, 5, 0x00, 0xD2, 40, 0x00, 0x92, 36, 64}}) << QStringList{"2:36@0"};
        QTest::newRow("a delta of two bytes")
            << file({{0x81, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x90, 61, 100}})
            << QStringList{"0:60@128", "0:61@608"};
        QTest::newRow("every track from its own tick 0")
            << file({{0x00, 0xFF, 0x51, 3, 0x07, 0x27, 0x0E},
                     {0x78, 0x90, 60, 100},
                     {0x01, 0x91, 60, 100, 0x78, 0x91, 62, 100}})
            << QStringList{"0:60@120", "1:60@1", "1:62@121"};
    }
    void readsNotes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        const MidiFileRead f = read(bytes);
        QCOMPARE(QString::fromStdString(f.error), QString());
        QCOMPARE(f.ticksPerQuarter, 480);
        QCOMPARE(notes(f), expected);
    }

    // Ticks into frames at 48 kHz through the tempo map: a quarter note of 500 000 us until
    // the first set-tempo event, each tempo from its tick on, the tempo track apart from the
    // notes' track.
    void framesThroughTheTempoMap_data() {
        QTest::addColumn<int>("tick");
        QTest::addColumn<bool>("asPlayed");
        QTest::addColumn<double>("frame");
        // 128 (468 750 us) from tick 480, 133 (451 128 us) from tick 960.
        QTest::newRow("before any tempo") << 240 << false << 12000.0;
        QTest::newRow("on the first change") << 480 << false << 24000.0;
        QTest::newRow("a quarter at 128") << 960 << false << 24000.0 + 22500;
        QTest::newRow("a quarter at 133, whole microseconds")
            << 1440 << false << 46500.0 + 451128 * 0.048;
        QTest::newRow("a quarter at 133 as played") << 1440 << true << 46500.0 + 48000 * 60 / 133.0;
    }
    void framesThroughTheTempoMap() {
        QFETCH(int, tick);
        QFETCH(bool, asPlayed);
        QFETCH(double, frame);
        const MidiFileRead f = read(file({{0x83, 0x60, 0xFF, 0x51, 3, 0x07, 0x27, 0x0E, 0x83, 0x60,
                                           0xFF, 0x51, 3, 0x06, 0xE2, 0x38},
                                          {0x00, 0x90, 60, 100}}));
        QCOMPARE(QString::fromStdString(f.error), QString());
        QCOMPARE(f.tempos.size(), size_t(2));
        QVERIFY2(std::abs(f.frameOf(tick, 48000, asPlayed) - frame) < 1e-6,
                 qPrintable(QString::number(f.frameOf(tick, 48000, asPlayed), 'f', 6)));
    }

    // A file a player would refuse is told, not read as something.
    void refusesWhatIsNoFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray cut = file({{0x00, 0x90, 60, 100}});
        cut.chop(3);
        QTest::newRow("no header") << QByteArray("RIFF0000");
        QTest::newRow("a track cut short") << cut;
        QTest::newRow("fewer tracks than announced")
            << file({{0x00, 0x90, 60, 100}}).replace(11, 1, "\x02", 1);
    }
    void refusesWhatIsNoFile() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!read(bytes).error.empty());
    }
};

QTEST_APPLESS_MAIN(TestMidiRead)
#include "test_midi_read.moc"
