#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

// The program's one tempo and every time worked out from it. A step is a sixteenth note,
// four to a quarter; the MIDI clock runs 24 to a quarter; the recorded file and the JACK
// transport count in quarter notes (beats). Every step of a run lies on the exact grid of
// its tempo: step k of a run at a constant tempo begins k * 15000 / tempo ms after step 0,
// with no rounding per step.
namespace tamborel {

class Tempo {
  public:
    static constexpr int kLowest = 1;
    static constexpr int kHighest = 250;
    static constexpr int kDefault = 120;
    static constexpr int kStepsPerQuarter = 4;
    static constexpr int kClocksPerQuarter = 24;
    static constexpr int kClocksPerStep = kClocksPerQuarter / kStepsPerQuarter;
    // A step at tempo t lasts kStepNumeratorMs / t ms.
    static constexpr int64_t kStepNumeratorMs = 60'000 / kStepsPerQuarter;

    constexpr Tempo() = default;
    // Any whole number is taken into the range the tempo bar gives.
    constexpr explicit Tempo(int64_t bpm) : bpm_(clamp(bpm)) {}

    static constexpr int clamp(int64_t bpm) {
        return static_cast<int>(std::clamp<int64_t>(bpm, kLowest, kHighest));
    }
    static constexpr bool inRange(int64_t bpm) { return bpm >= kLowest && bpm <= kHighest; }
    // The tempo a number stands for when it is one the bar gives (whole, 1 to 250); none
    // for anything else (a fraction, out of range, not finite).
    static std::optional<Tempo> exactly(double bpm) {
        if (!std::isfinite(bpm) || bpm != std::floor(bpm) || !inRange(static_cast<int64_t>(bpm)))
            return std::nullopt;
        return Tempo(static_cast<int64_t>(bpm));
    }
    // The nearest tempo the bar gives to any tempo (another program's, taps).
    static Tempo nearest(double bpm) {
        if (std::isnan(bpm)) return Tempo();
        if (bpm >= kHighest) return Tempo(kHighest);
        if (bpm <= kLowest) return Tempo(kLowest);
        return Tempo(std::llround(bpm));
    }

    constexpr int bpm() const { return bpm_; }
    constexpr bool operator==(const Tempo&) const = default;

    // A step's length in milliseconds: 15000 / tempo, exactly as far as a double goes.
    constexpr double stepMs() const { return static_cast<double>(kStepNumeratorMs) / bpm_; }
    // Where step k of a run at this tempo begins, in milliseconds after step 0: the exact
    // fraction k * 15000 / tempo, rounded once, so that no error adds up over the steps.
    constexpr double msOfSteps(int64_t k) const {
        return static_cast<double>(k * kStepNumeratorMs) / bpm_;
    }
    // The same in frames at a sample rate (5625 a step at tempo 128 and 48 kHz).
    constexpr double framesPerStep(double rate) const { return rate * 15.0 / bpm_; }
    constexpr double framesOfSteps(int64_t k, double rate) const {
        return static_cast<double>(k) * rate * 15.0 / bpm_;
    }
    // The fifth of a step in milliseconds, as the windows show it.
    constexpr double fifthOfStepMs() const { return stepMs() / 5; }
    // A quarter note in microseconds, as a MIDI file's set-tempo event holds it (whole).
    constexpr int64_t microsPerQuarter() const { return (60'000'000 + bpm_ / 2) / bpm_; }
    // The time between two MIDI clocks, in milliseconds.
    constexpr double clockMs() const { return stepMs() / kClocksPerStep; }
    // Quarter notes (beats of the JACK transport and of a Link session) over steps.
    static constexpr double beatsOfSteps(double steps) { return steps / kStepsPerQuarter; }
    // Quarter notes over a span of frames at a sample rate.
    constexpr double beatsOverFrames(double frames, double rate) const {
        return rate > 0 ? frames * bpm_ / 60.0 / rate : 0;
    }

  private:
    int bpm_ = kDefault;
};

}  // namespace tamborel
