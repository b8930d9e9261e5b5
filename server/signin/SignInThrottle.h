#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace devserver {

// Slows down password guessing. Failed sign-ins are counted per account as tried from one
// address, and per address over all accounts; after a few free failures each further attempt
// must wait, twice as long after every failure, up to a limit. The wait is never a lock-out:
// it is at most `longestWaitMs`, a right password from another address is not slowed by
// someone else's guesses, and a success clears the count of its account and address.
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
        // Counts held at once; the oldest give way beyond it, so guessing costs no memory.
        std::size_t maxEntries = 100000;
    };

    SignInThrottle() = default;
    explicit SignInThrottle(Policy policy) : policy_(policy) {}

    // How long an attempt on the account from the address must still wait; 0 when it may go on.
    double waitMs(const std::string& account, const std::string& address, double nowMs) const;
    void failed(const std::string& account, const std::string& address, double nowMs);
    void succeeded(const std::string& account, const std::string& address);

  private:
    struct Count {
        int failures = 0;
        double lastFailureMs = 0;
    };
    double waitOf(const std::string& key, int freeFailures, double nowMs) const;
    void count(const std::string& key, double nowMs);
    static std::string accountKey(const std::string& account, const std::string& address);

    Policy policy_;
    std::map<std::string, Count> counts_;
};

}  // namespace devserver
