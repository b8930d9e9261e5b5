/*
 * Keeps two independent records of a run of failed accepts: the wait, which doubles per failure,
 * and the log state, which limits lines by time. failedNow() feeds the steady clock to failed()
 * and writes the line that its Step asks for.
 */
#include "server/net/AcceptBackoff.h"

#include <algorithm>

#include "platform/runtime/Log.h"

namespace devserver {

AcceptBackoff::Step AcceptBackoff::failed(double nowMs) {
    // The waits run 10, 20, 40, up to 640, then stay at 1000 ms, since 1280 is capped.
    wait_ = wait_.count() == 0 ? kFirstWait : std::min(wait_ * 2, kLongestWait);
    Step step;
    step.wait = wait_;
    // loggedOnce_ lets the first failure through even when the clock reads under 1000, as
    // lastLogMs_ starts at 0.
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
    // The log state stays, so failures mixed with successes still share one log interval.
    wait_ = std::chrono::milliseconds(0);
}

std::chrono::milliseconds AcceptBackoff::failedNow(std::string_view listener,
                                                   std::string_view reason) {
    const double nowMs = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    const Step step = failed(nowMs);
    if (step.log) {
        platform::runtime::Log::warning(platform::runtime::logLine(
            listener, " - accept(): ", reason, "; trying again in ", step.wait.count(), " ms (",
            step.unlogged, " more failures since the last note)"));
    }
    return step.wait;
}

}  // namespace devserver
