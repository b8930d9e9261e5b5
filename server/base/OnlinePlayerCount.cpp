/*
 * Caches a player count that is costly to make. The mutex guards the cached fields but is released
 * while countNow runs, so other sign-ins need not wait for it.
 */
#include "server/base/OnlinePlayerCount.h"

#include <algorithm>

namespace devserver {

std::int64_t OnlinePlayerCount::count(std::int64_t nowMs, std::int64_t atLeast,
                                      const std::function<std::int64_t()>& countNow) {
    {
        const std::lock_guard lock(mutex_);
        const bool fresh = known_ && nowMs >= countedAtMs_ && nowMs - countedAtMs_ < intervalMs_;
        // Until a first count is known there is nothing to hand out, so early callers may count
        // side by side.
        if (fresh || (known_ && counting_)) {
            return std::max(value_, atLeast);
        }
        counting_ = true;
    }
    std::int64_t counted = 0;
    try {
        counted = countNow();
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // Without this reset, a failed count would leave the old value in use for good.
        counting_ = false;
        throw;
    }
    const std::lock_guard lock(mutex_);
    counting_ = false;
    known_ = true;
    value_ = counted;
    countedAtMs_ = nowMs;
    return std::max(value_, atLeast);
}

}  // namespace devserver
