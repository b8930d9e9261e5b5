#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// The counts of failed sign-ins, in the database so that every server on it slows down the
// same guesser. A counter is named by a key of the caller's (an account at an address, an
// address); only its digest is stored, so the table holds no names or addresses.
class SignInFailureStore {
  public:
    struct Count {
        int failures = 0;
        std::int64_t lastFailureMs = 0;
    };

    explicit SignInFailureStore(Database& db) : db_(db) {}

    // The failures of the counter since `sinceMs`: none when its last failure is older.
    std::optional<Count> count(const std::string& key, std::int64_t sinceMs) const;
    // Counts one failure at `nowMs` on each counter, in one transaction. Counters whose last
    // failure is at or before `forgetBeforeMs` start again from one; beyond `maxCounters`, the
    // oldest give way.
    void countFailure(const std::vector<std::string>& keys, std::int64_t nowMs,
                      std::int64_t forgetBeforeMs, std::size_t maxCounters);
    void clear(const std::string& key);
    // In one write transaction: reads the counters' counts (as `count` with `forgetBeforeMs`),
    // asks `waitFor` how long they make the attempt wait, and only when that is 0 counts one
    // failure on each, as countFailure does. Returns the wait. Attempts made at once so each
    // see those made before them, whatever server of the database they reach.
    double reserve(const std::vector<std::string>& keys, std::int64_t nowMs,
                   std::int64_t forgetBeforeMs, std::size_t maxCounters,
                   const std::function<double(const std::vector<std::optional<Count>>&)>& waitFor);
    // Takes back one failure from each counter that has one (an attempt that succeeded).
    void uncount(const std::vector<std::string>& keys);

  private:
    Database& db_;
};

}  // namespace devserver
