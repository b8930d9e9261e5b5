/*
 * Creates, finds and lists rooms kept in a shared directory, chooses the server that each new room
 * goes on and issues keys to join them. The creating and joining calls read the list of live
 * servers once per look and judge rooms against that list, so a room whose server is not in it
 * counts as gone. Both creating calls end in place, where the directory's insert settles races
 * between servers. A Result carries either its value or a refusal. The only state that changes
 * here is the time of the last drop, which is atomic because several threads call in at once.
 */
#include "server/rooms/SharedRoomCatalogue.h"

#include <algorithm>

#include "bridge/RoomTypes.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Utf8.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomTypeTable.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

RoomRefusal refusal(ErrorCode code, std::string message) {
    return {code, std::move(message)};
}

RoomRefusal noServer() {
    return refusal(ErrorCode::NoServersAvailable, "No room server is running");
}

std::vector<std::string> idsOf(const std::vector<RoomServerEntry>& servers) {
    std::vector<std::string> ids;
    ids.reserve(servers.size());
    for (const RoomServerEntry& server : servers) {
        ids.push_back(server.serverId);
    }
    return ids;
}

// An id or type that no room can have: looked up as it stands, it would reach the database
// as a text that its engine refuses (bytes that are not UTF-8) or ends early (a NUL byte).
bool isStorableText(const std::string& text) {
    return platform::runtime::isUtf8(text) && text.find('\0') == std::string::npos;
}

// The result points into `servers`, so it holds only while that vector lives and is not assigned
// anew.
const RoomServerEntry* findServer(const std::vector<RoomServerEntry>& servers,
                                  const std::string& serverId) {
    const auto found = std::find_if(servers.begin(), servers.end(), [&](const auto& server) {
        return server.serverId == serverId;
    });
    return found == servers.end() ? nullptr : &*found;
}

}  // namespace

SharedRoomCatalogue::SharedRoomCatalogue(RoomDirectory& directory,
                                         const platform::runtime::Clock& clock,
                                         RoomServiceLimits limits)
    : directory_(directory), clock_(clock), limits_(std::move(limits)) {}

void SharedRoomCatalogue::dropDeadServers() {
    // Dropping takes a write; once a second is enough, since a room on a server past its
    // heartbeat counts as gone at once (liveRoom) whether its row has been dropped or not.
    constexpr std::int64_t kDropIntervalMs = 1000;
    const std::int64_t now = nowMs();
    // The first call is due at once: lastDropMs_ starts at INT64_MIN / 2, far in the past, yet
    // near enough that now - last does not overflow.
    std::int64_t last = lastDropMs_.load();
    // The second test lets a clock that was set back drop at once instead of waiting to catch up.
    // With last = 5000, a now of 5900 returns, while 6000 and 4000 both go on.
    if (now - last < kDropIntervalMs && now >= last) {
        return;
    }
    // One of the threads that find it due drops them.
    if (!lastDropMs_.compare_exchange_strong(last, now)) {
        return;
    }
    // The time is claimed before the drop runs, so if the drop throws, the next try comes about a
    // second later.
    if (directory_.dropDeadServers(now) > 0) {
        Log::info(
            "SharedRoomCatalogue - dropped room servers that stopped beating, and their rooms");
    }
}

// Judges by the caller's list and not a fresh one, so a caller that then looks up the room's
// server in the same list finds it.
std::optional<SharedRoom> SharedRoomCatalogue::liveRoom(const std::string& roomId,
                                                        const std::vector<RoomServerEntry>& live) {
    auto room = directory_.findRoom(roomId);
    if (room && findServer(live, room->serverId) == nullptr) {
        // Its server stopped beating, so the room takes no join and goes now (unless the
        // server is one that registered after the list was read).
        directory_.dropRoomOfDeadServer(roomId, nowMs());
        return std::nullopt;
    }
    return room;
}

