#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/Clock.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/rooms/RoomDirectory.h"

namespace devserver {

// The rooms of a game's room servers that run as processes of their own, as the API servers
// and the room servers' own logic place them: the matchmaking room on the server that the
// stable rule picks (and, once there, it stays while that server lives), every other room on
// the least loaded live server. The per-user limits count the rows of the shared database, in
// the transaction that adds one, so they hold across every server of the database.
class SharedRoomCatalogue final : public RoomCatalogue {
  public:
    // The clock is the servers' shared time line (Unix milliseconds).
    SharedRoomCatalogue(RoomDirectory& directory, const platform::runtime::Clock& clock,
                        RoomServiceLimits limits = {});

    Result<std::string> createRoom(const std::string& roomId, const std::string& roomType,
                                   bool visible, const Data& roomData, bool isDevRoom,
                                   const std::string& creatorId,
                                   const std::string& creatorAddress = {}) override;
    Result<std::string> createOrFindRoom(const std::string& roomId, const std::string& roomType,
                                         bool visible, const Data& roomData, bool isDevRoom,
                                         const std::string& creatorId,
                                         const std::string& creatorAddress = {}) override;
    Result<JoinGrant> issueJoinKey(const std::string& roomId, const std::string& userId,
                                   const Data& joinData) override;
    std::vector<RoomListing> listRooms(const std::string& roomType, const Data& criteria, int limit,
                                       int offset, bool onlyDevRooms) override;
    // The rooms of the live room servers, each with its server.
    std::vector<RoomOverview> overview() override;
    // The room server that holds the room closes it at its next heartbeat.
    bool closeRoom(const std::string& roomId) override;
    bool keptOnServerThread() const override { return false; }

    // A hidden room that only these users may join, on the least loaded live server (or on
    // `fallbackServerId` when none is live, as for a room server whose own heartbeat lapsed).
    std::string placePrivateRoom(const std::string& roomType, const std::set<std::string>& userIds,
                                 bool isDevRoom, const std::string& fallbackServerId);

  private:
    std::int64_t nowMs() const { return static_cast<std::int64_t>(clock_.nowMs()); }
    // Drops the servers past their heartbeat, with their rooms (at most once a second).
    void dropDeadServers();
    // The room, when it is on one of these live servers.
    std::optional<SharedRoom> liveRoom(const std::string& roomId,
                                       const std::vector<RoomServerEntry>& live);
    Result<std::string> place(std::string roomId, const std::string& roomType, bool visible,
                              const Data& roomData, bool isDevRoom, const std::string& creatorId,
                              const std::string& creatorAddress,
                              const std::vector<RoomServerEntry>& servers);

    RoomDirectory& directory_;
    const platform::runtime::Clock& clock_;
    RoomServiceLimits limits_;
    // The API's room methods call it from several HTTP threads at once.
    std::atomic<std::int64_t> lastDropMs_ = INT64_MIN / 2;
};

}  // namespace devserver
