#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace devserver {

// How fast something may happen: a burst of `burst` at once, then one more every `intervalMs`.
// An interval of 0 or less lets everything through.
struct BucketRate {
    double burst = 0;
    double intervalMs = 0;
};

// A rate as an operator writes it: "BURST/MS" (a burst of BURST, then one every MS ms; "20/10000")
// or "off" for no limit. Throws std::invalid_argument for anything else.
BucketRate parseBucketRate(std::string_view text);
// The same rate in that form.
std::string describeBucketRate(const BucketRate& rate);

// Token buckets per key (a client's address) under one bucket that every key shares: a try
// takes a token from both or from neither. Memory stays bounded: the buckets of keys that have
// filled up again are the same as new ones and are let go, and past maxKeys keys a new key is
// refused until some have. Safe to use from several threads.
class TokenBuckets {
  public:
    TokenBuckets(BucketRate perKey, BucketRate global, std::size_t maxKeys = 100000);

    // Takes a token for the key: 0 when it got one, otherwise how many ms until it could.
    double take(const std::string& key, double nowMs);

  private:
    struct Bucket {
        double tokens = 0;
        double atMs = 0;
    };
    // The bucket refilled up to now; true when it now holds its whole burst.
    static bool refill(Bucket& bucket, const BucketRate& rate, double nowMs);
    static double waitFor(const Bucket& bucket, const BucketRate& rate);
    void forgetFullBuckets(double nowMs);

    BucketRate perKey_;
    BucketRate global_;
    std::size_t maxKeys_;
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    Bucket shared_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace devserver
