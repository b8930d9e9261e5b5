#include "server/security/TokenBuckets.h"

#include <algorithm>

namespace devserver {

TokenBuckets::TokenBuckets(BucketRate perKey, BucketRate global, std::size_t maxKeys)
    : perKey_(perKey), global_(global), maxKeys_(maxKeys), shared_{global.burst, 0} {}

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

double TokenBuckets::waitFor(const Bucket& bucket, const BucketRate& rate) {
    if (rate.intervalMs <= 0 || bucket.tokens >= 1) {
        return 0;
    }
    return std::max(1.0, (1 - bucket.tokens) * rate.intervalMs);
}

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
