#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// A user who registered with a user name and password.
struct SimpleUser {
    std::string username;
    std::optional<std::string> email;
    std::string passwordHash;
    std::string userId;
};

// A user of a game as an operator sees it: how it first signed in, when, and for a simple user
// its name and e-mail address (empty for the others).
struct GameUser {
    std::string userId;
    std::string kind;
    std::int64_t createdMs = 0;
    std::string username;
    std::string email;
};

// The users of each game, whatever way they signed in, and the simple users' credentials.
class UserStore {
  public:
    explicit UserStore(Database& db) : db_(db) {}

    // Adds the user if the game does not have it yet; the kind says how it first signed in.
    void ensureUser(const std::string& gameId, const std::string& userId, const std::string& kind,
                    std::int64_t nowMs);
    // True when the game has a user with this id.
    bool hasUser(const std::string& gameId, const std::string& userId) const;
    // Every user of the game, the oldest first.
    std::vector<GameUser> users(const std::string& gameId) const;

    // The simple user whose user name or e-mail address (either, without regard to case) is given.
    std::optional<SimpleUser> findSimpleUser(const std::string& gameId,
                                             const std::string& usernameOrEmail) const;
    // True when another simple user already has the user name, or the e-mail address.
    bool usernameTaken(const std::string& gameId, const std::string& username) const;
    bool emailTaken(const std::string& gameId, const std::string& email) const;
    // Adds a simple user and its game user in one transaction; false when the name was taken
    // in the meantime.
    bool createSimpleUser(const std::string& gameId, const SimpleUser& user, std::int64_t nowMs);

  private:
    Database& db_;
};

}  // namespace devserver
