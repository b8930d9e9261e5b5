#pragma once

#include <cstddef>
#include <string>

#include "server/storage/SignInFailureStore.h"

namespace devserver {

// Slows down password guessing. Failed sign-ins are counted per account as tried from one
// address, and per address over all accounts; after a few free failures each further attempt
// must wait, twice as long after every failure, up to a limit. The wait is never a lock-out:
// it is at most `longestWaitMs`, a right password from another address is not slowed by
// someone else's guesses, and a success clears the count of its account and address. The
// counts are in the database, so the servers that share it slow a guesser down together.
class SignInThrottle {
  public:
    struct Policy {
        // Failures that cost nothing, for one account from one address and for one address.
        int freeAccountFailures = 3;
        int freeAddressFailures = 10;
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
    void failed(const std::string& account, const std::string& address, double nowMs);
    void succeeded(const std::string& account, const std::string& address);

  private:
    double waitOf(const std::string& key, int freeFailures, double nowMs) const;
    std::int64_t forgetBeforeMs(double nowMs) const;
    static std::string accountKey(const std::string& account, const std::string& address);
    static std::string addressKey(const std::string& address);

    SignInFailureStore& store_;
    Policy policy_;
};

}  // namespace devserver
