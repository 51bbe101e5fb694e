#include <QTest>
#include <cmath>
#include <limits>

#include "model/musical_time.h"

using namespace tamborel;

class TestMusicalTime : public QObject {
    Q_OBJECT
  private slots:
    // What each reader of the tempo is told, for tempos whose step is and is not a whole
    // number of milliseconds.
    void derived_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<double>("stepMs");
        QTest::addColumn<double>("frames48k");
        QTest::addColumn<qint64>("microsPerQuarter");
        QTest::newRow("1") << 1 << 15000.0 << 720000.0 << qint64(60'000'000);
        QTest::newRow("7") << 7 << 15000.0 / 7 << 720000.0 / 7 << qint64(8'571'429);
        QTest::newRow("120") << 120 << 125.0 << 6000.0 << qint64(500'000);
        QTest::newRow("128") << 128 << 117.1875 << 5625.0 << qint64(468'750);
        QTest::newRow("133") << 133 << 15000.0 / 133 << 720000.0 / 133 << qint64(451'128);
        QTest::newRow("250") << 250 << 60.0 << 2880.0 << qint64(240'000);
    }
    void derived() {
        QFETCH(int, bpm);
        QFETCH(double, stepMs);
        QFETCH(double, frames48k);
        QFETCH(qint64, microsPerQuarter);
        const Tempo t(bpm);
        QCOMPARE(t.stepMs(), stepMs);
        QCOMPARE(t.framesPerStep(48000), frames48k);
        QCOMPARE(t.microsPerQuarter(), microsPerQuarter);
        QCOMPARE(t.clockMs() * Tempo::kClocksPerStep, stepMs);
        QCOMPARE(t.beatsOverFrames(4 * frames48k, 48000), 1.0);
    }

    // Step k lies at the exact fraction k * 15000 / tempo, also where an error added up
    // step by step would have moved it (a step that no double holds exactly).
    void stepsDoNotDrift_data() {
        QTest::addColumn<int>("bpm");
        for (int bpm : {7, 90, 118, 133})
            QTest::newRow(qPrintable(QString::number(bpm))) << bpm;
    }
    void stepsDoNotDrift() {
        QFETCH(int, bpm);
        const Tempo t(bpm);
        for (int64_t k : {int64_t(1), int64_t(10'000), int64_t(1'000'000)}) {
            const double exact = static_cast<double>(k * 15000) / bpm;
            QCOMPARE(t.msOfSteps(k), exact);
            QVERIFY(std::abs(t.framesOfSteps(k, 48000) - exact * 48) < 1e-6 * exact);
        }
    }

    // The bar's range holds whatever the number comes from.
    void range_data() {
        QTest::addColumn<double>("given");
        QTest::addColumn<int>("nearest");
        QTest::addColumn<bool>("exact");
        QTest::newRow("in range") << 133.0 << 133 << true;
        QTest::newRow("fraction") << 118.4 << 118 << false;
        QTest::newRow("zero") << 0.0 << 1 << false;
        QTest::newRow("tiny") << 0.01 << 1 << false;
        QTest::newRow("negative") << -5.0 << 1 << false;
        QTest::newRow("above") << 540.0 << 250 << false;
        QTest::newRow("far above") << 9999.0 << 250 << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 250 << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 120 << false;
    }
    void range() {
        QFETCH(double, given);
        QFETCH(int, nearest);
        QFETCH(bool, exact);
        QCOMPARE(Tempo::nearest(given).bpm(), nearest);
        QCOMPARE(Tempo::exactly(given).has_value(), exact);
        if (exact) QCOMPARE(Tempo::exactly(given)->bpm(), nearest);
    }
};

QTEST_APPLESS_MAIN(TestMusicalTime)
#include "test_musical_time.moc"
