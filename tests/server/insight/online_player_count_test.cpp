#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "server/base/OnlinePlayerCount.h"

namespace devserver {
namespace {

// The count is taken at most once per interval of the server's clock; in between, and while a
// count fails, the last one answers, never below the player signing in.
TEST(OnlinePlayerCount, CountsAtMostOncePerIntervalOfTheClock) {
    OnlinePlayerCount online(1000);
    std::int64_t stored = 5;
    int counted = 0;
    const auto countNow = [&] {
        ++counted;
        return stored;
    };
    struct Step {
        std::int64_t nowMs;
        std::int64_t stored;
        std::int64_t expected;
        int countsSoFar;
    };
    const Step steps[] = {
        {0, 5, 5, 1},     // the first call counts
        {999, 9, 5, 1},   // within the interval: the last count
        {1000, 9, 9, 2},  // a full interval later: counted again
        {500, 3, 3, 3},   // the clock went back: counted again
        {600, 0, 3, 3},   // within the interval again
        {1600, 0, 1, 4},  // nobody else: the player signing in is there
    };
    for (const Step& step : steps) {
        stored = step.stored;
        EXPECT_EQ(online.count(step.nowMs, 1, countNow), step.expected) << "at " << step.nowMs;
        EXPECT_EQ(counted, step.countsSoFar) << "at " << step.nowMs;
    }
}

TEST(OnlinePlayerCount, AFailedCountIsTriedAgainByTheNextCall) {
    OnlinePlayerCount online(1000);
    EXPECT_THROW(online.count(0, 1, []() -> std::int64_t { throw std::runtime_error("down"); }),
                 std::runtime_error);
    EXPECT_EQ(online.count(1, 1, [] { return std::int64_t{7}; }), 7);
}

}  // namespace
}  // namespace devserver
