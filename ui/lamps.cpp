#include "ui/lamps.h"

#include "model/errors.h"

namespace tamborel {

int lightStep(std::array<ShapeControl, 16>& lamps, int16_t counter, int length, bool triplet) {
    if (length < kSteps || triplet) {
        if (counter < 0) throw err::subscript();
        const size_t lit = counter >= length ? 0 : static_cast<size_t>(counter);
        for (size_t i = 0; i < lamps.size(); ++i)
            lamps[i].setFillColor(i == lit ? ShapeControl::kRed : ShapeControl::kBlack);
        return static_cast<int>(lit);
    }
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

void showLength(std::array<ShapeControl, 16>& lamps, int length) {
    for (size_t i = 0; i < lamps.size(); ++i)
        lamps[i].setEnabled(static_cast<int>(i) < length);
}

int stepAndLamps(std::array<ShapeControl, 16>& lamps, int16_t& counter) {
    const int step = lightStep(lamps, counter);
    if (counter > 15) counter = 0;
    return step;
}

}  // namespace tamborel
