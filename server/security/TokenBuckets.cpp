/*
 * Limits how often calls may happen, with one token bucket per key and one shared by all keys, and
 * reads and writes the text form of a rate. take() refills both buckets for the time passed, and
 * spends a token from each only when neither asks for a wait. It holds the mutex throughout; the
 * helpers that change buckets take no lock themselves. An interval of zero or less means no limit.
 */
#include "server/security/TokenBuckets.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace devserver {

namespace {

// A whole number of plain digits, within what a rate may hold.
std::optional<long long> wholeNumber(std::string_view digits) {
    long long value = 0;
    // Nine digits always fit, and the sign check is needed because from_chars accepts a minus.
    if (digits.empty() || digits.size() > 9 || digits.front() == '+' || digits.front() == '-') {
        return std::nullopt;
    }
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

BucketRate parseBucketRate(std::string_view text) {
    if (text == "off") {
        return BucketRate{};
    }
    const auto slash = text.find('/');
    const auto burst = wholeNumber(text.substr(0, slash));
    const auto interval =
        slash == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(slash + 1));
    // "20" lacks an interval and "5/1/2" leaves "1/2" as one, so both throw. Zero is refused too,
    // as it would read as no limit.
    if (!burst || !interval || *burst < 1 || *interval < 1) {
        throw std::invalid_argument(
            "a rate is BURST/MS, as in 20/10000 (a burst of 20, then one "
            "every 10000 ms), or off; not \"" +
            std::string(text) + "\"");
    }
    return BucketRate{static_cast<double>(*burst), static_cast<double>(*interval)};
}

std::string describeBucketRate(const BucketRate& rate) {
    if (rate.intervalMs <= 0) {
        return "off";
    }
    return std::to_string(static_cast<long long>(rate.burst)) + "/" +
           std::to_string(static_cast<long long>(rate.intervalMs));
}

TokenBuckets::TokenBuckets(BucketRate perKey, BucketRate global, std::size_t maxKeys)
    : perKey_(perKey), global_(global), maxKeys_(maxKeys), shared_{global.burst, 0} {}

// Returns whether the bucket is full. At 20/10000, a bucket with 3 tokens holds 5.5 after 25000
// ms. A clock that steps back adds nothing and leaves atMs alone, so no stretch of time is
// credited twice.
bool TokenBuckets::refill(Bucket& bucket, const BucketRate& rate, double nowMs) {
    if (rate.intervalMs <= 0) {
        return true;
    }
    if (nowMs > bucket.atMs) {
        bucket.tokens =
            std::min(rate.burst, bucket.tokens + (nowMs - bucket.atMs) / rate.intervalMs);
    }
    bucket.atMs = std::max(bucket.atMs, nowMs);
    return bucket.tokens >= rate.burst;
}

// With 0.25 tokens and an interval of 10000 the wait is 7500 ms; a shortage never reports less
// than 1 ms.
double TokenBuckets::waitFor(const Bucket& bucket, const BucketRate& rate) {
    if (rate.intervalMs <= 0 || bucket.tokens >= 1) {
        return 0;
    }
    return std::max(1.0, (1 - bucket.tokens) * rate.intervalMs);
}

// A full bucket behaves just like a new one, so dropping it loses nothing.
void TokenBuckets::forgetFullBuckets(double nowMs) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        it = refill(it->second, perKey_, nowMs) ? buckets_.erase(it) : std::next(it);
    }
}

double TokenBuckets::take(const std::string& key, double nowMs) {
    const std::lock_guard lock(*mutex_);
    refill(shared_, global_, nowMs);
    auto found = buckets_.find(key);
    if (found == buckets_.end() && perKey_.intervalMs > 0) {
        if (buckets_.size() >= maxKeys_) {
            forgetFullBuckets(nowMs);
        }
        if (buckets_.size() >= maxKeys_) {
            // Every bucket held is still partly spent, so a new key is turned away for one
            // interval, while known keys carry on.
            return perKey_.intervalMs;
        }
        found = buckets_.emplace(key, Bucket{perKey_.burst, nowMs}).first;
    }
    Bucket* own = found == buckets_.end() ? nullptr : &found->second;
    if (own != nullptr) {
        refill(*own, perKey_, nowMs);
    }
    const double wait =
        std::max(own != nullptr ? waitFor(*own, perKey_) : 0.0, waitFor(shared_, global_));
    // Returning before either token is taken means a refused call does not lengthen the next wait.
    if (wait > 0) {
        return wait;
    }
    if (own != nullptr) {
        own->tokens -= 1;
    }
    if (global_.intervalMs > 0) {
        shared_.tokens -= 1;
    }
    return 0;
}

}  // namespace devserver
