#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "model/banks.h"
#include "model/conditions.h"
#include "model/numbers.h"

// What a step's menu sets of the way it plays (Variaciones), and how a window tells it.
namespace tamborel {

enum class Variacion { Probabilidad, Condicion, Repeticiones, Desplazamiento };

// The choices each menu offers (any value in range may come from a session).
inline constexpr std::array<int, 8> kChances{100, 90, 75, 50, 33, 25, 10, 1};
inline constexpr std::array<int, 4> kRepeats{1, 2, 3, 4};
inline constexpr std::array<int, 9> kNudges{-50, -33, -25, -10, 0, 10, 25, 33, 50};

// The value one variation of step `i` holds.
inline int variation(const Variaciones& v, size_t i, Variacion k) {
    switch (k) {
        case Variacion::Probabilidad:
            return v.Probabilidad.at(i);
        case Variacion::Condicion:
            return v.Condicion.at(i);
        case Variacion::Repeticiones:
            return v.Repeticiones.at(i);
        case Variacion::Desplazamiento:
            break;
    }
    return v.Desplazamiento.at(i);
}

// Sets one variation of step `i`, held to its range (a condition past the known ones is
// every pass).
inline void setVariation(Variaciones& v, size_t i, Variacion k, int value) {
    switch (k) {
        case Variacion::Probabilidad:
            v.Probabilidad.at(i) = static_cast<uint8_t>(std::clamp(value, 1, int{kSureChance}));
            return;
        case Variacion::Condicion:
            v.Condicion.at(i) =
                static_cast<uint8_t>(value >= 0 && value < cond::kCount ? value : cond::kAlways);
            return;
        case Variacion::Repeticiones:
            v.Repeticiones.at(i) = static_cast<uint8_t>(std::clamp(value, 1, int{kMaxRepeats}));
            return;
        case Variacion::Desplazamiento:
            break;
    }
    v.Desplazamiento.at(i) =
        static_cast<int8_t>(std::clamp(value, -int{kMaxNudge}, int{kMaxNudge}));
}

// Whether step `i` plays otherwise than a plain step.
inline bool varied(const Variaciones& v, size_t i) {
    return v.Probabilidad.at(i) != kSureChance || v.Condicion.at(i) != cond::kAlways ||
           v.Repeticiones.at(i) != 1 || v.Desplazamiento.at(i) != 0;
}

// What a musician reads and hears of step `i`'s variations, empty for a plain step:
// "50 %, 1:2, 3 veces, +25 %".
inline std::string describeVariations(const Variaciones& v, size_t i) {
    std::string t;
    auto add = [&t](const std::string& part) { t += (t.empty() ? "" : ", ") + part; };
    if (v.Probabilidad.at(i) != kSureChance) add(num::format(v.Probabilidad.at(i)) + " %");
    if (v.Condicion.at(i) != cond::kAlways) add(std::string(cond::text(v.Condicion.at(i))));
    if (v.Repeticiones.at(i) != 1) add(num::format(v.Repeticiones.at(i)) + " veces");
    if (const int d = v.Desplazamiento.at(i); d != 0)
        add((d > 0 ? "+" : "") + num::format(d) + " % de paso");
    return t;
}

}  // namespace tamborel
