// The offline renderer's synthesizers against one synthesizer playing everything, as live
// playback does: the reverb and chorus the render's synthesizers share, and the notes of
// one synthesizer that cut one another off.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "platform/audio_render.h"
#include "platform/builtin_synth.h"
#include "platform/shared_effects.h"

using namespace tamborel;

namespace {

constexpr int kBlock = BuiltInSynth::kBlock;
constexpr int kPart = 16384;

class Quiet : public BackendListener {
  public:
    void deviceLost(OutputBackend*, const std::string&) override {}
    void clockMoved(OutputBackend*) override {}
};

struct Timed {
    int64_t frame;
    MidiMessage message;
};

MidiMessage message(int status, int data1, int data2) {
    return MidiMessage{static_cast<int16_t>(status), static_cast<int16_t>(data1),
                       static_cast<int16_t>(data2)};
}

// The sounds of the table: a drum kit, and a bass and a piano chord, each with reverb and
// chorus; notes on block starts, so that one synthesizer plays them at their frames.
std::vector<Timed> song(const QString& kind) {
    std::vector<Timed> v;
    const int step = 94 * kBlock;
    if (kind == "drums") {
        v.push_back({0, message(0xB9, 91, 40)});
        v.push_back({0, message(0xB9, 93, 30)});
        for (int k = 0; k < 16; ++k) {
            const int key = k % 4 == 0 ? 36 : k % 4 == 2 ? 38 : 46;
            v.push_back({k * step, message(0x99, key, 100)});
            v.push_back({k * step + step / 2, message(0x89, key, 0)});
        }
    } else {
        v.push_back({0, message(0xC0, 33, 0)});
        v.push_back({0, message(0xC1, 0, 0)});
        for (int c : {0xB0, 0xB1}) {
            v.push_back({0, message(c, 91, 40)});
            v.push_back({0, message(c, 93, 60)});
        }
        for (int k = 0; k < 8; ++k) {
            const int root = 40 + (k % 3) * 5;
            v.push_back({k * 2 * step, message(0x90, root, 100)});
            for (int i : {0, 4, 7})
                v.push_back({k * 2 * step, message(0x91, root + 24 + i, 90)});
            v.push_back({k * 2 * step + step, message(0x80, root, 0)});
            for (int i : {0, 4, 7})
                v.push_back({k * 2 * step + 2 * step - kBlock, message(0x81, root + 24 + i, 0)});
        }
    }
    return v;
}

// The drum notes given (frame, key), all held to the same end, rendered as an export does.
RenderedAudio drums(const std::vector<std::pair<int64_t, int>>& notes) {
    constexpr int64_t kEnd = 60000;
    std::vector<RenderEvent> events;
    for (auto [frame, key] : notes)
        events.push_back({frame, message(0x99, key, 100)});
    for (auto [frame, key] : notes)
        events.push_back({kEnd, message(0x89, key, 0)});
    auto audio = renderOffline(events, kEnd, RenderSettings{}, nullptr);
    return audio ? *audio : RenderedAudio{};
}

// The energy of both channels from `from` on, for `frames` frames.
double energyOf(const RenderedAudio& a, int64_t from, int64_t frames) {
    double e = 0;
    for (int64_t i = from * 2; i < std::min<int64_t>((from + frames) * 2, a.frames() * 2); ++i)
        e += double(a.samples[size_t(i)]) * a.samples[size_t(i)];
    return e;
}

double energy(const std::vector<float>& a, const std::vector<float>& b, size_t to) {
    double e = 0;
    for (size_t i = 0; i < to; ++i)
        e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return e;
}

}  // namespace

