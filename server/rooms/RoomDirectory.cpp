/*
 * Turns room operations into SQL on three tables, room_servers, shared_rooms and room_join_keys,
 * and keeps no copy of their rows in memory. A server registers and moves its expires_ms forward
 * with heartbeats; rooms are placed on a server id, keys are issued into them, and redeeming a key
 * deletes its row and then loads the room. Writes that count before they add, or that touch more
 * than one table, run in a write transaction and commit after their last statement. Current times
 * come from the caller in milliseconds, and a row whose expiry equals the current time still
 * counts as good throughout.
 */
#include "server/rooms/RoomDirectory.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/base/Crypto.h"
#include "server/rooms/RoomListingPage.h"

namespace devserver {

namespace {

// The stored form of a client's address: its digest, so that the table holds no address.
std::string addressDigestOf(const std::string& address) {
    // Hex turns the digest into plain characters, so it can be bound as text and also stand inside
    // the lock key that insertRoom builds.
    return toHex(sha256(address));
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the pairs and any repeated keys, which a JSON object would not: {mode, duel}
// and {map, 2} become [["mode","duel"],["map","2"]].
std::string encodePairs(const Pairs& pairs) {
    // Starts as an explicit array, so that no pairs are stored as "[]"; a default JSON value would
    // be written as "null".
    auto list = nlohmann::json::array();
    for (const auto& [key, value] : pairs) {
        list.push_back({key, value});
    }
    // dump() throws on a string that is not valid UTF-8, so such data stop the caller before its
    // statement runs.
    return list.dump();
}

// What this server wrote; a malformed cell reads as empty rather than failing a join.
Pairs decodePairs(const std::string& text) {
    Pairs pairs;
    // With exceptions turned off, bad text gives a discarded value, which the array check below
    // rejects.
    const auto list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array()) {
        return pairs;
    }
    for (const auto& pair : list) {
        // A bad entry is skipped by itself and the rest are kept: [["a","1"],["b"],["c",3]] yields
        // only the pair a, 1.
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
            pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    return pairs;
}

// Keeps two cases apart: no list is stored as NULL, while a list with nobody in it is stored as
// "[]".
std::optional<std::string> encodeUsers(const std::optional<std::set<std::string>>& users) {
    if (!users) {
        return std::nullopt;
    }
    return nlohmann::json(*users).dump();
}

// NULL comes back as no list, which lets everyone in. Text that is not a JSON array comes back as
// an empty set instead, so a damaged cell admits nobody rather than everybody.
std::optional<std::set<std::string>> decodeUsers(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::set<std::string> users;
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (list.is_array()) {
        for (const auto& user : list) {
            if (user.is_string()) {
                users.insert(user.get<std::string>());
            }
        }
    }
    return users;
}

// The order is a contract with roomOf, which reads these columns by position; a column added or
// moved here needs the same change there.
constexpr const char* kRoomColumns =
    "room_id, room_type, server_id, visible, is_dev_room, room_data, allowed_users, creator_id, "
    "online_users";

// Needs a statement that stands on a row selected with kRoomColumns. creatorAddress stays empty in
// the result, because the table has only its digest.
SharedRoom roomOf(const Statement& row) {
    SharedRoom room;
    room.id = row.text(0);
    room.roomType = row.text(1);
    room.serverId = row.text(2);
    room.visible = row.int64(3) != 0;
    room.isDevRoom = row.int64(4) != 0;
    room.data = decodePairs(row.text(5));
    room.allowedUsers = decodeUsers(row.optionalText(6));
    room.creatorId = row.text(7);
    // A negative count is raised to 0 first, since the cast to an unsigned size would make it
    // enormous.
    room.onlineUsers = static_cast<std::size_t>(std::max<std::int64_t>(0, row.int64(8)));
    return room;
}

}  // namespace

// Only a reference to the database is kept, so the database must outlive this object.
RoomDirectory::RoomDirectory(Database& db, std::string gameId)
    : db_(db), gameId_(std::move(gameId)) {}

// One upsert serves both a first start and a return. A new row gets nowMs as its start and its
// heartbeat; an existing one keeps its started_ms and game_id and takes the new address, port and
// times. With nowMs 10000 and timeoutMs 3000 the server is live up to and including 13000.
void RoomDirectory::registerServer(const std::string& serverId, const std::string& address,
                                   int port, std::int64_t nowMs, std::int64_t timeoutMs) {
    db_.prepare(
           "INSERT INTO room_servers (server_id, game_id, address, port, started_ms, "
           "heartbeat_ms, expires_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6) "
           "ON CONFLICT (server_id) DO UPDATE SET address = ?3, port = ?4, heartbeat_ms = ?5, "
           "expires_ms = ?6")
        .bind(1, serverId)
        .bind(2, gameId_)
        .bind(3, address)
        .bind(4, static_cast<std::int64_t>(port))
        .bind(5, nowMs)
        .bind(6, nowMs + timeoutMs)
        .run();
}

// Updates and never inserts, so a server whose row was dropped is told so by false and has to call
// registerServer to be listed again.
bool RoomDirectory::heartbeat(const std::string& serverId, std::int64_t nowMs,
                              std::int64_t timeoutMs) {
    db_.prepare("UPDATE room_servers SET heartbeat_ms = ?2, expires_ms = ?3 WHERE server_id = ?1")
        .bind(1, serverId)
        .bind(2, nowMs)
        .bind(3, nowMs + timeoutMs)
        .run();
    // Refers to the UPDATE just run, so no other statement may come between the two on this
    // connection.
    return db_.changes() > 0;
}

void RoomDirectory::unregisterServer(const std::string& serverId) {
    // The three deletes commit together, so other connections see the server either with its rooms
    // and keys or without any of them.
    inWriteTransaction(db_, [&](Transaction& transaction) {
        db_.prepare("DELETE FROM room_join_keys WHERE server_id = ?1").bind(1, serverId).run();
        db_.prepare("DELETE FROM shared_rooms WHERE server_id = ?1").bind(1, serverId).run();
        db_.prepare("DELETE FROM room_servers WHERE server_id = ?1").bind(1, serverId).run();
        transaction.commit();
    });
}

// Works on the servers of every game in the database, not just this one's. The strict comparison
// matches liveServers: a server that expires exactly at nowMs is still listed there and is not
// dropped here.
std::size_t RoomDirectory::dropDeadServers(std::int64_t nowMs) {
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        db_.prepare("DELETE FROM room_servers WHERE expires_ms < ?1").bind(1, nowMs).run();
        // Has to be read before the clean-up below, whose own deletes would replace the count.
        const auto dropped = static_cast<std::size_t>(std::max(0, db_.changes()));
        dropRoomsAndKeysOfGoneServers();
        transaction.commit();
        return dropped;
    });
}

