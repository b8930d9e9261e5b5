#include "server/storage/SessionStore.h"

#include "server/security/Crypto.h"

namespace devserver {

std::string SessionStore::open(const std::string& gameId, const std::string& userId,
                               std::int64_t nowMs) {
    const std::string token = randomToken();
    db_.prepare(
           "INSERT INTO sessions (token_hash, game_id, user_id, created_ms) "
           "VALUES (?1, ?2, ?3, ?4)")
        .bindBlob(1, sha256(token))
        .bind(2, gameId)
        .bind(3, userId)
        .bind(4, nowMs)
        .run();
    return token;
}

std::optional<Session> SessionStore::find(const std::string& token) const {
    auto query = db_.prepare("SELECT game_id, user_id FROM sessions WHERE token_hash = ?1");
    query.bindBlob(1, sha256(token));
    if (!query.step()) {
        return std::nullopt;
    }
    return Session{query.text(0), query.text(1)};
}

}  // namespace devserver
