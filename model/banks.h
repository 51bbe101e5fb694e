#pragma once

#include <array>
#include <cstdint>

// The three pattern banks. Each holds sixteen patterns numbered 1 to 16; element 0 of each
// array is no pattern, so that pattern n is element n (the drum grid keeps there what it
// shows while it names no pattern; nothing saves it). Everything is zero at start.
namespace tamborel {

constexpr int kSteps = 16;
constexpr int kPatterns = 16;
constexpr int kDrumRows = 11;

constexpr uint8_t kFullVelocity = 127;

// One drum pattern: cell (row 1..11, step 0..15), 0 off or 1 on, and the velocity 1..127 it
// is struck with. A cell that is off keeps kFullVelocity, so that setting it again strikes
// it at full velocity and two patterns with the same hits compare equal. Row 0 is unused.
struct PatronPerc {
    using Rows = std::array<std::array<uint8_t, kSteps>, kDrumRows + 1>;
    static constexpr Rows fullVelocity() {
        Rows r{};
        for (auto& row : r)
            row.fill(kFullVelocity);
        return r;
    }
    Rows celda{};
    Rows velocidad = fullVelocity();
    bool operator==(const PatronPerc&) const = default;
};

// One bass pattern.
struct Patron_bajo1 {
    std::array<uint8_t, kSteps> Nota{};    // 0..23 semitones above the octave's C
    std::array<uint8_t, kSteps> Acento{};  // 0 or 1
    std::array<uint8_t, kSteps> Mudo{};    // 0 or 1
    std::array<uint8_t, kSteps> Ligado{};  // 0 or 1: the step holds what the one before sounds
    bool operator==(const Patron_bajo1&) const = default;
};

// One chord pattern.
struct Patron_bajo2 {
    uint8_t Programa = 0;                  // room kept in the record; nothing reads it back
    uint8_t Octava = 0;                    // likewise
    std::array<uint8_t, kSteps> Nota{};    // root as a pitch class 0..11
    std::array<uint8_t, kSteps> Acento{};  // 0 or 1
    std::array<uint8_t, kSteps> Mudo{};    // 0 or 1
    std::array<uint8_t, kSteps> Acorde{};  // chord type 0..255 (0..5 sound)
    std::array<uint8_t, kSteps> Ligado{};  // 0 or 1: the step holds what the one before sounds
    bool operator==(const Patron_bajo2&) const = default;
};

// A pattern with nothing set. The octave and program a chord record keeps belong to the
// window, not to the pattern.
inline bool isEmptyPattern(const PatronPerc& p) {
    return p == PatronPerc{};
}
inline bool isEmptyPattern(const Patron_bajo1& p) {
    return p == Patron_bajo1{};
}
inline bool isEmptyPattern(const Patron_bajo2& p) {
    Patron_bajo2 steps = p;
    steps.Programa = 0;
    steps.Octava = 0;
    return steps == Patron_bajo2{};
}

using BancoPerc = std::array<PatronPerc, kPatterns + 1>;
using BancoBajo1 = std::array<Patron_bajo1, kPatterns + 1>;
using BancoBajo2 = std::array<Patron_bajo2, kPatterns + 1>;

}  // namespace tamborel
