#include "testing/test_services.h"

namespace tamborel {

double SequenceRandom::next() {
    ++drawn;
    if (values_.empty()) return 0.0;
    double v = values_[pos_];
    pos_ = (pos_ + 1) % values_.size();
    return v;
}

namespace {
class RecordedProgress : public Progress {
  public:
    explicit RecordedProgress(RecordingDialogs& d) : d_(d) {}
    bool advance(double done) override {
        d_.reported.push_back(done);
        // The report just stored counts: with cancelAfter 3, the first two return true and the
        // third false; 0 cancels at the first.
        return d_.cancelAfter < 0 || static_cast<int>(d_.reported.size()) < d_.cancelAfter;
    }

  private:
    RecordingDialogs& d_;
};
}  // namespace

std::string RecordingDialogs::saveFile(const SaveRequest& request) {
    saveRequests.push_back(request);
    if (savePaths.empty()) return {};
    std::string p = savePaths.front();
    savePaths.pop_front();
    return p;
}

bool RecordingDialogs::askWhole(const std::string&, const std::string&, int& value, int lo,
                                int hi) {
    if (wholes.empty()) return false;
    value = wholes.front();
    wholes.pop_front();
    // An out-of-range answer returns false, yet it has already left the queue and been written to
    // value.
    return value >= lo && value <= hi;
}

int RecordingDialogs::chooseItem(const std::string&, const std::string&,
                                 const std::vector<std::string>& items, int) {
    offered.push_back(items);
    if (picks.empty()) return -1;
    int p = picks.front();
    picks.pop_front();
    return p;
}

std::string RecordingDialogs::openFile(const std::string&, const std::string&,
                                       const std::vector<std::string>&) {
    if (openPaths.empty()) return {};
    std::string p = openPaths.front();
    openPaths.pop_front();
    return p;
}

std::unique_ptr<Progress> RecordingDialogs::progress(const std::string&, const std::string&) {
    // Emptied so that cancelAfter counts from this window's first report; the returned object
    // refers to these dialogs, which must outlive it.
    reported.clear();
    return std::make_unique<RecordedProgress>(*this);
}

Answer RecordingDialogs::show(const MessageBox& box) {
    shown.push_back(box);
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    if (box.buttons == Buttons::SaveDiscardCancel) return Answer::Discard;
    return box.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

}  // namespace tamborel
