/*
 * Turns counts of failed sign-ins into waiting times. Each failure is counted under two keys, the
 * account with its address and the address alone, and the longer of their two waits applies.
 * Asking for the wait changes no count; only failed and succeeded do.
 */
#include "server/signin/SignInThrottle.h"

#include <algorithm>
#include <cmath>

namespace devserver {

std::string SignInThrottle::accountKey(const std::string& account, const std::string& address) {
    // The address comes first and can hold no line break, so no account name can pose as it.
    return "account\n" + address + "\n" + account;
}

double SignInThrottle::waitOf(const std::string& key, int freeFailures, double nowMs) const {
    const auto found = counts_.find(key);
    // An outdated count is ignored here even while it is still stored; count restarts it at the
    // next failure.
    if (found == counts_.end() || found->second.failures <= freeFailures ||
        found->second.lastFailureMs + policy_.forgetAfterMs <= nowMs) {
        return 0;
    }
    // With the default 3 free failures, the 4th gives 1000 ms, the 5th 2000 ms, and the 10th 64000
    // ms, cut to 60000.
    const int beyond = found->second.failures - freeFailures - 1;
    const double wait =
        std::min(policy_.longestWaitMs, policy_.firstWaitMs * std::pow(2.0, std::min(beyond, 30)));
    return std::max(0.0, found->second.lastFailureMs + wait - nowMs);
}

double SignInThrottle::waitMs(const std::string& account, const std::string& address,
                              double nowMs) const {
    return std::max(waitOf(accountKey(account, address), policy_.freeAccountFailures, nowMs),
                    waitOf("address\n" + address, policy_.freeAddressFailures, nowMs));
}

void SignInThrottle::count(const std::string& key, double nowMs) {
    Count& entry = counts_[key];
    if (entry.lastFailureMs + policy_.forgetAfterMs <= nowMs) {
        entry.failures = 0;
    }
    ++entry.failures;
    entry.lastFailureMs = nowMs;
}

void SignInThrottle::failed(const std::string& account, const std::string& address, double nowMs) {
    // One failure can add two entries, hence the room for 2. Outdated counts go first, and the
    // oldest only if that was not enough.
    if (counts_.size() + 2 > policy_.maxEntries) {
        std::erase_if(counts_, [&](const auto& entry) {
            return entry.second.lastFailureMs + policy_.forgetAfterMs <= nowMs;
        });
        while (counts_.size() + 2 > policy_.maxEntries && !counts_.empty()) {
            const auto oldest =
                std::min_element(counts_.begin(), counts_.end(), [](const auto& a, const auto& b) {
                    return a.second.lastFailureMs < b.second.lastFailureMs;
                });
            counts_.erase(oldest);
        }
    }
    count(accountKey(account, address), nowMs);
    count("address\n" + address, nowMs);
}

void SignInThrottle::succeeded(const std::string& account, const std::string& address) {
    // The address keeps its own count, so signing in to one account does not wipe out failures on
    // others.
    counts_.erase(accountKey(account, address));
}

}  // namespace devserver
