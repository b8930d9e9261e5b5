/*
 * Holds this server's rooms and the join keys waiting to be used, and runs each room's logic. A
 * room starts in createRoom; issueJoinKey then hands out a key, redeemJoinKey turns it into a
 * ticket, and enter, deliver and leave carry the player through the room until the last one leaves
 * and it is erased. Counts per creator, address and key owner follow the maps, so entries must be
 * removed through the helpers that adjust them. After shareThrough, keys are redeemed from a
 * directory shared with other servers, and player lists are written to it.
 */
#include "server/rooms/RoomRegistry.h"

#include <unistd.h>

#include <algorithm>

#include "bridge/RoomTypes.h"
#include "platform/runtime/ControlCharacters.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Utf8.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/RoomListingPage.h"
#include "server/rooms/RoomTypeTable.h"
#include "server/rooms/SharedRoomCatalogue.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Spelled out as ranges so that the answer does not depend on the locale. "chat.lobby-2" passes; a
// space or any byte outside ASCII does not.
bool isTypeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '$';
}

RoomRefusal refusal(ErrorCode code, std::string message) {
    return {code, std::move(message)};
}

// Takes one off a user's count, and forgets the user at zero.
void release(std::map<std::string, std::size_t>& counts, const std::string& userId) {
    const auto found = counts.find(userId);
    // A user without an entry is skipped, so a count cannot wrap below zero.
    if (found != counts.end() && --found->second == 0) {
        counts.erase(found);
    }
}

// Looks up with find and not operator[], so asking about a user adds no entry.
std::size_t countOf(const std::map<std::string, std::size_t>& counts, const std::string& userId) {
    const auto found = counts.find(userId);
    return found == counts.end() ? 0 : found->second;
}

}  // namespace

// Gives one room per 256 KiB of physical memory, but never fewer than the floor: 8 GiB gives
// 32768, while 1 GiB would give 4096 and so gets 10000.
std::size_t roomLimitOfThisMachine() {
    // An empty room with its logic and a key costs a few kilobytes; a sixteenth of the memory at
    // 16 KiB a room leaves the rest for the players in them.
    constexpr std::size_t kFloor = 10000;
    constexpr std::size_t kBytesPerRoom = 16 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which must be caught before the casts below turn it into a
    // huge number.
    if (pages <= 0 || pageSize <= 0) {
        return kFloor;
    }
    const auto memory = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    return std::max(kFloor, memory / 16 / kBytesPerRoom);
}

// One live room: its fixed description, its present members and the logic that drives them. It is
// also the RoomContext handed to that logic, so the logic's calls come back here. Members are
// plain pointers that the room does not own, so a player must leave before it is destroyed.
class RoomRegistry::Room final : public RoomContext {
  public:
    // The initialisers run in the order the fields are declared: kind needs type, and logic needs
    // kind. The lookup reads this->type because the parameter of that name has already been moved
    // from.
    Room(RoomRegistry& registry, std::string id, std::string type, bool visible, Data data,
         bool isDevRoom, std::optional<std::set<std::string>> allowedUsers, std::string creatorId,
         std::string creatorAddress, double createdMs)
        : registry(registry),
          id(std::move(id)),
          type(std::move(type)),
          visible(visible),
          data(std::move(data)),
          isDevRoom(isDevRoom),
          allowedUsers(std::move(allowedUsers)),
          creatorId(std::move(creatorId)),
          creatorAddress(std::move(creatorAddress)),
          createdMs(createdMs),
          kind(roomTypeOf(this->type)),
          logic(kind.makeLogic()) {}

    const std::string& roomId() const override { return id; }
    const std::vector<RoomPlayer*>& players() const override { return members; }
    std::string createPrivateRoom(const std::string& roomType,
                                  const std::vector<std::string>& userIds) override {
        // With a shared catalogue the room is placed through it, so it may not end up in this
        // registry.
        if (registry.catalogue_ != nullptr) {
            return registry.catalogue_->placePrivateRoom(
                roomType, std::set<std::string>(userIds.begin(), userIds.end()), isDevRoom,
                registry.serverId_);
        }
        // Goes straight to makeRoom, so the refusals of createRoom do not apply. The empty creator
        // keeps the room out of the per-user counts.
        return registry.makeRoom("", roomType, false, {}, isDevRoom,
                                 std::set<std::string>(userIds.begin(), userIds.end()), "");
    }

