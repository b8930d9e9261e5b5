#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// One report of the error log, as the player's client wrote it.
struct ErrorRecord {
    std::int64_t id = 0;
    std::string gameId;
    std::string userId;
    std::optional<std::string> source;
    std::optional<std::string> error;
    std::optional<std::string> details;
    std::optional<std::string> stacktrace;
    std::vector<std::pair<std::string, std::string>> extraData;
    std::int64_t createdMs = 0;
};

// The error log of every game.
class ErrorLogStore {
  public:
    explicit ErrorLogStore(Database& db) : db_(db) {}

    // Stores the record (its id is chosen here) and returns the id.
    std::int64_t add(const ErrorRecord& record);
    // The records, oldest first; only those of one game when it is given.
    std::vector<ErrorRecord> list(const std::optional<std::string>& gameId) const;
    // How many records the user wrote in the game at or after the time.
    std::int64_t countSince(const std::string& gameId, const std::string& userId,
                            std::int64_t sinceMs) const;
    // Removes the oldest records of the game beyond the newest `keep`.
    void keepNewest(const std::string& gameId, std::int64_t keep);

  private:
    Database& db_;
};

}  // namespace devserver
