#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server/storage/SignInFailureStore.h"

namespace devserver {

// Slows down password guessing. Failed sign-ins are counted per account as tried from one
// address, per address over all accounts, and per account over all addresses; after a few free
// failures each further attempt must wait, twice as long after every failure, up to a limit.
// An attempt is counted as a failure when it is let through, before its password is hashed,
// so attempts sent at once each count, and a success takes its count back. The wait is never
// a lock-out: it is at most `longestWaitMs`. A right password from another address is slowed
// only once the account has failed many times from everywhere together (many addresses
// guessing it), and then by at most that wait. The counts are in the database, so the servers
// that share it slow a guesser down together.
class SignInThrottle {
  public:
    struct Policy {
        // Failures that cost nothing, for one account from one address and for one address.
        int freeAccountFailures = 3;
        int freeAddressFailures = 10;
        // Failures on one account from every address together that cost nothing.
        int freeAnywhereFailures = 20;
        // The wait after the first failure beyond the free ones, and the longest wait.
        double firstWaitMs = 1000;
        double longestWaitMs = 60 * 1000;
        // Failures older than this are forgotten.
        double forgetAfterMs = 15 * 60 * 1000;
        // Counts held at once; the oldest give way beyond it, so guessing costs no more space.
        std::size_t maxEntries = 100000;
    };

    explicit SignInThrottle(SignInFailureStore& store) : store_(store) {}
    SignInThrottle(SignInFailureStore& store, Policy policy) : store_(store), policy_(policy) {}

    // How long an attempt on the account from the address must still wait; 0 when it may go on.
    double waitMs(const std::string& account, const std::string& address, double nowMs) const;
    // Lets an attempt through when it need not wait, counting it as a failure at once (0), or
    // returns how long it must still wait and counts nothing.
    double attempt(const std::string& account, const std::string& address, double nowMs);
    // Counts a failure that no attempt counted before.
    void failed(const std::string& account, const std::string& address, double nowMs);
    // The attempt let through failed once its hash was checked: the wait that follows runs from
    // `nowMs`, the time the guesser learns of the failure, not from when the attempt came in.
    void confirmedFailure(const std::string& account, const std::string& address, double nowMs);
    // The attempt let through succeeded: clears the account's count at the address and takes
    // back the failure it counted elsewhere.
    void succeeded(const std::string& account, const std::string& address);

  private:
    double waitOf(const std::string& key, int freeFailures, double nowMs) const;
    std::int64_t forgetBeforeMs(double nowMs) const;
    static std::string accountKey(const std::string& account, const std::string& address);
    static std::string addressKey(const std::string& address);
    static std::string anywhereKey(const std::string& account);
    double waitFrom(const std::optional<SignInFailureStore::Count>& count, int freeFailures,
                    double nowMs) const;

    SignInFailureStore& store_;
    Policy policy_;
};

}  // namespace devserver
