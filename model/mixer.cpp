#include "model/mixer.h"

namespace tamborel::mixer {

std::vector<std::pair<int16_t, int16_t>> messages(const Row& row, int16_t value) {
    const Send& s = row.send;
    if (s.controller >= 0) return {{s.controller, value}};
    return {{midi::kParameterCoarse, s.parameterCoarse},
            {midi::kParameterFine, s.parameterFine},
            {midi::kDataEntry, s.dataEntry},
            {midi::kDataEntryFine, value}};
}

}  // namespace tamborel::mixer

namespace tamborel::mixer {
namespace {
constexpr bool named(Named row, std::string_view key) {
    return key == kMixerRows[static_cast<size_t>(row)].sessionKey;
}
}  // namespace
// The names other code uses must keep pointing at their rows when rows are added.
static_assert(named(kReson, "reson") && named(kFiltro, "filtro") && named(kChorus, "chorus") &&
              named(kReverb, "reverb") && named(kPan, "pan") && named(kVolumen, "volumen"));
}  // namespace tamborel::mixer
