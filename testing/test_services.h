#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/services.h"

// Stand-ins for the outside world, for tests and benchmarks: they record what the program
// asked for and answer from what the test set up.
namespace tamborel {

// A fixed sequence for tests; it repeats from the start when it runs out and counts the
// re-seeds it was asked for.
class SequenceRandom : public Random {
  public:
    explicit SequenceRandom(std::vector<double> values = {0.0}) : values_(std::move(values)) {}
    void reseedFromClock() override { ++reseeds; }
    double next() override;
    void setValues(std::vector<double> v) {
        values_ = std::move(v);
        pos_ = 0;
    }
    int reseeds = 0;
    int drawn = 0;

  private:
    std::vector<double> values_;
    size_t pos_ = 0;
};

// Message boxes for tests: records every box and answers from a queue (Yes for a
// question, No guardar for the question about unsaved changes and Ok otherwise when the
// queue is empty).
class RecordingDialogs : public Dialogs {
  public:
    Answer show(const MessageBox& box) override;
    std::vector<MessageBox> shown;
    std::deque<Answer> answers;

    // Save dialogs: each request is kept, and the next path of the queue chosen (cancelled
    // when it is empty).
    std::string saveFile(const SaveRequest& request) override;
    std::vector<SaveRequest> saveRequests;
    std::deque<std::string> savePaths;
    // Number questions: answered with the next value of the queue, cancelled when empty.
    bool askWhole(const std::string& title, const std::string& label, int& value, int lo,
                  int hi) override;
    std::deque<int> wholes;
    // Lists to pick from: each is kept, answered with the next index of the queue
    // (cancelled when it is empty).
    int chooseItem(const std::string& title, const std::string& label,
                   const std::vector<std::string>& items, int current) override;
    std::vector<std::vector<std::string>> offered;
    std::deque<int> picks;
    // Open dialogs: answered with the next path of the queue, cancelled when it is empty.
    std::string openFile(const std::string& title, const std::string& folder,
                         const std::vector<std::string>& filters) override;
    std::deque<std::string> openPaths;
    // Progress windows: every fraction reported is kept; the musician cancels once
    // cancelAfter reports have come (never when negative).
    std::unique_ptr<Progress> progress(const std::string& title, const std::string& text) override;
    std::vector<double> reported;
    int cancelAfter = -1;
};

// Records every file the program asked to open; opening succeeds unless told otherwise.
class RecordingFileOpener : public FileOpener {
  public:
    bool open(const std::string& path) override {
        opened.push_back(path);
        return succeed;
    }
    std::vector<std::string> opened;
    bool succeed = true;
};

}  // namespace tamborel
