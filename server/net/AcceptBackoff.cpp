#include "server/net/AcceptBackoff.h"

#include <algorithm>

namespace devserver {

AcceptBackoff::Step AcceptBackoff::failed(double nowMs) {
    wait_ = wait_.count() == 0 ? kFirstWait : std::min(wait_ * 2, kLongestWait);
    Step step;
    step.wait = wait_;
    if (!loggedOnce_ || nowMs - lastLogMs_ >= kLogIntervalMs) {
        step.log = true;
        step.unlogged = unlogged_;
        loggedOnce_ = true;
        lastLogMs_ = nowMs;
        unlogged_ = 0;
    } else {
        ++unlogged_;
    }
    return step;
}

void AcceptBackoff::succeeded() {
    wait_ = std::chrono::milliseconds(0);
}

}  // namespace devserver
