/*
 * Computes how long a sign-in must wait from failure counts kept in the store under three keys,
 * the longest of the three waits being the answer. A caller first asks attempt(), which counts a
 * failure in advance, and then reports the result through confirmedFailure() or succeeded(). A
 * failure that skipped attempt() goes to failed() instead. This class holds only the policy; the
 * time is passed in by the caller.
 */
#include "server/security/SignInThrottle.h"

#include <algorithm>
#include <cmath>

namespace devserver {

std::string SignInThrottle::accountKey(const std::string& account, const std::string& address) {
    // The address comes first and can hold no line break, so no account name can pose as it.
    return "account\n" + address + "\n" + account;
}

std::string SignInThrottle::addressKey(const std::string& address) {
    return "address\n" + address;
}

std::string SignInThrottle::anywhereKey(const std::string& account) {
    return "anywhere\n" + account;
}

std::int64_t SignInThrottle::forgetBeforeMs(double nowMs) const {
    return static_cast<std::int64_t>(std::floor(nowMs - policy_.forgetAfterMs));
}

double SignInThrottle::waitOf(const std::string& key, int freeFailures, double nowMs) const {
    return waitFrom(store_.count(key, forgetBeforeMs(nowMs)), freeFailures, nowMs);
}

// With 3 free failures and a first wait of 1000 ms, the 4th failure costs 1000, the 5th 2000 and
// the 9th 32000; the 10th would cost 64000 and is cut to 60000. Time already passed since the last
// failure is subtracted.
double SignInThrottle::waitFrom(const std::optional<SignInFailureStore::Count>& count,
                                int freeFailures, double nowMs) const {
    if (!count || count->failures <= freeFailures) {
        return 0;
    }
    const int beyond = count->failures - freeFailures - 1;
    const double wait =
        std::min(policy_.longestWaitMs, policy_.firstWaitMs * std::pow(2.0, std::min(beyond, 30)));
    return std::max(0.0, static_cast<double>(count->lastFailureMs) + wait - nowMs);
}

// Only reads, so the answer can be outdated by the time a password is checked; attempt() is the
// call that decides.
double SignInThrottle::waitMs(const std::string& account, const std::string& address,
                              double nowMs) const {
    return std::max({waitOf(accountKey(account, address), policy_.freeAccountFailures, nowMs),
                     waitOf(addressKey(address), policy_.freeAddressFailures, nowMs),
                     waitOf(anywhereKey(account), policy_.freeAnywhereFailures, nowMs)});
}

double SignInThrottle::attempt(const std::string& account, const std::string& address,
                               double nowMs) {
    // Same order as the keys passed below, because counts[i] is judged against freeFailures[i].
    const int freeFailures[] = {policy_.freeAccountFailures, policy_.freeAddressFailures,
                                policy_.freeAnywhereFailures};
    return store_.reserve(
        {accountKey(account, address), addressKey(address), anywhereKey(account)},
        static_cast<std::int64_t>(nowMs), forgetBeforeMs(nowMs), policy_.maxEntries,
        [&](const std::vector<std::optional<SignInFailureStore::Count>>& counts) {
            double wait = 0;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                wait = std::max(wait, waitFrom(counts[i], freeFailures[i], nowMs));
            }
            return wait;
        });
}

void SignInThrottle::failed(const std::string& account, const std::string& address, double nowMs) {
    store_.countFailure({accountKey(account, address), addressKey(address), anywhereKey(account)},
                        static_cast<std::int64_t>(nowMs), forgetBeforeMs(nowMs),
                        policy_.maxEntries);
}

void SignInThrottle::confirmedFailure(const std::string& account, const std::string& address,
                                      double nowMs) {
    // Moves the time without counting again: if an attempt came in at 0 and its hash took 300 ms,
    // the wait runs from 300.
    store_.markLastFailure(
        {accountKey(account, address), addressKey(address), anywhereKey(account)},
        static_cast<std::int64_t>(nowMs));
}

void SignInThrottle::succeeded(const std::string& account, const std::string& address) {
    // Only the account's own count is wiped. The other two are shared with other attempts and give
    // back just one failure; clearing them would let a guesser reset an address by signing in to
    // an account of their own.
    store_.clear(accountKey(account, address));
    store_.uncount({addressKey(address), anywhereKey(account)});
}

}  // namespace devserver
