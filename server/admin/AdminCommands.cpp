/*
 * Carries out operator commands directly on the storage and writes the results as text to the
 * given stream. Stored text passes through printable() in the listings, and bad input is reported
 * by throwing std::invalid_argument. The two commands that work per game take an optional game id,
 * where none means every game.
 */
#include "server/admin/AdminCommands.h"

#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/runtime/ControlCharacters.h"

namespace devserver {

namespace {

// Records are the client's own text: control characters are shown escaped so that a record
// cannot rewrite the developer's terminal.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else if (platform::runtime::isControlCharacter(c)) {
            // The byte is unsigned, so both halves index 0 to 15: 0x1b is written as \x1b.
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void writeField(std::ostream& out, const char* name, const std::optional<std::string>& value) {
    if (value) {
        out << "  " << name << ": " << printable(*value) << "\n";
    }
}

// Creates the user when nobody has this id or name, so a misspelt name yields a new user and not
// an error.
SocialUser userNamed(SocialStore& social, const std::string& idOrName, std::int64_t nowMs) {
    if (auto user = social.findUserByIdOrName(idOrName)) {
        return *user;
    }
    return social.createUser(idOrName, nowMs);
}

}  // namespace

// Lists the records of one game or of all, leaving out fields that are not set, and returns how
// many there were.
int listErrors(Storage& storage, const std::optional<std::string>& gameId, std::ostream& out) {
    const auto records = storage.errorLog().list(gameId);
    for (const ErrorRecord& record : records) {
        out << "#" << record.id << " at " << record.createdMs << " ms, game "
            << printable(record.gameId) << ", user " << printable(record.userId) << "\n";
        writeField(out, "source", record.source);
        writeField(out, "error", record.error);
        writeField(out, "details", record.details);
        writeField(out, "stacktrace", record.stacktrace);
        for (const auto& [key, value] : record.extraData) {
            out << "  extra " << printable(key) << ": " << printable(value) << "\n";
        }
    }
    out << records.size() << (records.size() == 1 ? " record" : " records") << "\n";
    return static_cast<int>(records.size());
}

void addFriends(Storage& storage, const std::string& a, const std::string& b, std::int64_t nowMs,
                std::ostream& out) {
    SocialStore& social = storage.social();
    const SocialUser first = userNamed(social, a, nowMs);
    const SocialUser second = userNamed(social, b, nowMs);
    // Compares ids rather than the texts given, because an id and a name can lead to the same
    // user.
    if (first.id == second.id) {
        throw std::invalid_argument("a user cannot be their own friend");
    }
    social.addFriends(first.id, second.id);
    out << "friends: " << first.id << " (" << printable(first.name) << ") and " << second.id << " ("
        << printable(second.name) << ")\n";
}

void listSocialUsers(Storage& storage, std::ostream& out) {
    for (const SocialUser& user : storage.social().users()) {
        out << user.id << " " << printable(user.name) << "\n";
    }
}

int revokeSessions(Storage& storage, const std::optional<std::string>& gameId,
                   const std::string& user, std::ostream& out) {
    // The text is a user id, or a simple user's name or e-mail, of the game or of any game.
    std::vector<std::pair<std::string, std::string>> named;
    // ?1 is matched against both name and e-mail, and a null ?2 switches the game filter off. One
    // text can therefore match several users across games.
    auto query = storage.database().prepare(
        "SELECT game_id, user_id FROM simple_users "
        "WHERE (username = ?1 OR email = ?1) AND (?2 IS NULL OR game_id = ?2)");
    query.bind(1, user).bind(2, gameId);
    while (query.step()) {
        named.emplace_back(query.text(0), query.text(1));
    }
    auto known = storage.database().prepare(
        "SELECT 1 FROM users WHERE user_id = ?1 AND (?2 IS NULL OR game_id = ?2)");
    known.bind(1, user).bind(2, gameId);
    const bool isUserId = known.step();
    // Thrown before anything is revoked, so unknown text changes nothing.
    if (!isUserId && named.empty()) {
        throw std::invalid_argument("no user has the id, name or e-mail " + printable(user));
    }
    int count = isUserId ? storage.sessions().revoke(gameId, user) : 0;
    std::string whose = isUserId ? user : "";
    // Adds the users found by name or e-mail, each within the game of its own row. If "anna" is no
    // user id but names users 12 and 15, with 2 and 1 sessions, the result reads "revoked 3
    // sessions of 12, 15".
    for (const auto& [game, userId] : named) {
        if (userId != user) {
            count += storage.sessions().revoke(game, userId);
            whose += (whose.empty() ? "" : ", ") + userId;
        }
    }
    out << "revoked " << count << (count == 1 ? " session" : " sessions") << " of " << whose
        << "\n";
    return count;
}

}  // namespace devserver
