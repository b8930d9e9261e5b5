#pragma once

#include <chrono>
#include <cstdint>

namespace platform::runtime {

// Milliseconds on a monotonic time line; the event loop, its timers and the display list's
// juggler all read the same clock, so advancing a ManualClock drives everything at once.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double nowMs() const = 0;
};

class RealClock final : public Clock {
  public:
    double nowMs() const override {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class ManualClock final : public Clock {
  public:
    double nowMs() const override { return now_; }
    void advance(double ms) { now_ += ms; }
    void set(double ms) { now_ = ms; }

  private:
    double now_ = 0;
};

}  // namespace platform::runtime
