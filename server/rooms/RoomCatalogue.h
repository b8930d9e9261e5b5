#pragma once

#include <string>
#include <vector>

#include "server/rooms/RoomRegistry.h"

namespace devserver {

// The room server a join key leads to.
struct RoomEndpoint {
    std::string address;
    int port = 0;
};

// A join key with the endpoint of the room server that takes it.
struct JoinGrant {
    std::string key;
    RoomEndpoint endpoint;
};

// The room service of an API server, which is its mode: the rooms of this process's own room
// port (LocalRoomCatalogue), or those of room servers of their own, kept in the shared database
// (SharedRoomCatalogue: --no-rooms, or rooms on room servers). The room methods of the API and
// the console ask it, and both kinds refuse the same things with the same codes.
class RoomCatalogue {
  public:
    using Data = RoomRegistry::Data;
    template <typename T>
    using Result = RoomRegistry::Result<T>;

    virtual ~RoomCatalogue() = default;
    // Creates a room for the user who asks, from the client's address; an empty id gets a
    // generated one.
    virtual Result<std::string> createRoom(const std::string& roomId, const std::string& roomType,
                                           bool visible, const Data& roomData, bool isDevRoom,
                                           const std::string& creatorId,
                                           const std::string& creatorAddress = {}) = 0;
    // Creates the room unless it exists with the same type.
    virtual Result<std::string> createOrFindRoom(const std::string& roomId,
                                                 const std::string& roomType, bool visible,
                                                 const Data& roomData, bool isDevRoom,
                                                 const std::string& creatorId,
                                                 const std::string& creatorAddress = {}) = 0;
    // A single-use key into an existing room for this user, with where to use it.
    virtual Result<JoinGrant> issueJoinKey(const std::string& roomId, const std::string& userId,
                                           const Data& joinData) = 0;
    // The visible rooms of a type (any type when empty) whose data hold every criterion.
    virtual std::vector<RoomListing> listRooms(const std::string& roomType, const Data& criteria,
                                               int limit, int offset, bool onlyDevRooms) = 0;

    // Every room with its players, in the order of its id, for an operator.
    virtual std::vector<RoomOverview> overview() = 0;
    // Ends the connection of every player of a room once what was queued to it has gone out
    // (on a room server of its own, at its next heartbeat). False for an unknown room.
    virtual bool closeRoom(const std::string& roomId) = 0;
    // Whether it keeps its rooms in this process's memory, which only the server's own thread
    // touches; otherwise any thread may ask it.
    virtual bool keptOnServerThread() const = 0;
};

// The rooms of this process's own room port.
class LocalRoomCatalogue final : public RoomCatalogue {
  public:
    explicit LocalRoomCatalogue(RoomRegistry& rooms) : rooms_(rooms) {}

    Result<std::string> createRoom(const std::string& roomId, const std::string& roomType,
                                   bool visible, const Data& roomData, bool isDevRoom,
                                   const std::string& creatorId,
                                   const std::string& creatorAddress) override {
        return rooms_.createRoom(roomId, roomType, visible, roomData, isDevRoom, creatorId,
                                 creatorAddress);
    }
    Result<std::string> createOrFindRoom(const std::string& roomId, const std::string& roomType,
                                         bool visible, const Data& roomData, bool isDevRoom,
                                         const std::string& creatorId,
                                         const std::string& creatorAddress) override {
        return rooms_.createOrFindRoom(roomId, roomType, visible, roomData, isDevRoom, creatorId,
                                       creatorAddress);
    }
    Result<JoinGrant> issueJoinKey(const std::string& roomId, const std::string& userId,
                                   const Data& joinData) override {
        auto [key, refused] = rooms_.issueJoinKey(roomId, userId, joinData);
        if (!key) {
            return {std::nullopt, refused};
        }
        return {JoinGrant{std::move(*key), {rooms_.endpointAddress(), rooms_.endpointPort()}},
                std::nullopt};
    }
    std::vector<RoomListing> listRooms(const std::string& roomType, const Data& criteria, int limit,
                                       int offset, bool onlyDevRooms) override {
        return rooms_.listRooms(roomType, criteria, limit, offset, onlyDevRooms);
    }
    std::vector<RoomOverview> overview() override { return rooms_.overview(); }
    bool closeRoom(const std::string& roomId) override { return rooms_.closeRoom(roomId); }
    bool keptOnServerThread() const override { return true; }

  private:
    RoomRegistry& rooms_;
};

}  // namespace devserver
