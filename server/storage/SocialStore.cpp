/*
 * Keeps the users, friendships, app installs, authorization codes and access tokens of a social
 * login service in the database. Codes and tokens follow one pattern: a random value goes back to
 * the caller, its SHA-256 digest goes into the table, and a later lookup hashes what it is given.
 * A code can be taken once and yields its grant; a token can be looked up repeatedly until it
 * expires. The two are not linked here, so the caller carries the user and app from takeCode to
 * createToken.
 */
#include "server/storage/SocialStore.h"

#include <vector>

#include "server/base/Crypto.h"

namespace devserver {

namespace {

// Numeric ids of the width the real service uses, drawn at random so that nobody can foresee
// the id of a user who is not made yet.
std::string randomNumericId() {
    // The length includes the fixed leading 1, which keeps the id at full width without a leading
    // zero and leaves 15 random digits.
    constexpr std::size_t kDigits = 16;
    std::string id = "1";
    while (id.size() < kDigits) {
        // One draw gives 16 bytes for 15 digits, so it is usually enough; when more than one byte
        // is rejected, the outer loop draws again.
        for (const std::uint8_t byte : randomBytes(kDigits)) {
            // 250 is the largest multiple of ten below 256: higher bytes would favour low digits.
            if (byte < 250 && id.size() < kDigits) {
                // Bytes 0 to 249 hold each last digit 25 times, so the digits are equally likely:
                // 137 gives 7, 249 gives 9.
                id.push_back(static_cast<char>('0' + byte % 10));
            }
        }
    }
    return id;
}

}  // namespace

SocialUser SocialStore::createUser(const std::string& name, std::int64_t nowMs) {
    std::string id = randomNumericId();
    // Draws again while the id is taken. Only the id is checked; several users may be created with
    // the same name.
    while (findUser(id)) {
        id = randomNumericId();
    }
    db_.prepare("INSERT INTO social_users (id, name, created_ms) VALUES (?1, ?2, ?3)")
        .bind(1, id)
        .bind(2, name)
        .bind(3, nowMs)
        .run();
    return SocialUser{id, name};
}

std::optional<SocialUser> SocialStore::findUser(const std::string& id) const {
    auto query = db_.prepare("SELECT id, name FROM social_users WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) {
        return std::nullopt;
    }
    return SocialUser{query.text(0), query.text(1)};
}

std::optional<SocialUser> SocialStore::findUserByIdOrName(const std::string& idOrName) const {
    // An id wins over a name, so a user who is named like another user's id cannot be reached here
    // by that name.
    if (auto user = findUser(idOrName)) {
        return user;
    }
    // Among users of the same name the earliest created is chosen, then the lowest id, so repeated
    // lookups agree.
    auto query = db_.prepare(
        "SELECT id, name FROM social_users WHERE name = ?1 ORDER BY created_ms, id LIMIT 1");
    query.bind(1, idOrName);
    if (!query.step()) {
        return std::nullopt;
    }
    return SocialUser{query.text(0), query.text(1)};
}

std::vector<SocialUser> SocialStore::users() const {
    // Name and id settle ties between users created in the same millisecond, which keeps the order
    // stable.
    auto query = db_.prepare("SELECT id, name FROM social_users ORDER BY created_ms, name, id");
    std::vector<SocialUser> users;
    while (query.step()) {
        users.push_back(SocialUser{query.text(0), query.text(1)});
    }
    return users;
}

std::int64_t SocialStore::userCount() const {
    auto query = db_.prepare("SELECT COUNT(*) FROM social_users");
    return query.step() ? query.int64(0) : 0;
}

std::int64_t SocialStore::usersCreatedSince(std::int64_t sinceMs) const {
    // The bound is inclusive: a user created exactly at sinceMs counts.
    auto query = db_.prepare("SELECT COUNT(*) FROM social_users WHERE created_ms >= ?1");
    query.bind(1, sinceMs);
    return query.step() ? query.int64(0) : 0;
}

void SocialStore::addFriends(const std::string& a, const std::string& b) {
    inWriteTransaction(db_, [&](Transaction& transaction) {
        // A friendship is two rows, one in each direction, because friends() searches by user_id
        // alone. Sharing a transaction means that neither direction is stored without the other,
        // and a pair already present is ignored.
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            db_.prepare("INSERT OR IGNORE INTO social_friends (user_id, friend_id) VALUES (?1, ?2)")
                .bind(1, from)
                .bind(2, to)
                .run();
        }
        transaction.commit();
    });
}