// The caller's own id is spared, so this may run before or after registerServer. Address and port
// must both match the stored text and number exactly.
std::size_t RoomDirectory::dropOthersAt(const std::string& serverId, const std::string& address,
                                        int port) {
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        db_.prepare("DELETE FROM room_servers WHERE address = ?1 AND port = ?2 AND server_id <> ?3")
            .bind(1, address)
            .bind(2, static_cast<std::int64_t>(port))
            .bind(3, serverId)
            .run();
        const auto dropped = static_cast<std::size_t>(std::max(0, db_.changes()));
        dropRoomsAndKeysOfGoneServers();
        transaction.commit();
        return dropped;
    });
}

// Rooms and keys whose server is gone, also those placed on it while it was going.
void RoomDirectory::dropRoomsAndKeysOfGoneServers() {
    // Judges by what is left in room_servers, so callers delete the server rows first and call
    // this within the same transaction.
    db_.prepare(
           "DELETE FROM room_join_keys WHERE server_id NOT IN (SELECT server_id FROM "
           "room_servers)")
        .run();
    db_.prepare(
           "DELETE FROM shared_rooms WHERE server_id NOT IN (SELECT server_id FROM room_servers)")
        .run();
}

// The LEFT JOIN keeps a server without rooms in the list: COUNT(r.room_id) is then 0, and COALESCE
// turns the empty sum into 0. Two rooms with 2 and 3 players give rooms 2 and players 5, so load()
// is 7.
std::vector<RoomServerEntry> RoomDirectory::liveServers(std::int64_t nowMs) {
    auto query = db_.prepare(
        "SELECT s.server_id, s.address, s.port, s.expires_ms, COUNT(r.room_id), "
        "COALESCE(SUM(r.online_users), 0) FROM room_servers s "
        "LEFT JOIN shared_rooms r ON r.server_id = s.server_id "
        "WHERE s.game_id = ?1 AND s.expires_ms >= ?2 "
        "GROUP BY s.server_id, s.address, s.port, s.expires_ms ORDER BY s.server_id");
    query.bind(1, gameId_).bind(2, nowMs);
    std::vector<RoomServerEntry> servers;
    while (query.step()) {
        servers.push_back({query.text(0), query.text(1), static_cast<int>(query.int64(2)),
                           query.int64(3), static_cast<std::size_t>(query.int64(4)),
                           static_cast<std::size_t>(query.int64(5))});
    }
    return servers;
}