    // No list admits everyone, whereas an empty list admits nobody.
    bool admits(const std::string& userId) const {
        return !allowedUsers || allowedUsers->count(userId) != 0;
    }

    RoomRegistry& registry;
    const std::string id;
    const std::string type;
    const bool visible;
    const Data data;
    const bool isDevRoom;
    const std::optional<std::set<std::string>> allowedUsers;
    // The user who made the room; empty for rooms that the server's logic made.
    const std::string creatorId;
    // The client address it was made from; empty when none counts.
    const std::string creatorAddress;
    const double createdMs;
    // Set by the first enter and never cleared. It exempts the room from the sweep for unjoined
    // rooms and tells eraseRoom that the directory has to hear of its end.
    bool everJoined = false;
    // The latest time a key made for this room still holds; a room waiting for it stays.
    double keysValidUntilMs = 0;
    std::vector<RoomPlayer*> members;
    const RoomType& kind;
    std::unique_ptr<RoomLogic> logic;
};

RoomRegistry::RoomRegistry(const platform::runtime::Clock& clock, RoomServiceLimits limits)
    : clock_(clock), limits_(std::move(limits)) {}

// Defined here because destroying the map of rooms needs the complete Room type, which only this
// file has.
RoomRegistry::~RoomRegistry() = default;

void RoomRegistry::setEndpoint(std::string address, int port) {
    // A socket connects to an IPv6 address without the brackets of a URL.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    endpointAddress_ = std::move(address);
    endpointPort_ = port;
}

// Checks only what can be judged from the arguments; whether the id is taken and the server has
// space is up to createRoom.
std::optional<RoomRefusal> checkNewRoom(const RoomServiceLimits& limits, const std::string& roomId,
                                        const std::string& roomType,
                                        const RoomRegistry::Data& roomData) {
    // An empty id passes, and makeRoom then makes one up. The length is counted in bytes, not
    // characters.
    if (roomId.size() > limits.maxIdLength || platform::runtime::hasControlCharacter(roomId) ||
        !platform::runtime::isUtf8(roomId)) {
        return refusal(ErrorCode::ArgumentOutOfRange, "The room id is too long or not printable");
    }
    if (roomType.empty() || roomType.size() > limits.maxIdLength ||
        !std::all_of(roomType.begin(), roomType.end(), isTypeCharacter)) {
        return refusal(ErrorCode::UnknownRoomType, "Unknown room type: " + roomType);
    }
    std::size_t bytes = 0;
    for (const auto& [key, value] : roomData) {
        bytes += key.size() + value.size();
    }
    if (roomData.size() > limits.maxRoomDataEntries || bytes > limits.maxRoomDataBytes) {
        return refusal(ErrorCode::RoomDataTooLarge, "The room data is too large");
    }
    // The size was already checked above against the same limits, so only the UTF-8 test can fail
    // here. That is why the message names it outright.
    if (checkJoinData(limits, roomData)) {
        return refusal(ErrorCode::ArgumentOutOfRange, "The room data is not UTF-8 text");
    }
    // Comes after the type check, so the lookup only sees well-formed names. Only a matchmaking
    // type may take the service room's id.
    if (roomId == velloro::rooms::kServiceRoomId && !roomTypeOf(roomType).matchmaking) {
        return refusal(ErrorCode::UnknownRoomType, "The room " + roomId + " is the service room; " +
                                                       roomType + " rooms cannot have its id");
    }
    return std::nullopt;
}

// The byte limit covers all keys and values together: two pairs of 10 and 20 bytes count as 60.
std::optional<RoomRefusal> checkJoinData(const RoomServiceLimits& limits,
                                         const RoomRegistry::Data& joinData) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : joinData) {
        bytes += key.size() + value.size();
    }
    if (joinData.size() > limits.maxRoomDataEntries || bytes > limits.maxRoomDataBytes) {
        return refusal(ErrorCode::ArgumentOutOfRange,
                       "The join data holds at most " + std::to_string(limits.maxRoomDataEntries) +
                           " entries and " + std::to_string(limits.maxRoomDataBytes) + " bytes");
    }
    const bool text = std::all_of(joinData.begin(), joinData.end(), [](const auto& pair) {
        return platform::runtime::isUtf8(pair.first) && platform::runtime::isUtf8(pair.second);
    });
    if (!text) {
        return refusal(ErrorCode::ArgumentOutOfRange, "The join data is not UTF-8 text");
    }
    return std::nullopt;
}

