#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Services the window logic needs from the outside world, behind small interfaces so that
// tests can stand in for the musician: message boxes, random numbers, opening a file.
namespace tamborel {

inline const std::string kProgramTitle = "Caja de Ritmos Virtual Tamborel";

enum class Buttons { Ok, YesNo };
enum class Icon { None, Critical, Exclamation, Information };
enum class Answer { Ok, Yes, No };

struct MessageBox {
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    std::string title = kProgramTitle;
    bool operator==(const MessageBox&) const = default;
};

// Shows a message box and returns the answer.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual Answer show(const MessageBox& box) = 0;
};

// Random numbers uniform in [0, 1), re-seeded from the clock on request.
class Random {
  public:
    virtual ~Random() = default;
    virtual void reseedFromClock() = 0;
    virtual double next() = 0;
    // Int(k x r), the classic way of drawing a whole number 0 .. k-1.
    int draw(int k);
};

// The standard generator: a Mersenne twister seeded from the system clock.
class ClockRandom : public Random {
  public:
    ClockRandom();
    ~ClockRandom() override;
    void reseedFromClock() override;
    double next() override;

  private:
    struct Impl;
    Impl* impl_;
};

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
// question and Ok otherwise when the queue is empty).
class RecordingDialogs : public Dialogs {
  public:
    Answer show(const MessageBox& box) override;
    std::vector<MessageBox> shown;
    std::deque<Answer> answers;
};

// Opens a file in the desktop's program for it (the text editor for a text file).
class FileOpener {
  public:
    virtual ~FileOpener() = default;
    // Returns false when nothing could open it.
    virtual bool open(const std::string& path) = 0;
};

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
