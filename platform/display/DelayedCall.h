#pragma once

#include <functional>

#include "platform/display/Animatable.h"

namespace platform::display {

// Calls a function once a time has passed on the juggler's clock, optionally again and again.
class DelayedCall : public Animatable {
  public:
    DelayedCall(std::function<void()> call, double delaySeconds);

    // How often the call is made; 0 = without end (every `delay` seconds).
    void setRepeatCount(int count) { repeatCount_ = count < 0 ? 1 : count; }
    int repeatCount() const { return repeatCount_; }
    // Seconds between the start (or the last call) and the next call.
    double delay() const { return delay_; }
    // Seconds passed towards the next call.
    double currentTime() const { return currentTime_; }

    void advanceTime(double seconds) override;
    bool isComplete() const override { return completed_; }

  private:
    std::function<void()> call_;
    double delay_;
    double currentTime_ = 0;
    int repeatCount_ = 1;
    bool completed_ = false;
};

}  // namespace platform::display
