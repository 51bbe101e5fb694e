#include "testing/test_services.h"

namespace tamborel {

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
