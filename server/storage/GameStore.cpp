/*
 * Keeps one secret for each pair of game and connection id in game_connections, reading and
 * writing through the calling thread's database connection; ensureConnection combines the lookup
 * and the upsert to fill in a missing secret.
 */
#include "server/storage/GameStore.h"

#include "server/base/Crypto.h"

namespace devserver {

std::optional<std::string> GameStore::connectionSecret(const std::string& gameId,
                                                       const std::string& connectionId) const {
    auto query = db_.prepare(
        "SELECT secret FROM game_connections WHERE game_id = ?1 AND connection_id = ?2");
    query.bind(1, gameId).bind(2, connectionId);
    // No row means the pair is unknown; a stored empty secret would still come back as a value,
    // not as nullopt.
    if (!query.step()) {
        return std::nullopt;
    }
    return query.text(0);
}

void GameStore::setConnectionSecret(const std::string& gameId, const std::string& connectionId,
                                    const std::string& secret) {
    // The conflict target needs a unique key over exactly these two columns. Nothing is written
    // until run() steps the statement.
    db_.prepare(
           "INSERT INTO game_connections (game_id, connection_id, secret) VALUES (?1, ?2, ?3) "
           "ON CONFLICT (game_id, connection_id) DO UPDATE SET secret = excluded.secret")
        .bind(1, gameId)
        .bind(2, connectionId)
        .bind(3, secret)
        .run();
}

std::string GameStore::ensureConnection(const std::string& gameId,
                                        const std::string& connectionId) {
    // An existing secret is returned unchanged, so repeated calls do not replace it.
    if (auto secret = connectionSecret(gameId, connectionId)) {
        return *secret;
    }
    const std::string secret = toHex(randomBytes(32));
    setConnectionSecret(gameId, connectionId, secret);
    return secret;
}

std::vector<std::string> GameStore::connectionIds(const std::string& gameId) const {
    Statement statement = db_.prepare(
        "SELECT connection_id FROM game_connections WHERE game_id = ? ORDER BY connection_id");
    statement.bind(1, gameId);
    std::vector<std::string> ids;
    // A game without connections yields an empty list.
    while (statement.step()) {
        ids.push_back(statement.text(0));
    }
    return ids;
}

}  // namespace devserver
