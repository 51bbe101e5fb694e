#pragma once

#include <cstdint>

// The bytes of the MIDI messages the program sends and records.
namespace tamborel::midi {

// Status bytes: the kind of message in the high half, the channel (0 to 15) in the low one.
constexpr int16_t kNoteOff = 0x80;
constexpr int16_t kNoteOn = 0x90;
constexpr int16_t kControlChange = 0xB0;
constexpr int16_t kProgramChange = 0xC0;
constexpr int16_t kChannelPressure = 0xD0;
// The status byte of a kind of message on a channel as the windows number it, 1 to 16.
constexpr int status(int kind, int channel) {
    return kind + channel - 1;
}

// The channel of the drums, as the windows number it.
constexpr int16_t kDrumChannel = 10;

// Controller numbers of the mixer's control changes.
constexpr int16_t kDataEntry = 6;
constexpr int16_t kVolume = 7;
constexpr int16_t kPan = 10;
constexpr int16_t kDataEntryFine = 38;
constexpr int16_t kReverb = 91;
constexpr int16_t kChorus = 93;
constexpr int16_t kParameterFine = 98;    // non-registered parameter number, low byte
constexpr int16_t kParameterCoarse = 99;  // non-registered parameter number, high byte
// The non-registered parameters of the filter (127/21) and the resonance (127/22).
constexpr int16_t kSoundParameter = 127;
constexpr int16_t kFilterParameter = 21;
constexpr int16_t kResonanceParameter = 22;
// The coarse data entry sent before the knob's value in the fine one.
constexpr int16_t kDataEntryCentre = 64;

// Velocities of a sounding step: an accent, an ordinary step, and a note ended.
constexpr uint8_t kAccented = 127;
constexpr uint8_t kUnaccented = 80;
constexpr uint8_t kSilent = 0;

}  // namespace tamborel::midi