// Chooses a server and adds the room's row. Callers run checkNewRoom first, as the id, type and
// data are not checked here. `roomId` is taken by value because an empty one is replaced by a
// generated id.
SharedRoomCatalogue::Result<std::string> SharedRoomCatalogue::place(
    std::string roomId, const std::string& roomType, bool visible, const Data& roomData,
    bool isDevRoom, const std::string& creatorId, const std::string& creatorAddress,
    const std::vector<RoomServerEntry>& servers) {
    std::optional<RoomServerEntry> chosen;
    // The matchmaking room is placed by the game id, the room id and the server ids, not by load,
    // so servers that see the same live list agree on its place.
    if (roomId == velloro::rooms::kServiceRoomId) {
        const auto id =
            RoomDirectory::rendezvousChoice(directory_.gameId(), roomId, idsOf(servers));
        if (id) {
            // Must search the list that the ids came from, as the result is dereferenced without a
            // test.
            chosen = *findServer(servers, *id);
        }
    } else {
        chosen = RoomDirectory::leastLoaded(servers);
    }
    if (!chosen) {
        return {std::nullopt, noServer()};
    }
    // Compares with the count that was read along with the server list; insertRoom is given only
    // the limits per user and per address.
    if (chosen->rooms >= limits_.maxRooms) {
        return {std::nullopt,
                refusal(ErrorCode::NoServersAvailable, "The room servers hold too many rooms")};
    }
    // Noted before the loop, since the first attempt fills roomId and it would no longer read as
    // empty.
    const bool generated = roomId.empty();
    // Only a generated id that turns out to be taken comes round again. A given id returns from
    // the switch on the first attempt, whatever the outcome.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (generated) {
            roomId = "room-" + randomToken();
        }
        SharedRoom room{roomId,   roomType,     chosen->serverId, visible, isDevRoom,
                        roomData, std::nullopt, creatorId,        0,       creatorAddress};
        // The insert decides whether the id is free, not the look that callers take before:
        // another server may have added the same id since.
        switch (directory_.insertRoom(room, nowMs(), limits_.maxRoomsPerUser,
                                      limits_.maxRoomsPerAddress)) {
            case RoomDirectory::Insertion::Added:
                Log::info(logLine("SharedRoomCatalogue - createRoom(", roomId, ", ", roomType,
                                  ", on ", chosen->serverId, ")"));
                return {roomId, std::nullopt};
            case RoomDirectory::Insertion::CreatorAtLimit:
                return {std::nullopt, refusal(ErrorCode::NoServersAvailable,
                                              "You have made too many rooms; leave some first")};
            case RoomDirectory::Insertion::AddressAtLimit:
                return {std::nullopt,
                        refusal(ErrorCode::NoServersAvailable,
                                "Too many rooms were made from this address; leave some first")};
            case RoomDirectory::Insertion::Exists:
                if (!generated) {
                    return {std::nullopt, refusal(ErrorCode::RoomAlreadyExists,
                                                  "The room " + roomId + " already exists")};
                }
                // Leaves the switch only, so the loop goes on with a new token.
                break;
        }
    }
    // Reached when all eight generated ids were taken.
    return {std::nullopt, refusal(ErrorCode::GeneralError, "No free room id was found")};
}

SharedRoomCatalogue::Result<std::string> SharedRoomCatalogue::createRoom(
    const std::string& roomId, const std::string& roomType, bool visible, const Data& roomData,
    bool isDevRoom, const std::string& creatorId, const std::string& creatorAddress) {
    if (auto refused = checkNewRoom(limits_, roomId, roomType, roomData)) {
        return {std::nullopt, refused};
    }
    dropDeadServers();
    const auto servers = directory_.liveServers(nowMs());
    // The look also clears the way for the insert: liveRoom drops the row of a room whose server
    // is dead, which may still be there between two drops of dead servers. An empty id needs no
    // look, as place makes one up.
    if (!roomId.empty() && liveRoom(roomId, servers)) {
        return {std::nullopt,
                refusal(ErrorCode::RoomAlreadyExists, "The room " + roomId + " already exists")};
    }
    return place(roomId, roomType, visible, roomData, isDevRoom, creatorId, creatorAddress,
                 servers);
}

// Answers with the id whether the room was found or made. A room that is found keeps its own
// visibility and data: only its type is compared with what the caller asked for.
SharedRoomCatalogue::Result<std::string> SharedRoomCatalogue::createOrFindRoom(
    const std::string& roomId, const std::string& roomType, bool visible, const Data& roomData,
    bool isDevRoom, const std::string& creatorId, const std::string& creatorAddress) {
    if (auto refused = checkNewRoom(limits_, roomId, roomType, roomData)) {
        return {std::nullopt, refused};
    }
    // Two servers may make the same room at once: the one whose row lands first wins, and the
    // other finds it on the second look.
    dropDeadServers();
    auto servers = directory_.liveServers(nowMs());
    for (int look = 0; look < 2 && !roomId.empty(); ++look) {
        if (look > 0) {
            // The winner of the race may be on a server that registered after the first list was
            // read; judged by the old list, its room would count as dead.
            servers = directory_.liveServers(nowMs());
        }
        if (const auto found = liveRoom(roomId, servers)) {
            if (found->roomType != roomType) {
                return {std::nullopt,
                        refusal(ErrorCode::RoomAlreadyExists,
                                "The room " + roomId + " exists with another room type")};
            }
            return {roomId, std::nullopt};
        }
        auto made = place(roomId, roomType, visible, roomData, isDevRoom, creatorId, creatorAddress,
                          servers);
        // Only a lost race is worth a second look. A room that was made, or a refusal for any
        // other reason, is the final answer.
        if (!made.second || made.second->code != ErrorCode::RoomAlreadyExists) {
            return made;
        }
    }
    // Reached with an empty id, which skips the loop, or with a named one that neither look found
    // though both inserts met it. This last try's refusal goes to the caller.
    return place(roomId, roomType, visible, roomData, isDevRoom, creatorId, creatorAddress,
                 servers);
}