class TestAudioRender : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (BuiltInSynth::bestSoundFont().empty()) QSKIP("no General MIDI SoundFont installed");
    }

    // A synthesizer that hands its sends to the shared effects sounds as one with its own
    // reverb and chorus: the same direct sound, and the effects' sound the same within a
    // small part of it.
    void sharedEffectsSoundAsOneSynthesizer_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("drums") << "drums";
        QTest::newRow("bass and chords") << "melodic";
    }
    void sharedEffectsSoundAsOneSynthesizer() {
        QFETCH(QString, kind);
        Quiet quiet;
        BuiltInSynth whole(quiet, BuiltInSynth::Audio::Offline, {}, {});
        BuiltInSynth apart(quiet, BuiltInSynth::Audio::OfflineSends, {}, {});
        if (!apart.sendsApart()) QSKIP("the library does not hand the effect sends out");
        SharedEffects effects(BuiltInSynth::kSampleRate);
        // The shared effects' sound comes a little later: the whole synthesizer starts
        // that much later, so that both effects start at the same time.
        for (const Timed& t : song(kind)) {
            whole.schedule(t.frame + SharedEffects::kDelay, t.message);
            apart.schedule(t.frame, t.message);
        }
        const int parts = 12;
        const size_t n = size_t(parts) * kPart;
        std::vector<float> wl(n + kPart), wr(n + kPart), dl(n), dr(n), rv(n), ch(n), el(n), er(n);
        whole.render(wl.data(), wr.data(), SharedEffects::kDelay);
        whole.render(wl.data(), wr.data(), static_cast<int>(n));
        for (int p = 0; p < parts; ++p) {
            const size_t at = size_t(p) * kPart;
            apart.render(dl.data() + at, dr.data() + at, kPart, rv.data() + at, ch.data() + at);
            effects.process(rv.data() + at, ch.data() + at, kPart, el.data() + at, er.data() + at);
        }
        const size_t compared = n - SharedEffects::kDelay;
        std::vector<float> ml(compared), mr(compared);
        for (size_t i = 0; i < compared; ++i) {
            ml[i] = dl[i] + el[i + SharedEffects::kDelay];
            mr[i] = dr[i] + er[i + SharedEffects::kDelay];
        }
        // What the effects add, from the whole synthesizer, against what differs.
        const double wet = energy(wl, dl, compared) + energy(wr, dr, compared);
        const double off = energy(wl, ml, compared) + energy(wr, mr, compared);
        QVERIFY(wet > 0);
        const double db = 10 * std::log10(off / wet);
        QVERIFY2(db < -40, qPrintable(QString("%1 dB").arg(db)));
    }

    // In one synthesizer a closed or a pedal hi-hat cuts off the open one sounding, a snare
    // does not. The render does the same when the two notes fall on different places in a
    // block (different synthesizers of the render) as when they fall on the same place.
    void noteOnsCutAcrossTheRender_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("cuts");
        QTest::newRow("closed hi-hat") << 42 << true;
        QTest::newRow("pedal hi-hat") << 44 << true;
        QTest::newRow("snare") << 38 << false;
    }
    void noteOnsCutAcrossTheRender() {
        QFETCH(int, key);
        QFETCH(bool, cuts);
        constexpr int kOpen = 46;
        constexpr int64_t kSame = 94 * kBlock;  // a step later, on the open one's place
        constexpr int64_t kApart = 6000;        // a step later, on another place
        // From 0.1 s after the second note to 1 s.
        auto late = [](const RenderedAudio& a, int64_t second) {
            return energyOf(a, second + 4800, 48000 - 4800);
        };
        const double alone = late(drums({{0, kOpen}}), kSame);
        const double same = late(drums({{0, kOpen}, {kSame, key}}), kSame);
        const double apart = late(drums({{0, kOpen}, {kApart, key}}), kApart);
        QVERIFY(alone > 0 && same > 0);
        const double db = 10 * std::log10(apart / same);
        QVERIFY2(std::fabs(db) < 1, qPrintable(QString("apart against same: %1 dB").arg(db)));
        if (cuts)
            QVERIFY2(
                same < alone / 10,
                qPrintable(QString("%1 against %2 without the second note").arg(same).arg(alone)));
    }

    // A sound louder than full scale is scaled down to the ceiling, and written with the
    // same samples as before it went to the file in parts: fifteen channels of piano chords
    // at full velocity, on two places of the synthesizer's blocks, for longer than a part.
    // Taken with FluidR3_GM and FluidSynth 2.3.1.
    void loudSoundScaledAsBefore() {
        if (!QString::fromStdString(BuiltInSynth::bestSoundFont()).endsWith("FluidR3_GM.sf2"))
            QSKIP("the samples were taken with FluidR3_GM");
        std::vector<RenderEvent> events;
        constexpr int64_t kEnd = 200000;
        for (int64_t at : {int64_t{0}, int64_t{70000}})
            for (int c = 0; c < 16; ++c)
                if (c != BuiltInSynth::kDrumChannel)
                    for (int key = 40; key <= 88; key += 6) {
                        events.push_back({at + 24, message(0x90 | c, key, 127)});
                        events.push_back({at + 60000, message(0x80 | c, key, 0)});
                    }
        std::stable_sort(
            events.begin(), events.end(),
            [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });
        QTemporaryDir dir;
        const QString path = dir.filePath("fuerte.wav");
        auto audio = renderOffline(events, kEnd, RenderSettings{}, nullptr);
        QVERIFY(audio);
        QVERIFY(writeAudioFile(path.toStdString(), *audio));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        QCOMPARE(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex(),
                 QByteArray("76f4c4952c9f8762eff12058e58ced2d83b1087a"));
        QCOMPARE(audio->frames(), int64_t{200000});
        QCOMPARE(audio->gain, 0.2414677607271466);
    }
};

QTEST_GUILESS_MAIN(TestAudioRender)
#include "test_audio_render.moc"
