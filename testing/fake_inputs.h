#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_input.h"

// An input system for tests: it offers the ports the test names, and the port opened
// delivers what the test makes it deliver, through the same check and ring as a device's
// backend, or goes away when the test says.
namespace tamborel {

class FakeInputPort : public InputPort {
  public:
    explicit FakeInputPort(std::string port) : port(std::move(port)) {}
    const std::string port;

    // An event of the device, arrived at `ns` (and `frame` of an audio server). False when
    // the check left it out or the ring was full.
    bool deliver(const std::vector<uint8_t>& bytes, int64_t ns = 0,
                 std::optional<uint32_t> frame = std::nullopt);
    void lose(std::string text) { lost_ = std::move(text); }

    InputRing& ring() override { return ring_; }
    std::optional<std::string> lost() override { return lost_; }

  private:
    InputRing ring_;
    std::optional<std::string> lost_;
};

struct FakeInputs {
    explicit FakeInputs(std::vector<std::string> offered = {}) : ports(std::move(offered)) {}
    std::vector<std::string> ports;
    // Every port opened, in order.
    std::vector<std::string> opened;
    // The port open now; null when none.
    FakeInputPort* held = nullptr;

    InputRegistry::Make make();
};

}  // namespace tamborel
