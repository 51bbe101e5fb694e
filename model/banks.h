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

// The limits of what each step may vary (Variaciones).
constexpr uint8_t kSureChance = 100;
constexpr uint8_t kMaxRepeats = 4;
constexpr int8_t kMaxNudge = 50;

// How each of a row's sixteen steps plays beyond its note: the chance, 1 to 100 %, that it
// sounds each time it comes; the passes of the pattern it plays in (model/conditions.h; 0 in
// every pass); how many times, 1 to 4, it sounds evenly within its step; and how far from its
// place it sounds, -50 to 50 % of a step. The defaults play the step as it always played: a
// step left out by its chance or condition plays as a muted step (a drum cell as one off).
struct Variaciones {
    template <class T>
    static constexpr std::array<T, kSteps> filled(T v) {
        std::array<T, kSteps> a{};
        a.fill(v);
        return a;
    }
    std::array<uint8_t, kSteps> Probabilidad = filled(kSureChance);
    std::array<uint8_t, kSteps> Condicion{};
    std::array<uint8_t, kSteps> Repeticiones = filled(uint8_t{1});
    std::array<int8_t, kSteps> Desplazamiento{};
    bool operator==(const Variaciones&) const = default;
};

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
    // The steps the pattern plays, 1 to 16, before its counter goes back to step 0; whether
    // they are sixteenth-note triplets (two thirds of a sixteenth each); each cell's
    // variations, by row (row 0 unused).
    uint8_t Pasos = kSteps;
    bool Tresillo = false;
    std::array<Variaciones, kDrumRows + 1> Var{};
    bool operator==(const PatronPerc&) const = default;
};

// One bass pattern.
struct Patron_bajo1 {
    std::array<uint8_t, kSteps> Nota{};    // 0..23 semitones above the octave's C
    std::array<uint8_t, kSteps> Acento{};  // 0 or 1
    std::array<uint8_t, kSteps> Mudo{};    // 0 or 1
    std::array<uint8_t, kSteps> Ligado{};  // 0 or 1: the step holds what the one before sounds
    uint8_t Pasos = kSteps;                // as PatronPerc's
    bool Tresillo = false;
    Variaciones Var{};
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
    uint8_t Pasos = kSteps;                // as PatronPerc's
    bool Tresillo = false;
    Variaciones Var{};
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

// The length, triplets and variations of a pattern, which no step control of the line windows
// holds: a pattern loaded through the controls (pasted, generated) takes them from `from`.
template <class P>
void keepVariations(const P& from, P& to) {
    to.Pasos = from.Pasos;
    to.Tresillo = from.Tresillo;
    to.Var = from.Var;
}

using BancoPerc = std::array<PatronPerc, kPatterns + 1>;
using BancoBajo1 = std::array<Patron_bajo1, kPatterns + 1>;
using BancoBajo2 = std::array<Patron_bajo2, kPatterns + 1>;

}  // namespace tamborel