// Adds the room without any check. A given id must not be in use: emplace would keep the old room
// while the counts below still went up.
std::string RoomRegistry::makeRoom(std::string roomId, const std::string& roomType, bool visible,
                                   const Data& roomData, bool isDevRoom,
                                   std::optional<std::set<std::string>> allowedUsers,
                                   const std::string& creatorId,
                                   const std::string& creatorAddress) {
    if (roomId.empty()) {
        do {
            roomId = "room-" + randomToken();
        } while (rooms_.count(roomId) != 0);
    }
    Log::info(logLine("RoomRegistry - createRoom(", roomId, ", ", roomType, ")"));
    rooms_.emplace(roomId, std::make_unique<Room>(*this, roomId, roomType, visible, roomData,
                                                  isDevRoom, std::move(allowedUsers), creatorId,
                                                  creatorAddress, clock_.nowMs()));
    // These increments are undone by eraseRoom, which tests the same two fields for being empty.
    if (!creatorId.empty()) {
        ++roomsByCreator_[creatorId];
    }
    if (!creatorAddress.empty()) {
        ++roomsByAddress_[creatorAddress];
    }
    return roomId;
}

// Keeps plain pointers, so the directory and the catalogue must outlive the registry's use of
// them.
void RoomRegistry::shareThrough(RoomDirectory& directory, SharedRoomCatalogue& catalogue,
                                std::string serverId) {
    directory_ = &directory;
    catalogue_ = &catalogue;
    serverId_ = std::move(serverId);
}

// Tells the directory who is in the room now, or drops the room's row once nobody is. Does nothing
// on a server that shares no directory.
void RoomRegistry::recordPlayers(const Room& room) {
    if (directory_ == nullptr) {
        return;
    }
    try {
        if (room.members.empty()) {
            directory_->dropRoom(room.id, serverId_);
        } else {
            std::vector<std::string> userIds;
            userIds.reserve(room.members.size());
            for (const RoomPlayer* player : room.members) {
                userIds.push_back(player->userId());
            }
            directory_->setPlayers(room.id, serverId_, userIds);
        }
    } catch (const std::exception& failure) {
        Log::error(logLine("RoomRegistry - recordPlayers(", room.id, "): ", failure.what()));
    }
}

// Puts back the directory rows of rooms that have players here, for the case that they were
// removed while this server kept running. Empty rooms are passed over.
void RoomRegistry::restoreSharedRows() {
    if (directory_ == nullptr) {
        return;
    }
    const auto now = static_cast<std::int64_t>(clock_.nowMs());
    for (const auto& [id, room] : rooms_) {
        if (room->members.empty()) {
            continue;
        }
        const SharedRoom row{id,
                             room->type,
                             serverId_,
                             room->visible,
                             room->isDevRoom,
                             room->data,
                             room->allowedUsers,
                             room->creatorId,
                             0,
                             {}};
        // The new row carries no members, so they are recorded right after it.
        if (directory_->insertRoom(row, now) == RoomDirectory::Insertion::Added) {
            recordPlayers(*room);
            continue;
        }
        const auto existing = directory_->findRoom(id);
        // A row that already names this server needs nothing more.
        if (existing && existing->serverId != serverId_) {
            // While this server was taken for dead the id was made again elsewhere: its
            // players join again and meet the others there.
            Log::info(logLine("RoomRegistry - closeRoom(", id, ", made again on ",
                              existing->serverId, ")"));
            const std::vector<RoomPlayer*> members = room->members;
            for (RoomPlayer* player : members) {
                player->closeAfterSending();
            }
        }
    }
}

// Needs directory_ to be set, which redeemJoinKey checks before calling.
std::optional<JoinTicket> RoomRegistry::redeemShared(const std::string& key) {
    auto redeemed =
        directory_->redeemKey(key, serverId_, static_cast<std::int64_t>(clock_.nowMs()));
    if (!redeemed) {
        return std::nullopt;
    }
    const SharedRoom* row = redeemed->room ? &*redeemed->room : nullptr;
    // The room may so far exist only as a directory row; the first player to arrive with a key
    // makes it live here. If it is already live, the row is ignored. Without a row the ticket is
    // still returned, and enter refuses it if the room is unknown.
    if (row != nullptr && rooms_.count(row->id) == 0) {
        // The creator goes with the room, so that a row written back after a lapse still counts
        // against their limit.
        makeRoom(row->id, row->roomType, row->visible, row->data, row->isDevRoom, row->allowedUsers,
                 row->creatorId);
    }
    return std::move(redeemed->ticket);
}

