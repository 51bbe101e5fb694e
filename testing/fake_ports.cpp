#include "testing/fake_ports.h"

namespace tamborel {

void FakePort::advance(int64_t units) {
    now_ += units;
    listener_.clockMoved(this);
}

int FakePort::noteOns() const {
    int n = 0;
    for (const auto& s : sent)
        if ((s.message.status & 0xF0) == 0x90 && s.message.data2 > 0) ++n;
    return n;
}

namespace {

class FakeSystem : public PortSystem {
  public:
    FakeSystem(PortSystemHost& host, FakePorts& test) : host_(host), test_(test) {}
    ~FakeSystem() override { test_.held.clear(); }

    Ports probe() override { return {test_.ports, test_.virtualOutput}; }

    OutputBackend& open(const std::string& port) override {
        auto& b = backends_[port];
        if (!b) {
            b = std::make_unique<FakePort>(host_.listener(), port, test_.unitsPerMs);
            test_.opened.push_back(port);
            test_.held[port] = b.get();
        }
        return *b;
    }

    void lost(const OutputBackend* backend) override {
        for (auto it = backends_.begin(); it != backends_.end(); ++it) {
            if (it->second.get() != backend) continue;
            // The host forgets the backend and held drops its pointer first, because erasing the
            // entry destroys the object and it->first.
            host_.forget(backend);
            test_.held.erase(it->first);
            backends_.erase(it);
            return;
        }
    }

  private:
    PortSystemHost& host_;
    FakePorts& test_;
    std::map<std::string, std::unique_ptr<FakePort>> backends_;
};

}  // namespace

OutputRegistry::Make FakePorts::make() {
    // The lambda captures this, so the FakePorts must outlive it and the systems it makes.
    return [this](PortSystemHost& host) { return std::make_unique<FakeSystem>(host, *this); };
}

}  // namespace tamborel