// Checks the arguments before it reads the directory, then the room, and issues the key last, so a
// refused join leaves no key behind. The grant pairs the key with the address of the server that
// holds the room.
SharedRoomCatalogue::Result<JoinGrant> SharedRoomCatalogue::issueJoinKey(const std::string& roomId,
                                                                         const std::string& userId,
                                                                         const Data& joinData) {
    if (roomId.empty()) {
        return {std::nullopt, refusal(ErrorCode::MissingRoomId, "A room id is needed")};
    }
    if (auto refused = checkJoinData(limits_, joinData)) {
        return {std::nullopt, refused};
    }
    // Unlike the refusal for a missing room below, this one does not quote the id, whose bytes may
    // not be UTF-8.
    if (!isStorableText(roomId)) {
        return {std::nullopt, refusal(ErrorCode::UnknownRoom, "Unknown room")};
    }
    dropDeadServers();
    // One reading of the clock serves both the server list and the key, so the key's lifetime
    // counts from the moment the servers were judged live.
    const std::int64_t now = nowMs();
    const auto servers = directory_.liveServers(now);
    const auto room = liveRoom(roomId, servers);
    if (!room) {
        return {std::nullopt, refusal(ErrorCode::UnknownRoom, "Unknown room: " + roomId)};
    }
    // No set at all lets every user in, while an empty set would let in nobody. The code is the
    // same as for a full room; only the text differs.
    if (room->allowedUsers && room->allowedUsers->count(userId) == 0) {
        return {std::nullopt,
                refusal(ErrorCode::RoomIsFull, "The room is reserved for other players")};
    }
    // The capacity comes from the type's row, or the default row for an unlisted type. There, 49
    // users online still let one more in and 50 do not.
    if (room->onlineUsers >= roomTypeOf(room->roomType).capacity) {
        return {std::nullopt, refusal(ErrorCode::RoomIsFull, "The room is full")};
    }
    const RoomServerEntry* server = findServer(servers, room->serverId);
    if (server == nullptr) {
        return {std::nullopt, noServer()};
    }
    const auto lifetime = static_cast<std::int64_t>(limits_.joinKeyLifetimeMs);
    auto key = directory_.issueKey(*room, userId, joinData, now, now + lifetime,
                                   limits_.maxPendingKeysPerUser);
    if (!key) {
        return {std::nullopt, refusal(ErrorCode::NoServersAvailable,
                                      "You have too many joins waiting; use or let them expire")};
    }
    return {JoinGrant{std::move(*key), {server->address, server->port}}, std::nullopt};
}

std::vector<RoomListing> SharedRoomCatalogue::listRooms(const std::string& roomType,
                                                        const Data& criteria, int limit, int offset,
                                                        bool onlyDevRooms) {
    // No room can have such a type, so the answer is an empty list and not a database error.
    if (!isStorableText(roomType)) {
        return {};
    }
    dropDeadServers();
    return directory_.listRooms(roomType, criteria, limit, offset, onlyDevRooms, nowMs());
}

std::vector<RoomOverview> SharedRoomCatalogue::overview() {
    return directory_.overview(nowMs());
}

// Only records the request, so the room may still be listed and running when this returns.
bool SharedRoomCatalogue::closeRoom(const std::string& roomId) {
    return directory_.requestClose(roomId);
}

std::string SharedRoomCatalogue::placePrivateRoom(const std::string& roomType,
                                                  const std::set<std::string>& userIds,
                                                  bool isDevRoom,
                                                  const std::string& fallbackServerId) {
    const auto least = RoomDirectory::leastLoaded(directory_.liveServers(nowMs()));
    const std::string serverId = least ? least->serverId : fallbackServerId;
    // Tries new ids until a row is added, so the caller gets an id or an exception, never a
    // refusal. The creator and address are empty and no limits are passed, as no player asked for
    // the room.
    while (true) {
        SharedRoom room{
            "room-" + randomToken(), roomType, serverId, false, isDevRoom, {}, userIds, "", 0, {}};
        if (directory_.insertRoom(room, nowMs()) == RoomDirectory::Insertion::Added) {
            Log::info(logLine("SharedRoomCatalogue - createRoom(", room.id, ", ", roomType, ", on ",
                              serverId, ")"));
            return room.id;
        }
    }
}

}  // namespace devserver
