#include "model/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "model/errors.h"
#include "model/musical_time.h"

namespace tamborel::num {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Scans a number starting at i; returns the index after it, or i when there is none.
// The scan is locale-free: it only ever accepts a period as the decimal separator.
size_t scanNumber(std::string_view t, size_t i) {
    size_t j = i;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t digits = 0;
    while (j < t.size() && isDigit(t[j]))
        ++j, ++digits;
    if (j < t.size() && t[j] == '.') {
        ++j;
        while (j < t.size() && isDigit(t[j]))
            ++j, ++digits;
    }
    if (digits == 0) return i;
    if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
        size_t k = j + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        size_t expDigits = 0;
        while (k < t.size() && isDigit(t[k]))
            ++k, ++expDigits;
        if (expDigits > 0) j = k;
    }
    return j;
}

double parse(std::string_view t) {
    // strtod is locale dependent; the program always runs in the "C" numeric locale for
    // this reason, but a copy with a period is parsed by hand to be safe.
    double mantissa = 0;
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;
    int pointShift = 0;
    bool afterPoint = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (isDigit(c)) {
            digits += c;
            if (afterPoint) --pointShift;
        } else if (c == '.') {
            afterPoint = true;
        } else {
            break;
        }
    }
    long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::string e(t.substr(i + 1));
        exponent = std::strtol(e.c_str(), nullptr, 10);
        if (exponent > 100000) exponent = 100000;
        if (exponent < -100000) exponent = -100000;
    }
    // Build a C-locale literal "digitsE(exp)" and let strtod round it correctly.
    std::string literal =
        (digits.empty() ? std::string("0") : digits) + "e" + std::to_string(exponent + pointShift);
    char* end = nullptr;
    mantissa = std::strtod(literal.c_str(), &end);
    return negative ? -mantissa : mantissa;
}

}  // namespace

double value(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    std::string_view t = text.substr(b, e - b);
    if (t.empty()) throw err::typeMismatch();
    size_t end = scanNumber(t, 0);
    if (end != t.size()) throw err::typeMismatch();
    double v = parse(t);
    if (!std::isfinite(v)) throw err::overflow();
    return v;
}

double roundHalfEven(double v) {
    double r = std::round(v);
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

int16_t toInt16(double v) {
    if (!std::isfinite(v)) throw err::overflow();
    double r = roundHalfEven(v);
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
        throw err::overflow();
    return static_cast<int16_t>(r);
}

int32_t toInt32(double v) {
    if (!std::isfinite(v)) throw err::overflow();
    double r = roundHalfEven(v);
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        throw err::overflow();
    return static_cast<int32_t>(r);
}

uint8_t toByte(double v) {
    if (!std::isfinite(v)) throw err::overflow();
    double r = roundHalfEven(v);
    if (r < 0 || r > 255) throw err::overflow();
    return static_cast<uint8_t>(r);
}

double leading(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    std::string_view t = text.substr(b);
    size_t end = scanNumber(t, 0);
    if (end == 0) return 0;
    return parse(t.substr(0, end));
}

std::string format(double v) {
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    // Exponent form as the classic runtime writes it: 1E+20, 1.5E-07.
    size_t e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';
    return s;
}

std::string format(long long v) {
    return std::to_string(v);
}

std::string fifthOfStep(std::string_view tempoText) {
    double tempo = value(tempoText);
    if (tempo == 0) throw err::divisionByZero();
    return format(static_cast<double>(Tempo::kStepNumeratorMs) / 5.0 / tempo);
}

int32_t stepLength(std::string_view text2) {
    return toInt32(stepLengthExact(text2));
}

double stepLengthExact(std::string_view text2) {
    return 5.0 * value(text2);
}

}  // namespace tamborel::num
