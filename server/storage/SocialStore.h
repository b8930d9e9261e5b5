#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// A local test user of the social stand-in.
struct SocialUser {
    std::string id;
    std::string name;
};

// A friend of a user, and whether the friend has signed in to the asking application.
struct SocialFriend {
    SocialUser user;
    bool installed = false;
};

// An authorisation code waiting to be exchanged for an access token.
struct AuthorizationGrant {
    std::string userId;
    std::string appId;
    std::string redirectUri;
    std::string codeChallenge;
    std::int64_t expiresMs = 0;
};

// A valid access token: whom it stands for and which application it was issued to.
struct AccessGrant {
    std::string userId;
    std::string appId;
};

// The social stand-in's users, friendships, authorisation codes and access tokens. Codes and
// tokens are stored as hashes only.
class SocialStore {
  public:
    explicit SocialStore(Database& db) : db_(db) {}

    // A new user with a fresh random numeric id.
    SocialUser createUser(const std::string& name, std::int64_t nowMs);
    std::optional<SocialUser> findUser(const std::string& id) const;
    // The user with this id, else the first user with this name.
    std::optional<SocialUser> findUserByIdOrName(const std::string& idOrName) const;
    // Every user, in the order they were made.
    std::vector<SocialUser> users() const;
    // How many users there are, and how many were made at or after the time.
    std::int64_t userCount() const;
    std::int64_t usersCreatedSince(std::int64_t sinceMs) const;

    // Makes the two users friends of each other (again is no error).
    void addFriends(const std::string& a, const std::string& b);
    // The user's friends, each marked installed when it signed in to the application.
    std::vector<SocialFriend> friends(const std::string& userId, const std::string& appId) const;

    // Records that the user signed in to the application.
    void markInstalled(const std::string& userId, const std::string& appId);

    // Stores a grant under a new random code and returns the code.
    std::string createCode(const AuthorizationGrant& grant);
    // The grant of a code, which is used up by this call whatever the caller decides.
    std::optional<AuthorizationGrant> takeCode(const std::string& code);

    // A new random access token for the user and application.
    std::string createToken(const std::string& userId, const std::string& appId,
                            std::int64_t expiresMs);
    // The grant of a token that has not expired.
    std::optional<AccessGrant> findToken(const std::string& token, std::int64_t nowMs) const;

  private:
    Database& db_;
};

}  // namespace devserver