// The counterpart of makeRoom: it gives back the creator's and the address's count before the room
// holding those names is destroyed.
void RoomRegistry::eraseRoom(std::map<std::string, std::unique_ptr<Room>>::iterator room) {
    if (!room->second->creatorId.empty()) {
        release(roomsByCreator_, room->second->creatorId);
    }
    if (!room->second->creatorAddress.empty()) {
        release(roomsByAddress_, room->second->creatorAddress);
    }
    // Its callers erase rooms without members, so this drops the directory row. A room nobody
    // entered leaves the directory alone.
    if (room->second->everJoined) {
        recordPlayers(*room->second);
    }
    rooms_.erase(room);
}

void RoomRegistry::eraseKey(std::map<std::string, PendingKey>::iterator key) {
    // Must come before the erase, as the user id is read from the entry itself.
    release(keysByUser_, key->second.ticket.userId);
    keys_.erase(key);
}

// Sweeps first, so expired rooms and keys do not count against the limits, then tests the
// arguments, the id, the server's total, the user's share and the address's share. The first
// failure decides the refusal, and nothing is changed until all have passed.
RoomRegistry::Result<std::string> RoomRegistry::createRoom(
    const std::string& roomId, const std::string& roomType, bool visible, const Data& roomData,
    bool isDevRoom, const std::string& creatorId, const std::string& creatorAddress) {
    prune();
    if (auto refused = checkNewRoom(limits_, roomId, roomType, roomData)) {
        return {std::nullopt, refused};
    }
    // An empty id never matches, since makeRoom stores each room under a non-empty one.
    if (rooms_.count(roomId) != 0) {
        return {std::nullopt,
                refusal(ErrorCode::RoomAlreadyExists, "The room " + roomId + " already exists")};
    }
    if (rooms_.size() >= limits_.maxRooms) {
        return {std::nullopt,
                refusal(ErrorCode::NoServersAvailable, "The server holds too many rooms")};
    }
    // A user with a limit of 5 and 5 live rooms is refused; the count falls again when one of them
    // is erased.
    if (!creatorId.empty() && countOf(roomsByCreator_, creatorId) >= limits_.maxRoomsPerUser) {
        return {std::nullopt, refusal(ErrorCode::NoServersAvailable,
                                      "You have made too many rooms; leave some first")};
    }
    if (!creatorAddress.empty() &&
        countOf(roomsByAddress_, creatorAddress) >= limits_.maxRoomsPerAddress) {
        return {std::nullopt,
                refusal(ErrorCode::NoServersAvailable,
                        "Too many rooms were made from this address; leave some first")};
    }
    return {makeRoom(roomId, roomType, visible, roomData, isDevRoom, std::nullopt, creatorId,
                     creatorAddress),
            std::nullopt};
}

// For an existing room of the same type, the visibility, data and dev flag of the request are
// ignored and no creation limit applies. An empty id always leads to a new room.
RoomRegistry::Result<std::string> RoomRegistry::createOrFindRoom(
    const std::string& roomId, const std::string& roomType, bool visible, const Data& roomData,
    bool isDevRoom, const std::string& creatorId, const std::string& creatorAddress) {
    if (const auto found = rooms_.find(roomId); !roomId.empty() && found != rooms_.end()) {
        if (found->second->type != roomType) {
            return {std::nullopt, refusal(ErrorCode::RoomAlreadyExists,
                                          "The room " + roomId + " exists with another room type")};
        }
        return {roomId, std::nullopt};
    }
    return createRoom(roomId, roomType, visible, roomData, isDevRoom, creatorId, creatorAddress);
}

