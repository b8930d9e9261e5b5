/*
 * Feeds a rate limiter made-up times and checks its answers: 0 lets the call through, anything
 * above 0 is the wait until a retry. A take needs a token both from its key's bucket and from the
 * one all keys share. The last test caps how many keys are held.
 */
#include "server/security/TokenBuckets.h"

#include <gtest/gtest.h>

#include <string>

namespace devserver {
namespace {

// A burst, then one every interval; each address has its own bucket under one they share.
TEST(TokenBuckets, ABurstThenOneEveryIntervalPerKeyAndInAll) {
    TokenBuckets buckets(BucketRate{3, 1000}, BucketRate{5, 10000});
    double now = 1.7e12;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buckets.take("10.0.0.1", now), 0) << i;
    }
    EXPECT_EQ(buckets.take("10.0.0.1", now), 1000) << "the burst is spent";
    EXPECT_EQ(buckets.take("10.0.0.1", now + 400), 600);
    EXPECT_EQ(buckets.take("10.0.0.1", now + 1000), 0) << "one more came in a second";

    // Two more from another address spend what all addresses share (five at once).
    EXPECT_EQ(buckets.take("10.0.0.2", now + 1000), 0);
    // The shared five are gone, four to the first address and one to the second, so this address
    // is refused with its own three untouched.
    EXPECT_GT(buckets.take("10.0.0.3", now + 1000), 0) << "every address together is bounded";
    EXPECT_EQ(buckets.take("10.0.0.3", now + 10000), 0);
}

TEST(TokenBuckets, ARefusedTryTakesNothingAndNoIntervalMeansNoLimit) {
    TokenBuckets buckets(BucketRate{1, 1000}, BucketRate{});
    const double now = 5000;
    EXPECT_EQ(buckets.take("a", now), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(buckets.take("a", now + 500), 0);
    }
    EXPECT_EQ(buckets.take("a", now + 1000), 0) << "refusals did not push the next token away";

    TokenBuckets open(BucketRate{}, BucketRate{});
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(open.take("a", now), 0);
    }
}

TEST(TokenBuckets, ManyAddressesHoldBoundedMemory) {
    TokenBuckets buckets(BucketRate{2, 1000}, BucketRate{}, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(buckets.take("10.0.0." + std::to_string(i), 0), 0);
    }
    // Each held bucket has spent one of two tokens, so at 1000 it is full again and its slot can
    // be reused.
    EXPECT_GT(buckets.take("10.0.1.1", 0), 0) << "a new address waits while every slot is busy";
    EXPECT_EQ(buckets.take("10.0.1.1", 1000), 0) << "buckets that filled again are let go";
}

}  // namespace
}  // namespace devserver
