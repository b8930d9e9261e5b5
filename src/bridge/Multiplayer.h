#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Connection.h"
#include "bridge/RoomInfo.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/Multiplayer.h"

namespace velloro {

class Client;
class LoopHandle;

// The room service of a signed-in client: creates, joins, creates-and-joins and lists rooms, and
// turns every accepted join request into a Connection to the realtime server that hosts the
// room. The error callback of a join serves the API call and the whole life of its connection.
// A room id or room type that is given, the empty text included, goes to the backend; one left
// out (none) is absent from the request.
class Multiplayer : public generated::Multiplayer {
  public:
    // Receives the id of the room that was made.
    using RoomIdCallback = std::function<void(const std::string& roomId)>;
    // Receives the listed rooms.
    using RoomListCallback = std::function<void(const std::vector<RoomInfo>& rooms)>;

    // Connections run on this loop; the client (which owns the service) gets the error reports.
    // Without a loop every accepted join fails with code 1, since no socket could run.
    Multiplayer(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
                std::shared_ptr<const LoopHandle> loop, RoomLimits limits = {});

    // What the connections made from now on wait for and accept.
    const RoomLimits& limits() const { return shared_->limits; }
    void setLimits(const RoomLimits& limits) { shared_->limits = limits; }

    // The address ("host:port") that every realtime connection goes to instead of the servers
    // the backend names; room requests made while it is set ask for development rooms.
    const std::optional<std::string>& developmentServer() const {
        return shared_->developmentServer;
    }
    // Sets or (with none or the empty text) clears the development server.
    void setDevelopmentServer(std::optional<std::string> server);
    // Whether a development server is set.
    bool hasDevelopmentServer() const { return shared_->developmentServer.has_value(); }

    // Creates a room and hands its id to the callback; no connection is opened.
    void createRoom(const std::optional<std::string>& roomId,
                    const std::optional<std::string>& roomType, bool visible,
                    const ValueMap& roomData, RoomIdCallback callback = {},
                    ErrorCallback errorCallback = {});
    // Joins an existing room; the callback receives the connection once the server accepted it.
    void joinRoom(const std::optional<std::string>& roomId, const ValueMap& joinData,
                  Connection::JoinCallback callback = {}, ErrorCallback errorCallback = {});
    // Creates the room unless it exists, then joins it as joinRoom does.
    void createJoinRoom(const std::optional<std::string>& roomId,
                        const std::optional<std::string>& roomType, bool visible,
                        const ValueMap& roomData, const ValueMap& joinData,
                        Connection::JoinCallback callback = {}, ErrorCallback errorCallback = {});
    // Lists rooms of a type whose data match the criteria, in the backend's order.
    void listRooms(const std::optional<std::string>& roomType, const ValueMap& searchCriteria,
                   int resultLimit, int resultOffset, RoomListCallback callback = {},
                   ErrorCallback errorCallback = {});

  private:
    // What the answers of calls in flight need; shared with them, so that an answer arriving
    // after the service went still finds it.
    struct Shared {
        std::weak_ptr<Client> client;
        std::shared_ptr<const LoopHandle> loop;
        std::optional<std::string> developmentServer;
        RoomLimits limits;

        void guarded(const char* label, const std::function<void()>& step) const;
        void connect(std::string roomId, const std::string& joinKey,
                     std::vector<ServerEndpoint> endpoints, const ValueMap& joinData,
                     Connection::JoinCallback callback, ErrorCallback errorCallback) const;
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace velloro