std::vector<SocialFriend> SocialStore::friends(const std::string& userId,
                                               const std::string& appId) const {
    // The app is matched in the join condition, not in WHERE, so friends without the app stay in
    // the list with a false flag. The inner join leaves out friend ids that have no user row.
    auto query = db_.prepare(
        "SELECT u.id, u.name, i.app_id IS NOT NULL FROM social_friends f "
        "JOIN social_users u ON u.id = f.friend_id "
        "LEFT JOIN social_installs i ON i.user_id = u.id AND i.app_id = ?2 "
        "WHERE f.user_id = ?1 ORDER BY u.created_ms, u.name, u.id");
    query.bind(1, userId).bind(2, appId);
    std::vector<SocialFriend> friends;
    while (query.step()) {
        friends.push_back(SocialFriend{{query.text(0), query.text(1)}, query.int64(2) != 0});
    }
    return friends;
}

void SocialStore::markInstalled(const std::string& userId, const std::string& appId) {
    db_.prepare("INSERT OR IGNORE INTO social_installs (user_id, app_id) VALUES (?1, ?2)")
        .bind(1, userId)
        .bind(2, appId)
        .run();
}

std::string SocialStore::createCode(const AuthorizationGrant& grant) {
    // The returned string is the only copy of the code; the stored digest cannot be turned back
    // into it.
    const std::string code = randomToken();
    db_.prepare(
           "INSERT INTO social_codes (code_hash, user_id, app_id, redirect_uri, code_challenge, "
           "expires_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bindBlob(1, sha256(code))
        .bind(2, grant.userId)
        .bind(3, grant.appId)
        .bind(4, grant.redirectUri)
        .bind(5, grant.codeChallenge)
        .bind(6, grant.expiresMs)
        .run();
    return code;
}

std::optional<AuthorizationGrant> SocialStore::takeCode(const std::string& code) {
    // Deleting and reading in one statement makes the code work once: of two calls with the same
    // code, only one gets the row. Expiry is not checked, so the caller must compare the grant's
    // expiresMs with the current time; an expired code is used up as well.
    auto query = db_.prepare(
        "DELETE FROM social_codes WHERE code_hash = ?1 "
        "RETURNING user_id, app_id, redirect_uri, code_challenge, expires_ms");
    query.bindBlob(1, sha256(code));
    if (!query.step()) {
        return std::nullopt;
    }
    AuthorizationGrant grant{query.text(0), query.text(1), query.text(2), query.text(3),
                             query.int64(4)};
    query.run();
    return grant;
}

// The expiry is a point in time, not a duration, since findToken compares it directly with nowMs.
std::string SocialStore::createToken(const std::string& userId, const std::string& appId,
                                     std::int64_t expiresMs) {
    const std::string token = randomToken();
    db_.prepare(
           "INSERT INTO social_tokens (token_hash, user_id, app_id, expires_ms) "
           "VALUES (?1, ?2, ?3, ?4)")
        .bindBlob(1, sha256(token))
        .bind(2, userId)
        .bind(3, appId)
        .bind(4, expiresMs)
        .run();
    return token;
}

std::optional<AccessGrant> SocialStore::findToken(const std::string& token,
                                                  std::int64_t nowMs) const {
    // A token that expires at 5000 is found at 4999 but not at 5000. Unknown and expired tokens
    // both give nullopt, and an expired row is left in the table.
    auto query = db_.prepare(
        "SELECT user_id, app_id FROM social_tokens WHERE token_hash = ?1 AND expires_ms > ?2");
    query.bindBlob(1, sha256(token)).bind(2, nowMs);
    if (!query.step()) {
        return std::nullopt;
    }
    return AccessGrant{query.text(0), query.text(1)};
}

}  // namespace devserver
