#pragma once

#include <cstddef>
#include <cstdint>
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

  private:
    Database& db_;
};

}  // namespace devserver
