#include "testing/fake_inputs.h"

#include "model/errors.h"

namespace tamborel {

bool FakeInputPort::deliver(const std::vector<uint8_t>& bytes, int64_t ns,
                            std::optional<uint32_t> frame) {
    if (!receiveIncoming(ring_, bytes.data(), bytes.size(), ns, frame)) return false;
    ring_.wake();
    return true;
}

namespace {

class FakeInputSystem : public InputSystem {
  public:
    explicit FakeInputSystem(FakeInputs& test) : test_(test) {}
    ~FakeInputSystem() override { close(); }

    std::vector<std::string> probe() override { return test_.ports; }
    InputPort& open(const std::string& port) override {
        close();
        bool known = false;
        for (const auto& p : test_.ports)
            known = known || p == port;
        if (!known) throw ProgramError(2, "El puerto " + port + " ya no existe");
        port_ = std::make_unique<FakeInputPort>(port);
        test_.opened.push_back(port);
        test_.held = port_.get();
        return *port_;
    }
    void close() override {
        port_.reset();
        test_.held = nullptr;
    }

  private:
    FakeInputs& test_;
    std::unique_ptr<FakeInputPort> port_;
};

}  // namespace

InputRegistry::Make FakeInputs::make() {
    return [this] { return std::make_unique<FakeInputSystem>(*this); };
}

}  // namespace tamborel
