#include "model/random.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace tamborel {

int Random::draw(int k) {
    double r = next();
    return static_cast<int>(k * r);
}

struct ClockRandom::Impl {
    std::mt19937_64 engine;
    std::uniform_real_distribution<double> uniform{0.0, 1.0};
};

ClockRandom::ClockRandom() : impl_(new Impl) {
    reseedFromClock();
}
ClockRandom::~ClockRandom() {
    delete impl_;
}

void ClockRandom::reseedFromClock() {
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    impl_->engine.seed(static_cast<uint64_t>(now));
}

double ClockRandom::next() {
    double r = impl_->uniform(impl_->engine);
    return r >= 1.0 ? 0.0 : r;
}

}  // namespace tamborel
