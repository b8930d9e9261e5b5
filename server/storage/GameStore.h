#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// The per-game configuration kept in storage: the shared secret of each connection, with which
// a game's own server signs the user ids it lets connect.
class GameStore {
  public:
    explicit GameStore(Database& db) : db_(db) {}

    // The connection's secret, if the game has that connection.
    std::optional<std::string> connectionSecret(const std::string& gameId,
                                                const std::string& connectionId) const;
    // Sets (or replaces) the connection's secret.
    void setConnectionSecret(const std::string& gameId, const std::string& connectionId,
                             const std::string& secret);
    // The connection's secret, made from fresh random bytes when it has none yet.
    std::string ensureConnection(const std::string& gameId, const std::string& connectionId);
    // The ids of the game's connections, in their order.
    std::vector<std::string> connectionIds(const std::string& gameId) const;

  private:
    Database& db_;
};

}  // namespace devserver
