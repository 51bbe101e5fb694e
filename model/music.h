#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The music rules the line windows, the desk and recording share, written once: the drum
// notes, chord voicing, note names.
namespace tamborel::music {

// The General MIDI drum notes of the eleven percussion rows, top to bottom ("Bombo1" to
// "Contras Abiertos").
inline constexpr std::array<int16_t, 11> kDrumNotes = {35, 36, 38, 39, 43, 47, 50, 51, 49, 42, 46};
// The names of those rows, as the percussion window shows them.
inline constexpr std::array<const char*, 11> kDrumNames = {
    "Bombo1", "Bombo2",   "Tarola1",         "Claps",           "Tom1", "Tom2", "Tom3",
    "Ride",   "Chinesse", "Contas Cerrados", "Contras Abiertos"};

// The notes of a chord type, in semitones from its root, in the order they are sent: 0 the
// root alone, 1 root and fifth, 2 major, 3 minor, 4 major and 5 minor with the minor seventh
// an octave below (sent first). Types 6 to 255 sound nothing (no notes).
std::span<const int> chordOffsets(uint8_t type);

// Every note any chord type can start on a root, in semitones from it: the notes a sounding
// chord step remembers, so that the next sounding step ends them all whatever the type.
inline constexpr std::array<int, 5> kChordReleaseOffsets = {0, 4, 3, 7, -2};

// The name of a pitch counted in semitones from C: 0 to highest (23 for the bass line's
// two octaves, 11 for the chord roots); another value is the subscript error.
std::string noteName(int pitch, int highest);

// What keeps a bass or chord window from sounding: its octave box (a note is 12 x the
// octave plus a pitch of 0 to 23, and a chord reaches 2 below its root, all within 16 bits)
// or its channel box (1 to 16). The problem in words, naming the window and the box by
// their captions; empty when both boxes hold what a step needs.
std::string lineBoxProblem(const std::string& window, const std::string& octaveLabel,
                           const std::string& octave, const std::string& channelLabel,
                           const std::string& channel);

// The text shown by the "Funky2" button of the bass and chord lines.
extern const std::string kFunky2Text;

}  // namespace tamborel::music
