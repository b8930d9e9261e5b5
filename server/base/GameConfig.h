#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/base/BigDBConfig.h"
#include "server/base/ServerDefaults.h"
#include "server/base/VaultLimits.h"

namespace devserver {

// The shared secret of one connection of a game: the game's own server signs user ids with it
// so that they may sign in through the plain connect method.
struct ConnectionSecret {
    std::string connectionId;
    std::string secret;
};

// Checks an identity of an outside service (the claimed user or app id and its proof, such as a
// session ticket) and returns the service's user id when it holds. The devserver ships none,
// since it cannot reach those services.
using IdentityVerifier =
    std::function<std::optional<std::string>(const std::string& userId, const std::string& proof)>;

// The game that the devserver serves.
struct GameConfig {
    // The backend game id that clients send.
    std::string gameId = kDefaultGameId;
    // The social application whose access tokens sign players in.
    std::string facebookAppId = kDefaultFacebookAppId;
    // Connections with their secrets, stored at start. The "public" connection always exists: it
    // gets a random secret the first time the database sees the game.
    std::vector<ConnectionSecret> connections;
    // Registration of simple users needs a solved captcha.
    bool requireCaptcha = false;
    // Clients may credit coins to their own vault and give themselves items. Off, only the
    // admin commands and paid payments add to a vault.
    bool allowClientCredit = false;
    // Serves the stand-in payment page, where anyone who holds a payment's id pays it for
    // nothing. Off, the stand-in provider refuses to start payments. Refused unless the host is
    // a loopback address.
    bool testPayments = false;
    // What one player's vault may hold.
    VaultLimits vault;
    // Enables Kongregate and Steam sign-in; empty answers "not enabled".
    IdentityVerifier kongregateVerifier;
    IdentityVerifier steamVerifier;
    // The tables and indexes of the game's object database.
    BigDBConfig bigdb;
    // How long a player token acts for its player; signing in again gives a new one.
    std::int64_t sessionLifetimeMs = 30ll * 24 * 60 * 60 * 1000;
};

}  // namespace devserver
