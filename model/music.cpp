#include "model/music.h"

#include <cmath>
#include <exception>

#include "model/errors.h"
#include "model/numbers.h"

namespace tamborel::music {

std::string lineBoxProblem(const std::string& window, const std::string& octaveLabel,
                           const std::string& octave, const std::string& channelLabel,
                           const std::string& channel) {
    const std::string where = " de la ventana \"" + window + "\"";
    try {
        const double v = 12 * num::value(octave);
        (void)num::toInt16(v - 2);
        (void)num::toInt16(v + 23);
    } catch (const std::exception&) {
        return "El cuadro \"" + octaveLabel + "\"" + where +
               " debe contener el numero de una octava (por ejemplo 1, 2 o 3).";
    }
    bool channelGood = false;
    try {
        const double c = num::value(channel);
        channelGood = c == std::floor(c) && c >= 1 && c <= 16;
    } catch (const std::exception&) {
    }
    if (!channelGood)
        return "El cuadro \"" + channelLabel + "\"" + where + " debe contener un canal de 1 a 16.";
    return {};
}

std::span<const int> chordOffsets(uint8_t type) {
    static constexpr int kRoot[] = {0};
    static constexpr int kFifth[] = {0, 7};
    static constexpr int kMajor[] = {0, 4, 7};
    static constexpr int kMinor[] = {0, 3, 7};
    static constexpr int kMajorSeventh[] = {-2, 0, 4, 7};
    static constexpr int kMinorSeventh[] = {-2, 0, 3, 7};
    switch (type) {
        case 0:
            return kRoot;
        case 1:
            return kFifth;
        case 2:
            return kMajor;
        case 3:
            return kMinor;
        case 4:
            return kMajorSeventh;
        case 5:
            return kMinorSeventh;
        default:
            return {};
    }
}

std::string noteName(int pitch, int highest) {
    static const char* const names[12] = {"C",  "C#", "D",  "Eb#", "E",  "F",
                                          "F#", "G",  "G#", "A",   "Bb", "B"};
    if (pitch < 0 || pitch > highest) throw err::subscript();
    return names[pitch % 12];
}

const std::string kFunky2Text =
    "Cuida el medio ambiente, no mates animales inecesariamente, apoya las causas de los "
    "indigenas y sobre todo no creas todas las opciones de los programadores de Freeware";

}  // namespace tamborel::music
