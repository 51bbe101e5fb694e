#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/banks.h"
#include "model/random.h"

// The pattern generators of the three lines, as rules over a pattern and a random source:
// each changes the pattern it is given as its button or row gesture does in the window, and
// nothing else of it. A generator that draws re-seeds the source first (the scales once more
// before the mutes and accents); a draw is Random::draw, Int(k x r). The window shows the
// result through its controls, which store it into the bank.
namespace tamborel::music {

// Re-seeds, then draws every cell on or off with equal chance, first to last.
void randomCells(std::span<uint8_t> cells, Random& random);

// The drum row 1 to 11 of a pattern filled at random (randomCells).
void randomDrumRow(PatronPerc& pattern, int row, Random& random);

// The row gestures of the bass and chord lines: the mutes or the accents drawn at random
// (randomCells). The bass line draws no accent for step 0 and then unmutes step 0.
void randomMutes(Patron_bajo1& pattern, Random& random);
void randomAccents(Patron_bajo1& pattern, Random& random);
void randomMutes(Patron_bajo2& pattern, Random& random);
void randomAccents(Patron_bajo2& pattern, Random& random);

// "R": for each step its pitch (0 to 23 on the bass line, a root 0 to 11 on the chord
// line), its mute and its accent, in that order; then step 0 is unmuted.
void randomSteps(Patron_bajo1& pattern, Random& random);
void randomSteps(Patron_bajo2& pattern, Random& random);
// The chord line's "R" beside "Inicio": for each step its root, its chord type 0 to 5, its
// mute and its accent; step 0 keeps what it drew.
void randomChords(Patron_bajo2& pattern, Random& random);

// "<" and ">": every pitch one semitone down or up; below 0 is the highest pitch (23 on
// the bass line, 11 on the chord line) and above it is 0.
void shiftDown(Patron_bajo1& pattern);
void shiftUp(Patron_bajo1& pattern);
void shiftDown(Patron_bajo2& pattern);
void shiftUp(Patron_bajo2& pattern);

// The triad generators ("CM", "Cm"): step 0 on C, steps 1 to 15 drawn from the tones; then
// step 0 is unmuted.
void arpeggio(Patron_bajo1& pattern, std::span<const uint8_t> tones, Random& random);
void arpeggio(Patron_bajo2& pattern, std::span<const uint8_t> tones, Random& random);

// The scale generators: step 0 on C, steps 1 to 15 drawn from the scale; re-seeded, each
// step's mute and accent; then step 0 is unmuted.
void scale(Patron_bajo1& pattern, std::span<const uint8_t> notes, Random& random);
void scale(Patron_bajo2& pattern, std::span<const uint8_t> notes, Random& random);

// After the bass line's generators (and its "Funky2") step 0 always sounds.
inline void soundStep0(Patron_bajo1& pattern) {
    pattern.Mudo[0] = 0;
}

// The bass line's tables: the triads in two octaves, and the seven notes of each scale from
// C followed by the same seven an octave higher.
inline constexpr std::array<uint8_t, 6> kBassMajorTriad{4, 7, 0, 16, 19, 12};
inline constexpr std::array<uint8_t, 6> kBassMinorTriad{3, 7, 0, 15, 19, 12};
inline constexpr std::array<uint8_t, 14> kBassIonian{0,  2,  4,  5,  7,  9,  11,
                                                     12, 14, 16, 17, 19, 21, 23};
inline constexpr std::array<uint8_t, 14> kBassNaturalMinor{0,  2,  3,  5,  7,  8,  10,
                                                           12, 14, 15, 17, 19, 20, 22};
inline constexpr std::array<uint8_t, 14> kBassHarmonicMinor{0,  2,  3,  5,  7,  8,  11,
                                                            12, 14, 15, 17, 19, 20, 23};
inline constexpr std::array<uint8_t, 14> kBassMelodicMinor{0,  2,  3,  5,  7,  9,  11,
                                                           12, 14, 15, 17, 19, 21, 23};
inline constexpr std::array<uint8_t, 14> kBassFunky1{0,  3,  4,  5,  6,  7,  10,
                                                     12, 15, 16, 17, 18, 19, 22};

// The chord line's tables: the triads' roots within one octave, and the scales' seven roots.
inline constexpr std::array<uint8_t, 3> kChordMajorTriad{4, 7, 0};
inline constexpr std::array<uint8_t, 3> kChordMinorTriad{3, 7, 0};
inline constexpr std::array<uint8_t, 7> kChordMajor{0, 2, 4, 5, 7, 9, 11};
inline constexpr std::array<uint8_t, 7> kChordNaturalMinor{0, 2, 3, 5, 7, 8, 10};
inline constexpr std::array<uint8_t, 7> kChordHarmonicMinor{0, 2, 3, 5, 7, 8, 11};
inline constexpr std::array<uint8_t, 7> kChordMelodicMinor{0, 2, 3, 5, 7, 9, 11};
inline constexpr std::array<uint8_t, 7> kChordFunky1{0, 3, 4, 5, 6, 7, 10};

}  // namespace tamborel::music
