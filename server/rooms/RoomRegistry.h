#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/Clock.h"
#include "server/base/ServerDefaults.h"
#include "server/rooms/RoomLogic.h"
#include "server/rpc/ErrorCode.h"

namespace devserver {

// The rooms that one machine holds at once: a share of its memory, and never fewer than the
// default.
std::size_t roomLimitOfThisMachine();

// The limits of the room service; every one bounds what outside callers can make it hold. (The
// players a room holds are its type's, in RoomTypeTable.)
struct RoomServiceLimits {
    // Rooms held at once, and join keys waiting to be used, for all users together.
    std::size_t maxRooms = roomLimitOfThisMachine();
    std::size_t maxPendingKeys = roomLimitOfThisMachine();
    // The same for one user: rooms they made that still exist, and their keys not yet used. A
    // game makes one room at a time per player; these stop one user from taking everybody's.
    std::size_t maxRoomsPerUser = 20;
    // Rooms made from one client address, whatever accounts it uses (accounts cost nothing):
    // a small share of maxRooms, so that one address cannot take the rooms of everybody.
    std::size_t maxRoomsPerAddress = kRoomsPerAddress;
    std::size_t maxPendingKeysPerUser = 20;
    // A join key is good for this long after it was made.
    double joinKeyLifetimeMs = 60000;
    // A room nobody has joined yet goes after this long.
    double unjoinedRoomLifetimeMs = 10 * 60000;
    // Room data, and the join data of a key: entries, and bytes of all keys and values together.
    std::size_t maxRoomDataEntries = 50;
    std::size_t maxRoomDataBytes = 4096;
    // Room ids and types: bytes.
    std::size_t maxIdLength = 100;
};

// A room as the service lists it.
struct RoomListing {
    std::string id;
    std::string roomType;
    std::size_t onlineUsers = 0;
    std::vector<std::pair<std::string, std::string>> data;
};

// A room as an operator sees it: visible or not, with the users in it in the order they joined,
// and the room server that holds it (empty for this process's own).
struct RoomOverview {
    std::string id;
    std::string roomType;
    bool visible = false;
    std::vector<std::string> players;
    std::string serverId;
};

// A refusal of the room service: its code and text.
struct RoomRefusal {
    ErrorCode code;
    std::string message;
};

// Why a room of this id, type and data cannot be made, or nothing: ids and types within their
// bounds, data within its limits, texts in UTF-8, and the service room's id only for the
// matchmaking type.
std::optional<RoomRefusal> checkNewRoom(
    const RoomServiceLimits& limits, const std::string& roomId, const std::string& roomType,
    const std::vector<std::pair<std::string, std::string>>& data);
// Why the join data of a key cannot be taken: keys and values are texts, UTF-8 as on the wire,
// within the same bounds as room data (a key waits in memory or in the database until used).
std::optional<RoomRefusal> checkJoinData(
    const RoomServiceLimits& limits,
    const std::vector<std::pair<std::string, std::string>>& joinData);

// What a join key was made for.
struct JoinTicket {
    std::string roomId;
    std::string userId;
    std::vector<std::pair<std::string, std::string>> joinData;
};

class RoomDirectory;
class SharedRoomCatalogue;

// The rooms of the devserver and the join keys that lead into them. The API methods create
// rooms and issue keys; the room server redeems a key and puts its connection into the room,
// whose logic (by its type) then handles the connection's messages. One thread uses it.
class RoomRegistry {
  public:
    using Data = std::vector<std::pair<std::string, std::string>>;
    template <typename T>
    using Result = std::pair<std::optional<T>, std::optional<RoomRefusal>>;

    explicit RoomRegistry(const platform::runtime::Clock& clock, RoomServiceLimits limits = {});
    ~RoomRegistry();
    RoomRegistry(const RoomRegistry&) = delete;
    RoomRegistry& operator=(const RoomRegistry&) = delete;

    // The address and port of the room server, handed out with every join key.
    void setEndpoint(std::string address, int port);
    const std::string& endpointAddress() const { return endpointAddress_; }
    int endpointPort() const { return endpointPort_; }

