#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/storage/Database.h"

namespace devserver {

// The user that a player token acts for.
struct Session {
    std::string gameId;
    std::string userId;
};

// Player tokens: 128-bit random values bound to one user of one game. Only a hash of each token
// is stored, so the file alone lets nobody act for a player.
class SessionStore {
  public:
    explicit SessionStore(Database& db) : db_(db) {}

    // A new token for the user.
    std::string open(const std::string& gameId, const std::string& userId, std::int64_t nowMs);
    // The session of a token; none for a token that was never given out.
    std::optional<Session> find(const std::string& token) const;

  private:
    Database& db_;
};

}  // namespace devserver
