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

    // A new token for the user. Tokens older than the lifetime are forgotten on the way.
    std::string open(const std::string& gameId, const std::string& userId, std::int64_t nowMs,
                     std::int64_t lifetimeMs);
    // The session of a token made less than the lifetime ago; none for a token that was never
    // given out, has expired or was revoked.
    std::optional<Session> find(const std::string& token, std::int64_t nowMs,
                                std::int64_t lifetimeMs) const;
    // Ends every session of the user in the game (of every game when none is given); returns
    // how many there were.
    int revoke(const std::optional<std::string>& gameId, const std::string& userId);

    // Expired sessions that one sign-in forgets at most.
    static constexpr int kExpiredPerSweep = 64;

  private:
    void forgetExpired(std::int64_t expiredAtMs);

    Database& db_;
};

}  // namespace devserver