// A key is permission to try, not a reserved place. With a capacity of 4 and 3 members, two users
// can both get keys, and enter refuses whichever comes second.
RoomRegistry::Result<std::string> RoomRegistry::issueJoinKey(const std::string& roomId,
                                                             const std::string& userId,
                                                             const Data& joinData) {
    prune();
    if (roomId.empty()) {
        return {std::nullopt, refusal(ErrorCode::MissingRoomId, "A room id is needed")};
    }
    if (auto refused = checkJoinData(limits_, joinData)) {
        return {std::nullopt, refused};
    }
    const auto found = rooms_.find(roomId);
    if (found == rooms_.end()) {
        return {std::nullopt, refusal(ErrorCode::UnknownRoom, "Unknown room: " + roomId)};
    }
    Room& room = *found->second;
    if (!room.admits(userId)) {
        return {std::nullopt,
                refusal(ErrorCode::RoomIsFull, "The room is reserved for other players")};
    }
    if (room.members.size() >= room.kind.capacity) {
        return {std::nullopt, refusal(ErrorCode::RoomIsFull, "The room is full")};
    }
    // Counts the keys not yet used for all rooms together; the next test does so for this user
    // alone.
    if (keys_.size() >= limits_.maxPendingKeys) {
        return {std::nullopt, refusal(ErrorCode::NoServersAvailable, "Too many joins are waiting")};
    }
    if (countOf(keysByUser_, userId) >= limits_.maxPendingKeysPerUser) {
        return {std::nullopt, refusal(ErrorCode::NoServersAvailable,
                                      "You have too many joins waiting; use or let them expire")};
    }
    std::string key = randomToken();
    const double expiresMs = clock_.nowMs() + limits_.joinKeyLifetimeMs;
    keys_[key] = {{roomId, userId, joinData}, expiresMs};
    ++keysByUser_[userId];
    // Takes the later of the two times so that a new key never shortens the wait. prune keeps an
    // unjoined room until this time has passed.
    room.keysValidUntilMs = std::max(room.keysValidUntilMs, expiresMs);
    return {std::move(key), std::nullopt};
}

// Rooms come in id order, as the map is sorted, which keeps offsets steady while the rooms stay
// the same. If a, b, c, d and e match, offset 2 and limit 2 give c and d.
std::vector<RoomListing> RoomRegistry::listRooms(const std::string& roomType, const Data& criteria,
                                                 int limit, int offset, bool onlyDevRooms) const {
    std::vector<RoomListing> listed;
    RoomListingPage page(criteria, limit, offset);
    for (const auto& [id, room] : rooms_) {
        if (!room->visible || (!roomType.empty() && room->type != roomType) ||
            (onlyDevRooms && !room->isDevRoom)) {
            continue;
        }
        if (page.admits(room->data)) {
            listed.push_back({room->id, room->type, room->members.size(), room->data});
        }
        // Asked after each candidate, so the walk stops at the room that fills the page. With a
        // limit of 0 it runs to the end.
        if (page.full()) {
            break;
        }
    }
    return listed;
}

// A key works once: it is removed before its age is checked, so an expired one is used up as well.
std::optional<JoinTicket> RoomRegistry::redeemJoinKey(const std::string& key) {
    if (directory_ != nullptr) {
        return redeemShared(key);
    }
    const auto found = keys_.find(key);
    if (found == keys_.end()) {
        return std::nullopt;
    }
    // The user id has to be read before the next line moves the ticket out of the entry.
    release(keysByUser_, found->second.ticket.userId);
    PendingKey pending = std::move(found->second);
    keys_.erase(found);
    // A key still holds at the exact millisecond it expires; prune uses the same comparison.
    if (pending.expiresMs < clock_.nowMs()) {
        return std::nullopt;
    }
    return std::move(pending.ticket);
}

// Repeats the admission and capacity checks of issueJoinKey, because others may have joined since
// the key was made. On success the room keeps a pointer to the player until leave is called.
std::optional<RoomRefusal> RoomRegistry::enter(const JoinTicket& ticket, RoomPlayer& player,
                                               const std::function<void()>& accepted) {
    const auto found = rooms_.find(ticket.roomId);
    if (found == rooms_.end()) {
        return refusal(ErrorCode::UnknownRoom, "Unknown room: " + ticket.roomId);
    }
    Room& room = *found->second;
    if (!room.admits(ticket.userId)) {
        return refusal(ErrorCode::RoomIsFull, "The room is reserved for other players");
    }
    if (room.members.size() >= room.kind.capacity) {
        return refusal(ErrorCode::RoomIsFull, "The room is full");
    }
    // Added before the callbacks, so the logic already finds the newcomer among the room's
    // players.
    room.members.push_back(&player);
    room.everJoined = true;
    recordPlayers(room);
    // Runs before playerJoined, so the join result is queued ahead of anything the logic sends. An
    // empty function is allowed.
    if (accepted) {
        accepted();
    }
    room.logic->playerJoined(room, player);
    return std::nullopt;
}

