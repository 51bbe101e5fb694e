#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Which passes of its pattern a step plays in (Variaciones::Condicion). A line counts its
// passes from its start: the first pass is pass 0, and each time its counter goes back to
// step 0 a new pass begins.
namespace tamborel::cond {

enum : uint8_t {
    kAlways = 0,
    kFirstOfTwo,    // "1:2"
    kSecondOfTwo,   // "2:2"
    kFirstOfFour,   // "1:4"
    kSecondOfFour,  // "2:4"
    kThirdOfFour,   // "3:4"
    kFourthOfFour,  // "4:4"
    kNotFirst,      // "no en el primero"
    kCount
};

// The text a musician reads and a session keeps for each; every pass is the empty text.
inline constexpr std::array<std::string_view, kCount> kTexts{
    "", "1:2", "2:2", "1:4", "2:4", "3:4", "4:4", "no en el primero"};

inline std::optional<uint8_t> fromText(std::string_view text) {
    for (uint8_t c = 0; c < kCount; ++c)
        if (kTexts[c] == text) return c;
    return std::nullopt;
}

inline std::string_view text(uint8_t c) {
    return c < kCount ? kTexts[c] : std::string_view{};
}

// Whether a step of condition c plays in pass `pass` (0 the first). A condition past the
// known ones plays always.
inline bool holds(uint8_t c, int64_t pass) {
    switch (c) {
        case kFirstOfTwo:
        case kSecondOfTwo:
            return pass % 2 == c - kFirstOfTwo;
        case kFirstOfFour:
        case kSecondOfFour:
        case kThirdOfFour:
        case kFourthOfFour:
            return pass % 4 == c - kFirstOfFour;
        case kNotFirst:
            return pass > 0;
        default:
            return true;
    }
}

}  // namespace tamborel::cond
