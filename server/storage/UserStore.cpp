/*
 * Reads and writes two tables: users, with a row for a user of a game whatever way it signed in,
 * and simple_users, with the credentials of those who registered by name. The queries are bound to
 * a game id, so two games can hold the same user name. createSimpleUser fills both tables in one
 * write transaction and uses the lookups here for its checks.
 */
#include "server/storage/UserStore.h"

namespace devserver {

void UserStore::ensureUser(const std::string& gameId, const std::string& userId,
                           const std::string& kind, std::int64_t nowMs) {
    // A row that is already there stays as it is: signing in again with another kind changes
    // neither kind nor created_ms.
    db_.prepare(
           "INSERT OR IGNORE INTO users (game_id, user_id, kind, created_ms) "
           "VALUES (?1, ?2, ?3, ?4)")
        .bind(1, gameId)
        .bind(2, userId)
        .bind(3, kind)
        .bind(4, nowMs)
        .run();
}

bool UserStore::hasUser(const std::string& gameId, const std::string& userId) const {
    auto query = db_.prepare("SELECT 1 FROM users WHERE game_id = ?1 AND user_id = ?2");
    return query.bind(1, gameId).bind(2, userId).step();
}

std::optional<SimpleUser> UserStore::findSimpleUser(const std::string& gameId,
                                                    const std::string& usernameOrEmail) const {
    // The text may be one user's name and another's e-mail address. The comparison in ORDER BY
    // gives 1 for the first and 0 for the second, so with DESC the user name wins.
    auto query = db_.prepare(
        "SELECT username, email, password_hash, user_id FROM simple_users "
        "WHERE game_id = ?1 AND (username = ?2 OR email = ?2) "
        "ORDER BY username = ?2 DESC LIMIT 1");
    query.bind(1, gameId).bind(2, usernameOrEmail);
    if (!query.step()) {
        return std::nullopt;
    }
    return SimpleUser{query.text(0), query.optionalText(1), query.text(2), query.text(3)};
}

bool UserStore::usernameTaken(const std::string& gameId, const std::string& username) const {
    auto query = db_.prepare("SELECT 1 FROM simple_users WHERE game_id = ?1 AND username = ?2");
    return query.bind(1, gameId).bind(2, username).step();
}

bool UserStore::emailTaken(const std::string& gameId, const std::string& email) const {
    auto query = db_.prepare("SELECT 1 FROM simple_users WHERE game_id = ?1 AND email = ?2");
    return query.bind(1, gameId).bind(2, email).step();
}

bool UserStore::createSimpleUser(const std::string& gameId, const SimpleUser& user,
                                 std::int64_t nowMs) {
    return inWriteTransaction(db_, [&](Transaction& transaction) -> bool {
        // Registrations of a game take turns, so that a name or e-mail taken meanwhile
        // answers "taken" rather than a failed insert.
        transaction.lockKey("simple users\n" + gameId);
        // These checks come after the lock, so their answers still hold at the inserts below. An
        // id the game already has is refused too, whatever its kind. Nothing has been written when
        // this returns false.
        if (usernameTaken(gameId, user.username) || hasUser(gameId, user.userId) ||
            (user.email && emailTaken(gameId, *user.email))) {
            return false;
        }
        db_.prepare(
               "INSERT INTO simple_users (game_id, username, email, password_hash, user_id) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, gameId)
            .bind(2, user.username)
            .bind(3, user.email)
            .bind(4, user.passwordHash)
            .bind(5, user.userId)
            .run();
        // hasUser found no such id above, so this adds a new row and the kind "simple" is really
        // stored.
        ensureUser(gameId, user.userId, "simple", nowMs);
        transaction.commit();
        return true;
    });
}

std::vector<GameUser> UserStore::users(const std::string& gameId) const {
    // The LEFT JOIN keeps users without a simple_users row; their name and e-mail come back null
    // and become empty texts. The user id settles the order of users made in the same millisecond.
    Statement statement = db_.prepare(
        "SELECT u.user_id, u.kind, u.created_ms, s.username, s.email FROM users u "
        "LEFT JOIN simple_users s ON s.game_id = u.game_id AND s.user_id = u.user_id "
        "WHERE u.game_id = ? ORDER BY u.created_ms, u.user_id");
    statement.bind(1, gameId);
    std::vector<GameUser> users;
    while (statement.step()) {
        users.push_back(GameUser{statement.text(0), statement.text(1), statement.int64(2),
                                 statement.optionalText(3).value_or(""),
                                 statement.optionalText(4).value_or("")});
    }
    return users;
}

}  // namespace devserver
