#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/rooms/RoomRegistry.h"
#include "server/storage/Database.h"

namespace devserver {

// A room server that has registered in the database, with its endpoint and its load.
struct RoomServerEntry {
    std::string serverId;
    std::string address;
    int port = 0;
    std::int64_t expiresMs = 0;
    // The rooms placed on it and the players in them.
    std::size_t rooms = 0;
    std::size_t players = 0;

    std::size_t load() const { return rooms + players; }
};

// A room as the shared database holds it: where it lives and what it was made with.
struct SharedRoom {
    std::string id;
    std::string roomType;
    std::string serverId;
    bool visible = false;
    bool isDevRoom = false;
    std::vector<std::pair<std::string, std::string>> data;
    // The only users who may join; none means everyone.
    std::optional<std::set<std::string>> allowedUsers;
    // The user who made it; empty for rooms that a room's logic made.
    std::string creatorId;
    std::size_t onlineUsers = 0;
    // The client address it was made from; empty for rooms that a room's logic made. Only its
    // digest is stored.
    std::string creatorAddress;
};

// What a redeemed join key was made for, with the room it leads into.
struct RedeemedKey {
    JoinTicket ticket;
    std::optional<SharedRoom> room;
};

// The rooms of a game's room servers when they run as processes of their own, kept in the
// shared database so that every API server and room server sees the same: the live servers
// (each keeps its row alive with a heartbeat), the rooms placed on them, and the join keys,
// stored only as digests and redeemed once by the server they were made for. Every method is
// one statement or one transaction, so concurrent servers never see half a change.
class RoomDirectory {
  public:
    RoomDirectory(Database& db, std::string gameId);

    // Adds the server, or renews its heartbeat: it counts as live until nowMs + timeoutMs.
    void registerServer(const std::string& serverId, const std::string& address, int port,
                        std::int64_t nowMs, std::int64_t timeoutMs);
    // Renews the heartbeat; false when the server's row is gone (dropped as dead meanwhile).
    bool heartbeat(const std::string& serverId, std::int64_t nowMs, std::int64_t timeoutMs);
    // Removes the server with its rooms and keys (a clean stop).
    void unregisterServer(const std::string& serverId);
    // Removes every server whose heartbeat has expired, with its rooms and keys; the count.
    std::size_t dropDeadServers(std::int64_t nowMs);
    // Removes every other server registered at the address and port a starting server now
    // listens on, with its rooms and keys; the count. Only one process can hold the port, so
    // such a row is one of a server that died there (a restart after a crash), and the players
    // who would be sent to it would meet the new server, which knows none of its rooms.
    std::size_t dropOthersAt(const std::string& serverId, const std::string& address, int port);
    // The live servers of the game in the order of their ids, with their load.
    std::vector<RoomServerEntry> liveServers(std::int64_t nowMs);

    // The server that the stable rule picks for a room: the highest digest of game, room and
    // server id (rendezvous hashing), so every caller picks the same one from the same list and
    // a server that goes moves only its own rooms. None from an empty list.
    static std::optional<std::string> rendezvousChoice(const std::string& gameId,
                                                       const std::string& roomId,
                                                       const std::vector<std::string>& serverIds);
    // The least loaded of the servers (ties go to the lower id); none from an empty list.
    static std::optional<RoomServerEntry> leastLoaded(const std::vector<RoomServerEntry>& servers);

    enum class Insertion { Added, Exists, CreatorAtLimit, AddressAtLimit };
    // Adds a room unless the game has one of that id, or its creator already has
    // `maxRoomsPerCreator` rooms, or its creator's address `maxRoomsPerAddress` (each counted
    // in the same transaction, under a lock of its own).
    Insertion insertRoom(const SharedRoom& room, std::int64_t nowMs,
                         std::size_t maxRoomsPerCreator = SIZE_MAX,
                         std::size_t maxRoomsPerAddress = SIZE_MAX);
    std::optional<SharedRoom> findRoom(const std::string& roomId);
    // The room's players (user ids in the order they joined) as its server sees them; a room
    // with players has been joined. Only the room's own server writes them: a server that came
    // back after it was taken for dead may hold an old room whose id now lives elsewhere.
    void setPlayers(const std::string& roomId, const std::string& serverId,
                    const std::vector<std::string>& userIds);
    // Every room of the game on a live server, in the order of their ids.
    std::vector<RoomOverview> overview(std::int64_t nowMs);
    // Asks the room's server to close it (its players' connections end); false for no room.
    bool requestClose(const std::string& roomId);
    // The rooms of this server that players have joined, as its rows say.
    std::vector<std::string> joinedRoomsOf(const std::string& serverId);
    // The rooms of this server that an operator asked to close.
    std::vector<std::string> closeRequests(const std::string& serverId);
    // Removes a room with its keys, when it is on this server.
    void dropRoom(const std::string& roomId, const std::string& serverId);
    // Removes the room when its server is gone or past its heartbeat at nowMs.
    void dropRoomOfDeadServer(const std::string& roomId, std::int64_t nowMs);
    // The visible rooms of a type (any type when empty) whose data hold every criterion, on
    // servers live at nowMs, in the order of their ids.
    std::vector<RoomListing> listRooms(
        const std::string& roomType,
        const std::vector<std::pair<std::string, std::string>>& criteria, int limit, int offset,
        bool onlyDevRooms, std::int64_t nowMs);

    // Stores a new key into the room on its server, good until expiresMs, unless the user
    // already has `maxPendingPerUser` keys that are good at nowMs (counted in the same
    // transaction); returns the key, which the database never holds in the clear.
    std::optional<std::string> issueKey(
        const SharedRoom& room, const std::string& userId,
        const std::vector<std::pair<std::string, std::string>>& joinData, std::int64_t nowMs,
        std::int64_t expiresMs, std::size_t maxPendingPerUser = SIZE_MAX);
    // The user's keys that are still good.
    std::size_t pendingKeysOf(const std::string& userId, std::int64_t nowMs);
    // Uses up a key made for this server: what it was made for, or nothing for a key that is
    // unknown, expired, used already or made for another server. Only one caller ever gets it;
    // the room comes with it only while it is on this server.
    std::optional<RedeemedKey> redeemKey(const std::string& key, const std::string& serverId,
                                         std::int64_t nowMs);
    // Removes expired keys, and rooms of this server that nobody joined within their lifetime
    // and that no key still leads into.
    void sweep(const std::string& serverId, std::int64_t nowMs, std::int64_t unjoinedLifetimeMs);

    const std::string& gameId() const { return gameId_; }

  private:
    void dropRoomsAndKeysOfGoneServers();
    std::size_t countRoomsMadeBy(const std::string& userId);
    std::size_t countRoomsMadeFrom(const std::string& addressDigest);
    std::size_t countPendingKeysOf(const std::string& userId, std::int64_t nowMs);

    Database& db_;
    const std::string gameId_;
};

}  // namespace devserver
