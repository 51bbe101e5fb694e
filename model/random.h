#pragma once

// The random numbers the pattern generators draw from (tests put their own in its place).
namespace tamborel {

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

}  // namespace tamborel