// Hashes one text per server and keeps the highest digest. For game "ab", room "c1" and server
// "s1" the text is "2:ab2:c1s1". Changing this format would move rooms to other servers, and
// processes using different formats would disagree on the choice.
std::optional<std::string> RoomDirectory::rendezvousChoice(
    const std::string& gameId, const std::string& roomId,
    const std::vector<std::string>& serverIds) {
    std::optional<std::string> chosen;
    std::string best;
    for (const std::string& serverId : serverIds) {
        // Lengths first, so that no two different triples read as the same text.
        const std::string score = sha256(std::to_string(gameId.size()) + ":" + gameId +
                                         std::to_string(roomId.size()) + ":" + roomId + serverId);
        // The first server is taken whatever its score; after that an equal score goes to the
        // lower id, so the order of the list does not affect the result.
        if (!chosen || score > best || (score == best && serverId < *chosen)) {
            chosen = serverId;
            best = score;
        }
    }
    return chosen;
}

// Compares by load and then by id, so the order of the list does not matter: loads a 7, c 3 and b
// 3 give b.
std::optional<RoomServerEntry> RoomDirectory::leastLoaded(
    const std::vector<RoomServerEntry>& servers) {
    const auto least = std::min_element(
        servers.begin(), servers.end(), [](const RoomServerEntry& a, const RoomServerEntry& b) {
            return a.load() != b.load() ? a.load() < b.load() : a.serverId < b.serverId;
        });
    if (least == servers.end()) {
        return std::nullopt;
    }
    return *least;
}

// The limits are checked before the insert, so a creator at the limit gets CreatorAtLimit even
// when the id already exists. With a limit of 3, a creator with 2 rooms may add one and a creator
// with 3 is refused. Both refusals return before anything is written.
RoomDirectory::Insertion RoomDirectory::insertRoom(const SharedRoom& room, std::int64_t nowMs,
                                                   std::size_t maxRoomsPerCreator,
                                                   std::size_t maxRoomsPerAddress) {
    // An empty address keeps an empty digest, which switches the address limit off; hashing it
    // would count all rooms without an address as made from one place.
    const std::string addressDigest =
        room.creatorAddress.empty() ? std::string() : addressDigestOf(room.creatorAddress);
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        if (!room.creatorId.empty()) {
            // The creator's rooms are counted and added under a lock of their own.
            transaction.lockKey("rooms made by\n" + gameId_ + "\n" + room.creatorId);
            // Counted after the lock is taken: otherwise two requests at once could both see the
            // last free place and both use it.
            if (countRoomsMadeBy(room.creatorId) >= maxRoomsPerCreator) {
                return Insertion::CreatorAtLimit;
            }
        }
        if (!addressDigest.empty()) {
            // So are its address's, after the creator's: every caller takes the two in turn.
            transaction.lockKey("rooms made from\n" + gameId_ + "\n" + addressDigest);
            if (countRoomsMadeFrom(addressDigest) >= maxRoomsPerAddress) {
                return Insertion::AddressAtLimit;
            }
        }
        // OR IGNORE leaves an existing room untouched, whatever its type or server, and the change
        // count then tells Exists from Added. A new room starts unjoined, with no players and
        // keys_valid_until_ms at 0, which the first issued key raises.
        db_.prepare(
               "INSERT OR IGNORE INTO shared_rooms (game_id, room_id, server_id, room_type, "
               "visible, "
               "is_dev_room, room_data, allowed_users, creator_id, online_users, players, joined, "
               "close_requested, created_ms, keys_valid_until_ms, creator_address) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, '[]', 0, 0, ?10, 0, ?11)")
            .bind(1, gameId_)
            .bind(2, room.id)
            .bind(3, room.serverId)
            .bind(4, room.roomType)
            .bind(5, static_cast<std::int64_t>(room.visible))
            .bind(6, static_cast<std::int64_t>(room.isDevRoom))
            .bind(7, encodePairs(room.data))
            .bind(8, encodeUsers(room.allowedUsers))
            .bind(9, room.creatorId)
            .bind(10, nowMs)
            .bind(11, addressDigest)
            .run();
        const bool added = db_.changes() > 0;
        transaction.commit();
        return added ? Insertion::Added : Insertion::Exists;
    });
}

