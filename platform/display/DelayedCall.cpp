/*
 * Adds up the time it is given and makes the call when the delay is reached, carrying the surplus
 * into the next round: a repeating call with delay 1, advanced by 2.5, runs twice and keeps 0.5.
 */
#include "platform/display/DelayedCall.h"

#include <algorithm>

namespace platform::display {

DelayedCall::DelayedCall(std::function<void()> call, double delaySeconds)
    : call_(std::move(call)), delay_(std::max(0.0, delaySeconds)) {}

void DelayedCall::advanceTime(double seconds) {
    while (!completed_) {
        currentTime_ += seconds;
        if (currentTime_ < delay_) {
            return;
        }
        seconds = currentTime_ - delay_;
        const bool again = repeatCount_ == 0 || repeatCount_ > 1;
        if (again) {
            if (repeatCount_ > 1) {
                --repeatCount_;
            }
            currentTime_ = 0;
        } else {
            completed_ = true;
            currentTime_ = delay_;
        }
        // Count and clock are settled first, so the function already sees the next round's state.
        if (call_) {
            call_();
        }
        // Without a delay a repeating call runs once per advance, never in a tight loop.
        if (delay_ <= 0 || seconds <= 0) {
            return;
        }
    }
}

}  // namespace platform::display
