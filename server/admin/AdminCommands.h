#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "server/storage/Storage.h"

namespace devserver {

// The offline commands of velloro-devserver: they work on the database file while no server
// needs to run.

// Writes every error-log record (of one game, when given), oldest first, one block per record;
// returns how many there were.
int listErrors(Storage& storage, const std::optional<std::string>& gameId, std::ostream& out);

// Makes two social test users friends. Each is named by id or by name; a name that no user has
// yet makes a new user. Writes the two users it used; throws std::invalid_argument when both
// name the same user.
void addFriends(Storage& storage, const std::string& a, const std::string& b, std::int64_t nowMs,
                std::ostream& out);

// Writes the social stand-in's test users, one "id name" line each.
void listSocialUsers(Storage& storage, std::ostream& out);

// Ends every session of a user (in one game, when given), named by user id or by a simple
// user's name or e-mail: their player tokens stop working at once, even while a server runs on
// the file. Writes and returns how many there were; throws std::invalid_argument when no user
// has that id, name or e-mail.
int revokeSessions(Storage& storage, const std::optional<std::string>& gameId,
                   const std::string& user, std::ostream& out);

}  // namespace devserver
