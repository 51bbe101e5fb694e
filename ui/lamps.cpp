#include "ui/lamps.h"

#include "model/errors.h"

namespace tamborel {

int lightStep(std::array<ShapeControl, 16>& lamps, int16_t counter) {
    if (counter > 15) {
        lamps[15].setFillColor(ShapeControl::kBlack);
        lamps[0].setFillColor(ShapeControl::kRed);
        return 0;
    }
    if (counter < 0) throw err::subscript();
    lamps[static_cast<size_t>(counter)].setFillColor(ShapeControl::kRed);
    if (counter != 0) lamps[static_cast<size_t>(counter - 1)].setFillColor(ShapeControl::kBlack);
    return counter;
}

int stepAndLamps(std::array<ShapeControl, 16>& lamps, int16_t& counter) {
    const int step = lightStep(lamps, counter);
    if (counter > 15) counter = 0;
    return step;
}

}  // namespace tamborel
