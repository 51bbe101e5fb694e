#include "testing/watched_output.h"

#include <algorithm>
#include <cmath>

namespace tamborel {

WatchedDeviceOutput::WatchedDeviceOutput(DeviceOutputOptions options, const OutputRegistry& outputs)
    : DeviceOutput(options, outputs), marginMs_(options.marginMs) {
    // Connected before anything else of the program's: the times are those of the tick
    // being handled.
    Tick.connect([this] {
        const TickTimes& t = tickTimes();
        longestHold_ = std::max(longestHold_, t.handled - t.raised);
    });
}

bool WatchedDeviceOutput::heldBeyondMargin(double unitsPerMs, int64_t lead) const {
    return longestHold_ > std::llround(marginMs_ * unitsPerMs) + lead;
}

}  // namespace tamborel
