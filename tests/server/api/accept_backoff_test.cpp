#include "server/net/AcceptBackoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using devserver::AcceptBackoff;
using std::chrono::milliseconds;

TEST(AcceptBackoff, FailuresWaitLongerAndLogAtMostOnceASecond) {
    AcceptBackoff backoff;
    std::vector<milliseconds> waits;
    int logged = 0;
    // Ten thousand failures in quick succession, a millisecond apart: ten seconds in all.
    double now = 0;
    for (int i = 0; i < 10000; ++i, now += 1) {
        const auto step = backoff.failed(now);
        waits.push_back(step.wait);
        logged += step.log ? 1 : 0;
    }
    EXPECT_EQ(waits[0], AcceptBackoff::kFirstWait);
    EXPECT_GT(waits[1], waits[0]);
    EXPECT_EQ(waits.back(), AcceptBackoff::kLongestWait);
    for (std::size_t i = 1; i < waits.size(); ++i) {
        EXPECT_GE(waits[i], waits[i - 1]);
    }
    EXPECT_EQ(logged, 10) << "one note a second";

    const auto next = backoff.failed(now + 1000);
    EXPECT_TRUE(next.log);
    EXPECT_EQ(next.unlogged, 999u) << "the note counts the failures it stood for";

    // Once an accept works again, the next failure starts over with a short wait.
    backoff.succeeded();
    EXPECT_EQ(backoff.failed(now + 1001).wait, AcceptBackoff::kFirstWait);
}

}  // namespace
