#include "server/storage/SessionStore.h"

#include "server/base/Crypto.h"

namespace devserver {

std::string SessionStore::open(const std::string& gameId, const std::string& userId,
                               std::int64_t nowMs, std::int64_t lifetimeMs) {
    forgetExpired(nowMs - lifetimeMs);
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

void SessionStore::forgetExpired(std::int64_t expiredAtMs) {
    // A few of the oldest at a time, through the index on the time: each new session costs
    // the same however many there are, and a backlog goes over the next sign-ins. An expired
    // token that is still there is refused all the same.
    try {
        db_.prepare(
               "DELETE FROM sessions WHERE token_hash IN (SELECT token_hash FROM sessions "
               "WHERE created_ms <= ?1 ORDER BY created_ms LIMIT ?2)")
            .bind(1, expiredAtMs)
            .bind(2, static_cast<std::int64_t>(kExpiredPerSweep))
            .run();
    } catch (const TransactionConflict&) {
        // Another server's sweep took the same rows at once; the next sign-in goes on.
    }
}

std::optional<Session> SessionStore::find(const std::string& token, std::int64_t nowMs,
                                          std::int64_t lifetimeMs) const {
    auto query = db_.prepare(
        "SELECT game_id, user_id FROM sessions WHERE token_hash = ?1 AND created_ms > ?2");
    query.bindBlob(1, sha256(token)).bind(2, nowMs - lifetimeMs);
    if (!query.step()) {
        return std::nullopt;
    }
    return Session{query.text(0), query.text(1)};
}

int SessionStore::revoke(const std::optional<std::string>& gameId, const std::string& userId) {
    // When ?2 is NULL the game test holds for every row, leaving only the user id to choose by.
    db_.prepare("DELETE FROM sessions WHERE user_id = ?1 AND (?2 IS NULL OR game_id = ?2)")
        .bind(1, userId)
        .bind(2, gameId)
        .run();
    return db_.changes();
}

}  // namespace devserver