// Does not ask whether the room's server is still live, so a room on an expired server is found
// until its row is removed.
std::optional<SharedRoom> RoomDirectory::findRoom(const std::string& roomId) {
    auto query = db_.prepare(std::string("SELECT ") + kRoomColumns +
                             " FROM shared_rooms WHERE game_id = ?1 AND room_id = ?2");
    query.bind(1, gameId_).bind(2, roomId);
    if (!query.step()) {
        return std::nullopt;
    }
    SharedRoom room = roomOf(query);
    query.run();
    return room;
}

// Takes the stored digest, not the address itself. insertRoom calls it while it holds the lock for
// that digest.
std::size_t RoomDirectory::countRoomsMadeFrom(const std::string& addressDigest) {
    auto query = db_.prepare(
        "SELECT COUNT(*) FROM shared_rooms WHERE game_id = ?1 AND creator_address = ?2");
    query.bind(1, gameId_).bind(2, addressDigest);
    // COUNT(*) yields a row even when nothing matches, so the result of step() needs no check.
    query.step();
    const auto count = static_cast<std::size_t>(query.int64(0));
    query.run();
    return count;
}

std::size_t RoomDirectory::countRoomsMadeBy(const std::string& userId) {
    auto query =
        db_.prepare("SELECT COUNT(*) FROM shared_rooms WHERE game_id = ?1 AND creator_id = ?2");
    query.bind(1, gameId_).bind(2, userId);
    query.step();
    const auto count = static_cast<std::size_t>(query.int64(0));
    query.run();
    return count;
}

// Replaces the whole list, so callers pass all current players and not just the change. joined
// becomes 1 even for an empty list and is not set back here, which keeps the room out of sweep
// from then on. A server id that does not match changes no row, and the caller is not told.
void RoomDirectory::setPlayers(const std::string& roomId, const std::string& serverId,
                               const std::vector<std::string>& userIds) {
    db_.prepare(
           "UPDATE shared_rooms SET online_users = ?4, players = ?5, joined = 1 "
           "WHERE game_id = ?1 AND room_id = ?2 AND server_id = ?3")
        .bind(1, gameId_)
        .bind(2, roomId)
        .bind(3, serverId)
        .bind(4, static_cast<std::int64_t>(userIds.size()))
        .bind(5, nlohmann::json(userIds).dump())
        .run();
}