void RoomRegistry::deliver(const std::string& roomId, RoomPlayer& player,
                           const velloro::Message& message) {
    // The screen is optional. When it refuses, the message is dropped and the connection ends
    // after its queued messages have gone out.
    if (screen_ && !screen_()) {
        Log::info("RoomRegistry - deliver(closing a connection that the screen refused)");
        player.closeAfterSending();
        return;
    }
    const auto found = rooms_.find(roomId);
    if (found != rooms_.end()) {
        found->second->logic->messageReceived(*found->second, player, message);
    }
}

// Does nothing for an unknown room or a player who is not in it, so a second call for the same
// player has no effect.
void RoomRegistry::leave(const std::string& roomId, RoomPlayer& player) {
    const auto found = rooms_.find(roomId);
    if (found == rooms_.end()) {
        return;
    }
    Room& room = *found->second;
    const auto member = std::find(room.members.begin(), room.members.end(), &player);
    if (member == room.members.end()) {
        return;
    }
    // Removed before playerLeft, as RoomLogic promises that the player is no longer listed. The
    // logic may make a private room during that call: inserting into a std::map leaves the
    // iterator found valid.
    room.members.erase(member);
    room.logic->playerLeft(room, player);
    if (!room.members.empty()) {
        recordPlayers(room);
    } else {
        Log::info(logLine("RoomRegistry - closeRoom(", roomId, ")"));
        // Destroys the room, so the reference above must not be used after this.
        eraseRoom(found);
    }
}

// Includes hidden rooms and names their players, unlike listRooms. The result is a copy that later
// changes do not touch.
std::vector<RoomOverview> RoomRegistry::overview() const {
    std::vector<RoomOverview> rooms;
    rooms.reserve(rooms_.size());
    for (const auto& [id, room] : rooms_) {
        RoomOverview entry{id, room->type, room->visible, {}, {}};
        for (const RoomPlayer* player : room->members) {
            entry.players.push_back(player->userId());
        }
        rooms.push_back(std::move(entry));
    }
    return rooms;
}

// Returns false only for an unknown id. With players inside, true means that their connections
// were told to close; the room itself goes when the last of them leaves.
bool RoomRegistry::closeRoom(const std::string& roomId) {
    const auto found = rooms_.find(roomId);
    if (found == rooms_.end()) {
        return false;
    }
    Log::info(logLine("RoomRegistry - closeRoom(", roomId, ", by the operator)"));
    // Nobody is left here whose leaving would erase the room, so it is done directly.
    if (found->second->members.empty()) {
        eraseRoom(found);
        return true;
    }
    // Closing may take players out at once; go over a copy.
    const std::vector<RoomPlayer*> members = found->second->members;
    for (RoomPlayer* player : members) {
        player->closeAfterSending();
    }
    return true;
}

std::size_t RoomRegistry::playersIn(const std::string& roomId) const {
    const auto found = rooms_.find(roomId);
    return found == rooms_.end() ? 0 : found->second->members.size();
}

// Removes expired keys and rooms that nobody ever entered. It runs only when createRoom or
// issueJoinKey calls it, so expired entries may linger in between.
void RoomRegistry::prune() {
    const double now = clock_.nowMs();
    // A sweep visits every key and room, so it runs once a second of the clock at most, and
    // whenever a limit is reached, so that nothing expired stands in a caller's way.
    constexpr double sweepIntervalMs = 1000;
    const bool atLimit =
        rooms_.size() >= limits_.maxRooms || keys_.size() >= limits_.maxPendingKeys;
    // With the last sweep at 5000, a call at 5400 returns here and one at 6000 sweeps, unless a
    // limit forces it sooner.
    if (!atLimit && now - lastPruneMs_ < sweepIntervalMs) {
        return;
    }
    lastPruneMs_ = now;
    for (auto key = keys_.begin(); key != keys_.end();) {
        // Taken first, because erasing invalidates the iterator to the erased entry.
        const auto next = std::next(key);
        if (key->second.expiresMs < now) {
            eraseKey(key);
        }
        key = next;
    }
    for (auto entry = rooms_.begin(); entry != rooms_.end();) {
        const auto next = std::next(entry);
        const Room& room = *entry->second;
        // Both times must have passed: with a lifetime of 60000, a room made at 0 whose last key
        // holds until 80000 survives a sweep at 70000 and goes in one after 80000.
        if (!room.everJoined && room.members.empty() && room.keysValidUntilMs < now &&
            room.createdMs + limits_.unjoinedRoomLifetimeMs < now) {
            eraseRoom(entry);
        }
        entry = next;
    }
}

}  // namespace devserver
