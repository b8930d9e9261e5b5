#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace devserver {

// The players online as sign-ins answer it: counted from the sessions at most once per interval
// of the server's clock, and the last count handed out in between, so that a sign-in costs the
// same whatever the number of players (a count over every recent session would not). While one
// thread counts, the others answer the last count rather than wait or count as well.
class OnlinePlayerCount {
  public:
    explicit OnlinePlayerCount(std::int64_t intervalMs = 1000) : intervalMs_(intervalMs) {}

    // The count at nowMs: `countNow()` when the last count is older than the interval (or the
    // clock went back), the last count otherwise. Never below `atLeast` (the player signing in
    // is online).
    std::int64_t count(std::int64_t nowMs, std::int64_t atLeast,
                       const std::function<std::int64_t()>& countNow);

  private:
    const std::int64_t intervalMs_;
    std::mutex mutex_;
    bool known_ = false;
    bool counting_ = false;
    std::int64_t value_ = 0;
    std::int64_t countedAtMs_ = 0;
};

}  // namespace devserver
