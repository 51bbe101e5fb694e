#pragma once

#include <cstdint>

#include "platform/device_output.h"

// The program's output control, unchanged, noting how long the window thread was kept from
// the ticks raised for it. A step's tick comes the margin plus the device's handover lead
// before the step: a window thread kept longer than that hands the step over too late for
// its time whatever the program does, so a live test does not judge the timing of such a run.
namespace tamborel {

class WatchedDeviceOutput : public DeviceOutput {
  public:
    WatchedDeviceOutput(DeviceOutputOptions options, const OutputRegistry& outputs);
    // The longest wait from a tick's raising to its handling, in the device's clock units.
    int64_t longestHold() const { return longestHold_; }
    // Whether a tick waited longer than the margin plus `lead` (device units per ms, the
    // device's handover lead in its units).
    bool heldBeyondMargin(double unitsPerMs, int64_t lead) const;

  private:
    double marginMs_;
    int64_t longestHold_ = 0;
};

}  // namespace tamborel
