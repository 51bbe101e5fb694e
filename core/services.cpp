#include "core/services.h"

#include <chrono>
#include <random>

namespace tamborel {

int Random::draw(int k) {
    double r = next();
    // The cast drops the fraction, so the result stays below k only while next() stays below 1.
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
    // Rounding in some library versions can yield exactly 1.0, which would make draw(k) return k.
    return r >= 1.0 ? 0.0 : r;
}

double SequenceRandom::next() {
    ++drawn;
    if (values_.empty()) return 0.0;
    double v = values_[pos_];
    pos_ = (pos_ + 1) % values_.size();
    return v;
}

Answer RecordingDialogs::show(const MessageBox& box) {
    shown.push_back(box);
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return box.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

}  // namespace tamborel
