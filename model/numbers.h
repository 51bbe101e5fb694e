#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text and number rules shared by every window: how a text box's text becomes a number,
// how a number becomes a whole number or a byte, and how numbers are written back as text.
namespace tamborel::num {

// The numeric value of a text where a number is expected: optional blanks, an optional
// sign, digits with an optional fraction (a period), an optional exponent, optional blanks.
// Anything else throws the type-mismatch error.
double value(std::string_view text);

// Rounds to the nearest whole number, an exact half going to the even one.
double roundHalfEven(double v);

// Conversion to a 16-bit signed whole number (halves to even); out of range throws overflow.
int16_t toInt16(double v);
inline int16_t toInt16(std::string_view text) {
    return toInt16(value(text));
}

// Conversion to a 32-bit signed whole number (halves to even); out of range throws overflow.
int32_t toInt32(double v);

// Conversion to an unsigned byte 0..255 (halves to even); out of range throws overflow.
uint8_t toByte(double v);
inline uint8_t toByte(std::string_view text) {
    return toByte(value(text));
}

// The number at the start of a text, 0 when there is none. Leading blanks are skipped.
double leading(std::string_view text);

// Decimal text of a number with at most 15 significant digits, a period as the decimal
// separator and no trailing zeros: 25, 187.5, 428.571428571429.
std::string format(double v);

// Decimal text of a whole number.
std::string format(long long v);
inline std::string format(int v) {
    return format(static_cast<long long>(v));
}

// The tempo rule: the text of Text2 for the text of Text3 (3000 / tempo).
std::string fifthOfStep(std::string_view tempoText);

// The step length in milliseconds for the text of Text2: 5 x its value, halves to even.
int32_t stepLength(std::string_view text2);

// The same length unrounded, as the mixer hands it to the output.
double stepLengthExact(std::string_view text2);

}  // namespace tamborel::num