// Includes rooms that are not visible, unlike listRooms, but leaves out those whose server has
// expired even if the rows are still there.
std::vector<RoomOverview> RoomDirectory::overview(std::int64_t nowMs) {
    auto query = db_.prepare(
        "SELECT room_id, room_type, visible, players, server_id FROM shared_rooms "
        "WHERE game_id = ?1 AND server_id IN (SELECT server_id FROM room_servers "
        "WHERE expires_ms >= ?2) ORDER BY room_id");
    query.bind(1, gameId_).bind(2, nowMs);
    std::vector<RoomOverview> rooms;
    while (query.step()) {
        RoomOverview room{query.text(0), query.text(1), query.int64(2) != 0, {}, query.text(4)};
        // An unreadable player list leaves the room in the result with no players, so one bad cell
        // cannot fail the whole overview.
        const auto players = nlohmann::json::parse(query.text(3), nullptr, false);
        if (players.is_array()) {
            for (const auto& player : players) {
                if (player.is_string()) {
                    room.players.push_back(player.get<std::string>());
                }
            }
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

// Only sets a flag, which the room's server finds through closeRequests. The flag is not cleared
// afterwards, so the room is reported again until its row is deleted.
bool RoomDirectory::requestClose(const std::string& roomId) {
    db_.prepare("UPDATE shared_rooms SET close_requested = 1 WHERE game_id = ?1 AND room_id = ?2")
        .bind(1, gameId_)
        .bind(2, roomId)
        .run();
    return db_.changes() > 0;
}

// Rooms that were joined and are empty now are included, because joined records that setPlayers
// has been called and not that someone is inside.
std::vector<std::string> RoomDirectory::joinedRoomsOf(const std::string& serverId) {
    auto query = db_.prepare(
        "SELECT room_id FROM shared_rooms WHERE game_id = ?1 AND server_id = ?2 AND joined = 1 "
        "ORDER BY room_id");
    query.bind(1, gameId_).bind(2, serverId);
    std::vector<std::string> ids;
    while (query.step()) {
        ids.push_back(query.text(0));
    }
    return ids;
}

std::vector<std::string> RoomDirectory::closeRequests(const std::string& serverId) {
    auto query = db_.prepare(
        "SELECT room_id FROM shared_rooms WHERE game_id = ?1 AND server_id = ?2 AND "
        "close_requested = 1 ORDER BY room_id");
    query.bind(1, gameId_).bind(2, serverId);
    std::vector<std::string> ids;
    while (query.step()) {
        ids.push_back(query.text(0));
    }
    return ids;
}

// Both deletes name the server as well as the room, so a room made again under the same id on
// another server keeps its row and its keys.
void RoomDirectory::dropRoom(const std::string& roomId, const std::string& serverId) {
    inWriteTransaction(db_, [&](Transaction& transaction) {
        db_.prepare(
               "DELETE FROM room_join_keys WHERE game_id = ?1 AND room_id = ?2 AND server_id = ?3")
            .bind(1, gameId_)
            .bind(2, roomId)
            .bind(3, serverId)
            .run();
        db_.prepare(
               "DELETE FROM shared_rooms WHERE game_id = ?1 AND room_id = ?2 AND server_id = ?3")
            .bind(1, gameId_)
            .bind(2, roomId)
            .bind(3, serverId)
            .run();
        transaction.commit();
    });
}

// One condition covers a server whose row is missing and one whose row has expired. Because the
// check and the delete are one statement, a room whose server has renewed its heartbeat by then is
// kept.
void RoomDirectory::dropRoomOfDeadServer(const std::string& roomId, std::int64_t nowMs) {
    db_.prepare(
           "DELETE FROM shared_rooms WHERE game_id = ?1 AND room_id = ?2 AND server_id NOT IN "
           "(SELECT server_id FROM room_servers WHERE expires_ms >= ?3)")
        .bind(1, gameId_)
        .bind(2, roomId)
        .bind(3, nowMs)
        .run();
}

std::vector<RoomListing> RoomDirectory::listRooms(const std::string& roomType,
                                                  const Pairs& criteria, int limit, int offset,
                                                  bool onlyDevRooms, std::int64_t nowMs) {
    // The criteria match against the decoded data, so the rows are read in order and filtered
    // here; only the visible rooms of servers that beat are read.
    auto query = db_.prepare(std::string("SELECT ") + kRoomColumns +
                             " FROM shared_rooms WHERE game_id = ?1 AND visible = 1 "
                             "AND (?2 = '' OR room_type = ?2) AND (?3 = 0 OR is_dev_room = 1) "
                             "AND server_id IN (SELECT server_id FROM room_servers "
                             "WHERE expires_ms >= ?4) ORDER BY room_id");
    // An empty type or a 0 for onlyDevRooms makes its condition true for every row, so one
    // statement serves all combinations of filters.
    query.bind(1, gameId_)
        .bind(2, roomType)
        .bind(3, static_cast<std::int64_t>(onlyDevRooms))
        .bind(4, nowMs);
    std::vector<RoomListing> listed;
    RoomListingPage page(criteria, limit, offset);
    // full() is asked first, so no further row is read once the page has what it needs. Limit and
    // offset cannot go into the SQL, as they would then count rows that the criteria reject.
    while (!page.full() && query.step()) {
        SharedRoom room = roomOf(query);
        if (page.admits(room.data)) {
            // The data can be moved because this is the last use of room; the id and type are
            // copied before it.
            listed.push_back({room.id, room.roomType, room.onlineUsers, std::move(room.data)});
        }
    }
    query.run();
    return listed;
}

// The key is tied to the server named in the room passed in. keys_valid_until_ms only rises: after
// keys good until 5000 and then 4000 it stays at 5000, so a shorter key cannot cut short the wait
// for a longer one.
std::optional<std::string> RoomDirectory::issueKey(const SharedRoom& room,
                                                   const std::string& userId, const Pairs& joinData,
                                                   std::int64_t nowMs, std::int64_t expiresMs,
                                                   std::size_t maxPendingPerUser) {
    return inWriteTransaction(db_, [&](Transaction& transaction) -> std::optional<std::string> {
        // The user's waiting keys are counted and added under a lock of their own.
        transaction.lockKey("join keys of\n" + gameId_ + "\n" + userId);
        // Expired keys do not count even if sweep has not removed them yet, so they never block a
        // new one.
        if (countPendingKeysOf(userId, nowMs) >= maxPendingPerUser) {
            return std::nullopt;
        }
        // The token exists in the clear only here and in the return value; the row gets its
        // digest, and redeemKey hashes what it is given to find it.
        std::string key = randomToken();
        db_.prepare(
               "INSERT INTO room_join_keys (key_hash, game_id, room_id, server_id, user_id, "
               "join_data, expires_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .bindBlob(1, sha256(key))
            .bind(2, gameId_)
            .bind(3, room.id)
            .bind(4, room.serverId)
            .bind(5, userId)
            .bind(6, encodePairs(joinData))
            .bind(7, expiresMs)
            .run();
        // A room waiting for a key stays until the key has expired.
        db_.prepare(
               "UPDATE shared_rooms SET keys_valid_until_ms = ?3 WHERE game_id = ?1 AND room_id = "
               "?2 "
               "AND keys_valid_until_ms < ?3")
            .bind(1, gameId_)
            .bind(2, room.id)
            .bind(3, expiresMs)
            .run();
        // Committed before the key is handed out, so a server that receives the key can already
        // find its row.
        transaction.commit();
        return key;
    });
}

// Counts without the lock that issueKey takes, so the number may have changed by the time the
// caller uses it.
std::size_t RoomDirectory::pendingKeysOf(const std::string& userId, std::int64_t nowMs) {
    return countPendingKeysOf(userId, nowMs);
}

std::size_t RoomDirectory::countPendingKeysOf(const std::string& userId, std::int64_t nowMs) {
    auto query = db_.prepare(
        "SELECT COUNT(*) FROM room_join_keys WHERE game_id = ?1 AND user_id = ?2 AND "
        "expires_ms >= ?3");
    query.bind(1, gameId_).bind(2, userId).bind(3, nowMs);
    query.step();
    const auto count = static_cast<std::size_t>(query.int64(0));
    query.run();
    return count;
}

// A key presented to the wrong server matches no row and stays usable at its own. The result has
// three forms: nothing, a ticket with its room, and a ticket without one when the room is gone or
// lives elsewhere.
std::optional<RedeemedKey> RoomDirectory::redeemKey(const std::string& key,
                                                    const std::string& serverId,
                                                    std::int64_t nowMs) {
    // One statement takes the key away, so of two servers or connections that present it at
    // once only one gets a row back.
    auto taken = db_.prepare(
        "DELETE FROM room_join_keys WHERE key_hash = ?1 AND game_id = ?2 AND server_id = ?3 "
        "RETURNING room_id, user_id, join_data, expires_ms");
    taken.bindBlob(1, sha256(key)).bind(2, gameId_).bind(3, serverId);
    if (!taken.step()) {
        return std::nullopt;
    }
    RedeemedKey redeemed;
    redeemed.ticket.roomId = taken.text(0);
    redeemed.ticket.userId = taken.text(1);
    redeemed.ticket.joinData = decodePairs(taken.text(2));
    const std::int64_t expiresMs = taken.int64(3);
    taken.run();
    // Checked after the delete, so an expired key is used up as well. One that expires exactly at
    // nowMs is still accepted.
    if (expiresMs < nowMs) {
        return std::nullopt;
    }
    // The key is spent by now, so a missing room leaves this field empty and does not undo the
    // redemption.
    redeemed.room = findRoom(redeemed.ticket.roomId);
    if (redeemed.room && redeemed.room->serverId != serverId) {
        // The room went with this server's lapse and was made again elsewhere: the key leads
        // into no room here.
        redeemed.room.reset();
    }
    return redeemed;
}

// Expired keys go for every server, rooms only for this one. A room goes when it was never joined,
// its last key has expired and it is older than the lifetime: with nowMs 100000 and a lifetime of
// 60000, only rooms created before 40000 qualify. A redeemed key still protects its room until its
// expiry, which gives the player time to enter.
void RoomDirectory::sweep(const std::string& serverId, std::int64_t nowMs,
                          std::int64_t unjoinedLifetimeMs) {
    inWriteTransaction(db_, [&](Transaction& transaction) {
        db_.prepare("DELETE FROM room_join_keys WHERE expires_ms < ?1").bind(1, nowMs).run();
        db_.prepare(
               "DELETE FROM shared_rooms WHERE server_id = ?1 AND joined = 0 AND online_users = 0 "
               "AND keys_valid_until_ms < ?2 AND created_ms < ?3")
            .bind(1, serverId)
            .bind(2, nowMs)
            .bind(3, nowMs - unjoinedLifetimeMs)
            .run();
        transaction.commit();
    });
}

}  // namespace devserver