    // Creates a room for the user who asks (empty for the server itself), from the client's
    // address (empty when none counts); an empty id gets a generated one. Returns the id, or
    // why not.
    Result<std::string> createRoom(const std::string& roomId, const std::string& roomType,
                                   bool visible, const Data& roomData, bool isDevRoom,
                                   const std::string& creatorId = {},
                                   const std::string& creatorAddress = {});
    // Creates the room unless it exists (then its data stay as they are); an existing room of
    // another type is refused, so a join never lands in a room of a type it did not ask for.
    Result<std::string> createOrFindRoom(const std::string& roomId, const std::string& roomType,
                                         bool visible, const Data& roomData, bool isDevRoom,
                                         const std::string& creatorId = {},
                                         const std::string& creatorAddress = {});
    // A single-use key into an existing room for this user, or why not.
    Result<std::string> issueJoinKey(const std::string& roomId, const std::string& userId,
                                     const Data& joinData);
    // The visible rooms of a type (any type when empty) whose data hold every criterion.
    std::vector<RoomListing> listRooms(const std::string& roomType, const Data& criteria, int limit,
                                       int offset, bool onlyDevRooms) const;

    // Uses up a key: what it was made for, or nothing for an unknown or expired key.
    std::optional<JoinTicket> redeemJoinKey(const std::string& key);
    // Puts a connection with a redeemed key into its room, or says why not. Once it is in,
    // `accepted` runs (to queue the join result) before the room's logic hears of the player.
    std::optional<RoomRefusal> enter(const JoinTicket& ticket, RoomPlayer& player,
                                     const std::function<void()>& accepted);
    // Makes this the registry of one room server among several: keys are redeemed in the
    // shared database (only those made for `serverId`), a room is taken in from its row when its
    // first player comes, its player count goes there and its row goes with its last player,
    // and the rooms that a room's logic makes are placed by the catalogue on any live server.
    // Both must outlive the registry.
    void shareThrough(RoomDirectory& directory, SharedRoomCatalogue& catalogue,
                      std::string serverId);
    // Writes the rows of every room with players back into the shared database, for a room
    // server that was taken for dead and dropped while its players stayed; a room whose id was
    // made again on another server meanwhile stays out, and its players are sent to join again.
    // Nothing when not shared.
    void restoreSharedRows();
    // Sees each message of a joined connection before its room does: false ends that connection
    // instead (once what is queued to it has gone out), and the message goes nowhere.
    void screenMessages(std::function<bool()> screen) { screen_ = std::move(screen); }
    // Hands a message of a player in the room to the room's logic.
    void deliver(const std::string& roomId, RoomPlayer& player, const velloro::Message& message);
    // Takes a player out of its room; the room goes once its last player has left.
    void leave(const std::string& roomId, RoomPlayer& player);

    // Every room, in the order of its id.
    std::vector<RoomOverview> overview() const;
    // Ends the connection of every player of a room once what was queued to it has gone out, so
    // the room goes when the last has left. False for an unknown room.
    bool closeRoom(const std::string& roomId);

    // The number of rooms and of players in one room (0 for an unknown room).
    std::size_t roomCount() const { return rooms_.size(); }
    std::size_t playersIn(const std::string& roomId) const;
    bool holds(const std::string& roomId) const { return rooms_.count(roomId) != 0; }

  private:
    class Room;
    struct PendingKey {
        JoinTicket ticket;
        double expiresMs = 0;
    };

    std::string makeRoom(std::string roomId, const std::string& roomType, bool visible,
                         const Data& roomData, bool isDevRoom,
                         std::optional<std::set<std::string>> allowedUsers,
                         const std::string& creatorId, const std::string& creatorAddress = {});
    void eraseRoom(std::map<std::string, std::unique_ptr<Room>>::iterator room);
    void eraseKey(std::map<std::string, PendingKey>::iterator key);
    void prune();
    std::optional<JoinTicket> redeemShared(const std::string& key);
    // Writes the room's player count to the shared database; a failure there is logged, since
    // the players in the room go on regardless.
    void recordPlayers(const Room& room);

    const platform::runtime::Clock& clock_;
    RoomServiceLimits limits_;
    std::string endpointAddress_ = "127.0.0.1";
    int endpointPort_ = 0;
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    std::map<std::string, PendingKey> keys_;
    // What each user holds now: rooms they made, keys they have not used.
    std::map<std::string, std::size_t> roomsByCreator_;
    std::map<std::string, std::size_t> roomsByAddress_;
    std::map<std::string, std::size_t> keysByUser_;
    std::function<bool()> screen_;
    RoomDirectory* directory_ = nullptr;
    SharedRoomCatalogue* catalogue_ = nullptr;
    std::string serverId_;
    // When the last sweep of expired keys and rooms ran, on the clock.
    double lastPruneMs_ = -1e300;
};

}  // namespace devserver
