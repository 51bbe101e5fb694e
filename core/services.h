#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Services the window logic needs from the outside world, behind small interfaces so that
// tests can stand in for the musician (their stand-ins are in testing/test_services.h): message
// boxes, random numbers, opening a file.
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

// Opens a file in the desktop's program for it (the text editor for a text file).
class FileOpener {
  public:
    virtual ~FileOpener() = default;
    // Returns false when nothing could open it.
    virtual bool open(const std::string& path) = 0;
};

}  // namespace tamborel
