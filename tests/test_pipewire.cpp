#include <sndfile.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "live_fixture.h"
#include "testing/jack_capture.h"

using namespace tamborel;

// The program on a desktop whose sound is PipeWire: the built-in synthesizer heard through
// PipeWire's Pulse interface, and the JACK output working over PipeWire's JACK library
// (pw-jack). scripts/pipewire-check.sh installs PipeWire, starts it headless with a null
// sink of its own, and runs these; anywhere else they are skipped.
namespace {

// The null sink the check made, by its node name.
QString sink() {
    return qEnvironmentVariable("TAMBOREL_PIPEWIRE_SINK");
}

// Whether this process's JACK library is PipeWire's (as pw-jack makes it).
bool onPipeWireJack() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("libjack.so") && line.contains("pipewire")) return true;
    return false;
}

// A stand-in line of `steps` steps, one note a step on channel 1, each ended at the next.
void playNotes(LiveFixture& f, int steps) {
    f.setTempo(120);
    f.step = [&f, steps](int k) {
        if (k > steps) return;
        const int16_t length = f.app->percusion().tempo.stepLength();
        if (k > 0) f.comun().Toca_nota(static_cast<int16_t>(60 + (k - 1) % 12), 0, 1, length);
        if (k < steps) f.comun().Toca_nota(static_cast<int16_t>(60 + k % 12), 110, 1, length);
    };
    f.inicio();
    QVERIFY(LiveFixture::waitFor([&] { return f.steps > steps + 1; }, 20000));
    f.fin();
}

// The loudest sample of a sound file, and its frames.
std::pair<float, sf_count_t> peakOf(const QString& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f) return {-1, 0};
    std::vector<float> buffer(4096 * static_cast<size_t>(info.channels));
    float peak = 0;
    sf_count_t n = 0;
    while ((n = sf_readf_float(f, buffer.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < n * info.channels; ++i)
            peak = std::max(peak, std::abs(buffer[static_cast<size_t>(i)]));
    sf_close(f);
    return {peak, info.frames};
}

}  // namespace

class TestPipeWire : public QObject {
    Q_OBJECT
  private slots:
    // The synthesizer opens PipeWire's Pulse interface (the only audio output it is let
    // try) and what it plays reaches the default sink, where it is recorded.
    void builtInSynthesizerHeard() {
        if (sink().isEmpty() || onPipeWireJack())
            QSKIP("runs in scripts/pipewire-check.sh, with PipeWire started headless");
        QTemporaryDir dir;
        const QString heard = dir.filePath("oido.wav");
        QProcess record;
        record.setProcessChannelMode(QProcess::ForwardedChannels);
        record.start("pw-record", {"--target", sink(), "-P", "{ stream.capture.sink = true }",
                                   "--rate", "48000", "--channels", "2", heard});
        QVERIFY(record.waitForStarted());

        DeviceOutputOptions options;
        options.audioDrivers = {"pulseaudio"};
        LiveFixture f(options);
        const int entry = f.entry(DeviceOutput::kBuiltInName);
        QVERIFY(entry >= 0);
        f.pick(entry);
        playNotes(f, 12);
        QCOMPARE(f.output().builtInAudioDriver(), std::string("pulseaudio"));
        QVERIFY(f.dialogs.shown.empty());
        // The last note's tail, then the recording ends as an interrupt ends it.
        QTest::qWait(500);
        record.terminate();
        QVERIFY(record.waitForFinished(10000));

        const auto [peak, frames] = peakOf(heard);
        qInfo("recorded at the sink: %lld frames, the loudest sample %.3f",
              static_cast<long long>(frames), static_cast<double>(peak));
        QVERIFY2(frames > 48000, qPrintable(QString("%1 frames recorded").arg(frames)));
        QVERIFY2(peak > 0.02, qPrintable(QString("the loudest sample is %1").arg(peak)));
    }

    // Under pw-jack the device list offers PipeWire's JACK ports; picked, the notes of the
    // steps arrive there, in order, each as it was sent.
    void jackOutputThroughPwJack() {
        if (!onPipeWireJack()) QSKIP("runs under pw-jack, from scripts/pipewire-check.sh");
        JackCapture capture("captura");
        QVERIFY2(capture.ok(), "no client of PipeWire's JACK interface");
        LiveFixture f;
        const int entry = f.entry("JACK: " + capture.portName());
        QVERIFY2(entry > 0, capture.portName().c_str());
        f.pick(entry);
        const int steps = 16;
        playNotes(f, steps);
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(LiveFixture::waitFor([&] { return capture.count() >= 2 * steps; }));
        std::vector<int> started;
        for (const JackCapture::Event& e : capture.events()) {
            QCOMPARE(e.status() & 0x0F, 0);
            if (e.noteOn()) started.push_back(e.bytes[1]);
        }
        std::vector<int> sent;
        for (int k = 0; k < steps; ++k)
            sent.push_back(60 + k % 12);
        QCOMPARE(started, sent);
    }
};

QTEST_GUILESS_MAIN(TestPipeWire)
#include "test_pipewire.moc"
