#pragma once

#include <array>
#include <cstdint>

#include "model/banks.h"
#include "ui/controls.h"

// How a playing window steps its lamps.
namespace tamborel {

// A playing line's lamps for the step its counter names: that step's lamp lights and the
// one before it goes dark; past the last step (counter above 15) lamp 15 goes dark and
// lamp 0 lights. Returns the step to play (0 at the wrap). A counter below 0 names no step:
// the subscript error, with no lamp changed.
//
// A pattern of another length, or of triplets, wraps after its last step (counter at its
// length or past it) and its lamps follow the step that plays first in the clock step: that
// lamp lights and every other goes dark.
int lightStep(std::array<ShapeControl, 16>& lamps, int16_t counter, int length = kSteps,
              bool triplet = false);

// The lamps of the steps a pattern of `length` steps plays are enabled, the others not (the
// window shows them dim).
void showLength(std::array<ShapeControl, 16>& lamps, int length);

// lightStep, and at the wrap the counter goes back to 0 at once.
int stepAndLamps(std::array<ShapeControl, 16>& lamps, int16_t& counter);

}  // namespace tamborel
