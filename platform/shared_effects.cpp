#include "platform/shared_effects.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/errors.h"

namespace tamborel {

namespace {

constexpr int kBlock = SharedEffects::kDelay;
constexpr int kChannel = 0;
constexpr int kKey = 60;
// The voices play twice as loud as the library's usual gain, their samples at half the
// level: headroom for sends above full scale.
constexpr double kGain = 2.0;
// The inverse filter's double pole, just inside the voice filter's double zero at the top
// of the band: flat within 0.01 dB up to 22 kHz at 48 kHz.
constexpr double kPole = 0.99;
constexpr double kFullScale = 8388608.0;  // 24-bit samples
// The samples kept for voices that may still play: those of the last three parts.
constexpr size_t kKept = 6;

ProgramError cannotRun() {
    return ProgramError(3, "El sintetizador interno no puede compartir reverberacion y coro");
}

}  // namespace

SharedEffects::SharedEffects(double sampleRate) : sampleRate_(sampleRate) {
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    fluid_settings_setint(settings_, "synth.reverb.active", 1);
    fluid_settings_setint(settings_, "synth.chorus.active", 1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        delete_fluid_settings(settings_);
        throw cannotRun();
    }
    prepare(synth_);
    try {
        measure();
    } catch (...) {
        release();
        throw;
    }
}

SharedEffects::~SharedEffects() {
    release();
}

void SharedEffects::release() {
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    for (fluid_sample_t* s : samples_)
        delete_fluid_sample(s);
    samples_.clear();
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
}

fluid_voice_t* SharedEffects::start(fluid_synth_t* synth, int frames, int reverbSend,
                                    int chorusSend, int pan) {
    fluid_sample_t* sample = new_fluid_sample();
    if (!sample) throw cannotRun();
    samples_.push_back(sample);
    while (samples_.size() > kKept) {
        delete_fluid_sample(samples_.front());
        samples_.pop_front();
    }
    if (fluid_sample_set_sound_data(sample, high_.data(), low_.data(),
                                    static_cast<unsigned>(frames),
                                    static_cast<unsigned>(sampleRate_), 1) != FLUID_OK ||
        fluid_sample_set_pitch(sample, kKey, 0) != FLUID_OK)
        throw cannotRun();
    fluid_voice_t* voice = fluid_synth_alloc_voice(synth, sample, kChannel, kKey, 127);
    if (!voice) throw cannotRun();
    fluid_voice_gen_set(voice, GEN_REVERBSEND, static_cast<float>(reverbSend));
    fluid_voice_gen_set(voice, GEN_CHORUSSEND, static_cast<float>(chorusSend));
    fluid_voice_gen_set(voice, GEN_PAN, static_cast<float>(pan));
    fluid_synth_start_voice(synth, voice);
    return voice;
}

void SharedEffects::prepare(fluid_synth_t* synth) {
    // The voices play at full level, each into one effect only.
    for (auto [controller, value] : {std::pair{7, 127}, {11, 127}, {91, 0}, {93, 0}})
        fluid_synth_cc(synth, kChannel, controller, value);
}

void SharedEffects::measure() {
    // An impulse played through a voice's direct sound, panned hard left: that side is
    // what the voice hands its effects. A synthesizer of the same settings measures, so
    // that the effects' own start at the first part.
    struct Probe {
        fluid_synth_t* synth;
        ~Probe() {
            if (synth) delete_fluid_synth(synth);
        }
    } probe{new_fluid_synth(settings_)};
    if (!probe.synth) throw cannotRun();
    prepare(probe.synth);
    constexpr int kAt = 2 * kBlock;
    constexpr int kLength = 4 * kBlock;
    constexpr double kHeight = 0.5;
    high_.assign(kLength, 0);
    low_.assign(kLength, 0);
    high_[kAt] = static_cast<short>(kHeight * kFullScale / 256);
    start(probe.synth, kLength, 0, 0, -500);
    std::vector<float> left(kLength + kBlock, 0.0f), right(kLength + kBlock, 0.0f);
    float* out[2] = {left.data(), right.data()};
    float* fx[4] = {right.data(), right.data(), right.data(), right.data()};
    if (fluid_synth_process(probe.synth, kLength + kBlock, 4, fx, 2, out) != FLUID_OK)
        throw cannotRun();
    delete_fluid_synth(probe.synth);
    probe.synth = nullptr;
    for (fluid_sample_t* sample : samples_)
        delete_fluid_sample(sample);
    samples_.clear();
    double h[6];
    for (int n = 0; n < 6; ++n)
        h[n] = left[kAt + n] / kHeight;
    // The voice's filter has two poles and a gain: h[n] = -a1 h[n-1] - a2 h[n-2] past its
    // zeros.
    const double det = h[2] * h[2] - h[1] * h[3];
    if (!(h[0] > 0) || std::fabs(det) < 1e-12) {
        // No filter: a gain only.
        if (!(h[0] > 0) || std::fabs(h[1]) > 1e-6 * h[0]) throw cannotRun();
        inverse_ = Inverse{1 / h[0], 0, 0, 0, 0};
        return;
    }
    const double a1 = (-h[3] * h[2] + h[4] * h[1]) / det;
    const double a2 = (-h[4] * h[2] + h[3] * h[3]) / det;
    const double predicted = -a1 * h[4] - a2 * h[3];
    const double b = h[0] + (h[1] + a1 * h[0]) + (h[2] + a1 * h[1] + a2 * h[0]);
    if (!std::isfinite(a1) || !std::isfinite(a2) || !(b > 0) ||
        std::fabs(predicted - h[5]) > 1e-4 * h[0])
        throw cannotRun();
    // Its inverse, with the zeros' double pole moved inside the unit circle; gain 1 overall
    // at the lowest frequencies.
    inverse_ = Inverse{(1 + kPole) * (1 + kPole) / b, a1, a2, 2 * kPole, kPole * kPole};
}

void SharedEffects::playIn(const float* send, int frames, bool reverb, State& s) {
    // A block of silence first: the voice fades in over it.
    const int length = frames + kBlock;
    high_.assign(static_cast<size_t>(length), 0);
    low_.assign(static_cast<size_t>(length), 0);
    const Inverse& g = inverse_;
    for (int i = 0; i < frames; ++i) {
        const double x = send[i];
        const double y = g.k * (x + g.a1 * s.x1 + g.a2 * s.x2) - g.p1 * s.y1 - g.p2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        const auto v = static_cast<int32_t>(std::clamp(std::lround(y * kFullScale),
                                                       -static_cast<long>(kFullScale),
                                                       static_cast<long>(kFullScale) - 1));
        high_[static_cast<size_t>(kBlock + i)] = static_cast<short>(v >> 8);
        low_[static_cast<size_t>(kBlock + i)] = static_cast<char>(v & 0xFF);
    }
    start(synth_, length, reverb ? 1000 : 0, reverb ? 0 : 1000, 0);
}

void SharedEffects::process(const float* reverb, const float* chorus, int frames, float* left,
                            float* right) {
    playIn(reverb, frames, true, reverbState_);
    playIn(chorus, frames, false, chorusState_);
    dry_.assign(static_cast<size_t>(frames), 0.0f);
    // The voices' direct sound is dropped; the effects' is added to the outputs.
    float* out[2] = {dry_.data(), dry_.data()};
    float* fx[4] = {left, right, left, right};
    if (fluid_synth_process(synth_, frames, 4, fx, 2, out) != FLUID_OK) throw cannotRun();
}

}  // namespace tamborel
