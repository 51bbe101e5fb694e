#include "model/generators.h"

namespace tamborel::music {

namespace {

// What the bass and chord generators draw on: a pitch, a mute and an accent per step.
template <class Pattern>
void drawSteps(Pattern& p, int pitches, Random& random) {
    random.reseedFromClock();
    for (int i = 0; i < kSteps; ++i) {
        p.Nota[i] = static_cast<uint8_t>(random.draw(pitches));
        p.Mudo[i] = static_cast<uint8_t>(random.draw(2));
        p.Acento[i] = static_cast<uint8_t>(random.draw(2));
    }
    p.Mudo[0] = 0;
}

template <class Pattern>
void drawPitches(Pattern& p, std::span<const uint8_t> table, Random& random) {
    random.reseedFromClock();
    p.Nota[0] = 0;
    for (int i = 1; i < kSteps; ++i)
        p.Nota[i] = table[static_cast<size_t>(random.draw(static_cast<int>(table.size())))];
}

template <class Pattern>
void drawScale(Pattern& p, std::span<const uint8_t> notes, Random& random) {
    drawPitches(p, notes, random);
    random.reseedFromClock();
    for (int i = 0; i < kSteps; ++i) {
        p.Mudo[i] = static_cast<uint8_t>(random.draw(2));
        p.Acento[i] = static_cast<uint8_t>(random.draw(2));
    }
    p.Mudo[0] = 0;
}

template <class Pattern>
void shift(Pattern& p, int by, int highest) {
    for (auto& n : p.Nota)
        n = static_cast<uint8_t>((n + by + highest + 1) % (highest + 1));
}

}  // namespace

void randomCells(std::span<uint8_t> cells, Random& random) {
    random.reseedFromClock();
    for (auto& cell : cells)
        cell = static_cast<uint8_t>(random.draw(2));
}

void randomDrumRow(PatronPerc& pattern, int row, Random& random) {
    randomCells(pattern.celda.at(static_cast<size_t>(row)), random);
}

void randomMutes(Patron_bajo1& pattern, Random& random) {
    randomCells(pattern.Mudo, random);
    soundStep0(pattern);
}

void randomAccents(Patron_bajo1& pattern, Random& random) {
    randomCells(std::span(pattern.Acento).subspan(1), random);
    soundStep0(pattern);
}

void randomMutes(Patron_bajo2& pattern, Random& random) {
    randomCells(pattern.Mudo, random);
}

void randomAccents(Patron_bajo2& pattern, Random& random) {
    randomCells(pattern.Acento, random);
}

void randomSteps(Patron_bajo1& pattern, Random& random) {
    drawSteps(pattern, 24, random);
}

void randomSteps(Patron_bajo2& pattern, Random& random) {
    drawSteps(pattern, 12, random);
}

void randomChords(Patron_bajo2& pattern, Random& random) {
    random.reseedFromClock();
    for (int i = 0; i < kSteps; ++i) {
        pattern.Nota[i] = static_cast<uint8_t>(random.draw(12));
        pattern.Acorde[i] = static_cast<uint8_t>(random.draw(6));
        pattern.Mudo[i] = static_cast<uint8_t>(random.draw(2));
        pattern.Acento[i] = static_cast<uint8_t>(random.draw(2));
    }
}

void shiftDown(Patron_bajo1& pattern) {
    shift(pattern, -1, 23);
}
void shiftUp(Patron_bajo1& pattern) {
    shift(pattern, 1, 23);
}
void shiftDown(Patron_bajo2& pattern) {
    shift(pattern, -1, 11);
}
void shiftUp(Patron_bajo2& pattern) {
    shift(pattern, 1, 11);
}

void arpeggio(Patron_bajo1& pattern, std::span<const uint8_t> tones, Random& random) {
    drawPitches(pattern, tones, random);
    soundStep0(pattern);
}

void arpeggio(Patron_bajo2& pattern, std::span<const uint8_t> tones, Random& random) {
    drawPitches(pattern, tones, random);
    pattern.Mudo[0] = 0;
}

void scale(Patron_bajo1& pattern, std::span<const uint8_t> notes, Random& random) {
    drawScale(pattern, notes, random);
}

void scale(Patron_bajo2& pattern, std::span<const uint8_t> notes, Random& random) {
    drawScale(pattern, notes, random);
}

}  // namespace tamborel::music
