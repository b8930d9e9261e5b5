#include "bridge/Multiplayer.h"

#include <utility>

#include "bridge/Client.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "platform/runtime/Log.h"

namespace velloro {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

std::vector<ServerEndpoint> endpointsOf(
    const google::protobuf::RepeatedPtrField<messages::ServerEndpoint>& endpoints) {
    std::vector<ServerEndpoint> list;
    list.reserve(endpoints.size());
    for (const messages::ServerEndpoint& endpoint : endpoints) {
        list.push_back({endpoint.address(), endpoint.port()});
    }
    return list;
}

}  // namespace

Multiplayer::Multiplayer(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
                         std::shared_ptr<const LoopHandle> loop, RoomLimits limits)
    : generated::Multiplayer(std::move(channel)), shared_(std::make_shared<Shared>()) {
    shared_->client = std::move(client);
    shared_->loop = std::move(loop);
    shared_->limits = limits;
}

void Multiplayer::setDevelopmentServer(std::optional<std::string> server) {
    // The empty text becomes none here, so has_value() alone tells whether a server is set.
    if (server && server->empty()) {
        server.reset();
    }
    Log::debug(logLine("Multiplayer - developmentServer(", server.value_or("none"), ")"));
    shared_->developmentServer = std::move(server);
}

void Multiplayer::createRoom(const std::optional<std::string>& roomId,
                             const std::optional<std::string>& roomType, bool visible,
                             const ValueMap& roomData, RoomIdCallback callback,
                             ErrorCallback errorCallback) {
    generated::Multiplayer::createRoom(
        roomId, roomType, visible, roomData, hasDevelopmentServer(),
        [shared = shared_,
         callback = std::move(callback)](const messages::CreateRoomOutput& output) {
            shared->guarded(api::Method<api::kCreateRoom>::kLabel, [&] {
                if (callback) {
                    callback(output.room_id());
                }
            });
        },
        std::move(errorCallback));
}

void Multiplayer::joinRoom(const std::optional<std::string>& roomId, const ValueMap& joinData,
                           Connection::JoinCallback callback, ErrorCallback errorCallback) {
    // Both callbacks are copied into the handler, not moved: errorCallback is needed again as the
    // last argument, for a failure of the request itself.
    generated::Multiplayer::joinRoom(
        roomId, joinData, hasDevelopmentServer(),
        [shared = shared_, roomId, joinData, callback,
         errorCallback](const messages::JoinRoomOutput& output) {
            shared->guarded(api::Method<api::kJoinRoom>::kLabel, [&] {
                // The room id comes from the request, since only the join key and endpoints are
                // read from this answer; an id left out becomes the empty text.
                shared->connect(roomId.value_or(""), output.join_key(),
                                endpointsOf(output.endpoints()), joinData, callback, errorCallback);
            });
        },
        errorCallback);
}

void Multiplayer::createJoinRoom(const std::optional<std::string>& roomId,
                                 const std::optional<std::string>& roomType, bool visible,
                                 const ValueMap& roomData, const ValueMap& joinData,
                                 Connection::JoinCallback callback, ErrorCallback errorCallback) {
    generated::Multiplayer::createJoinRoom(
        roomId, roomType, visible, roomData, joinData, hasDevelopmentServer(),
        [shared = shared_, joinData, callback,
         errorCallback](const messages::CreateJoinRoomOutput& output) {
            shared->guarded(api::Method<api::kCreateJoinRoom>::kLabel, [&] {
                // Here the id comes from the answer, so a caller that gave none still connects
                // with the one the backend reported.
                shared->connect(output.room_id(), output.join_key(),
                                endpointsOf(output.endpoints()), joinData, callback, errorCallback);
            });
        },
        errorCallback);
}

void Multiplayer::listRooms(const std::optional<std::string>& roomType,
                            const ValueMap& searchCriteria, int resultLimit, int resultOffset,
                            RoomListCallback callback, ErrorCallback errorCallback) {
    generated::Multiplayer::listRooms(
        roomType, searchCriteria, resultLimit, resultOffset, hasDevelopmentServer(),
        [shared = shared_,
         callback = std::move(callback)](const messages::ListRoomsOutput& output) {
            shared->guarded(api::Method<api::kListRooms>::kLabel, [&] {
                // Without a callback the rooms are not converted at all; with one, an answer
                // without rooms still calls it, with an empty list.
                if (!callback) {
                    return;
                }
                std::vector<RoomInfo> rooms;
                rooms.reserve(output.rooms_size());
                for (const messages::RoomInfo& room : output.rooms()) {
                    rooms.push_back(RoomInfo::fromMessage(room));
                }
                callback(rooms);
            });
        },
        std::move(errorCallback));
}

// The locked pointer keeps the client alive while the step runs. When the client is already gone
// the step runs directly, so the caller still gets its answer, and an exception from it passes on
// to whoever called guarded.
void Multiplayer::Shared::guarded(const char* label, const std::function<void()>& step) const {
    if (auto held = client.lock()) {
        held->guardCallback(label, step);
    } else {
        step();
    }
}

void Multiplayer::Shared::connect(std::string roomId, const std::string& joinKey,
                                  std::vector<ServerEndpoint> endpoints, const ValueMap& joinData,
                                  Connection::JoinCallback callback,
                                  ErrorCallback errorCallback) const {
    if (loop == nullptr) {
        deliverError(VelloroError("Unable to connect to velloro multiplayer server: the client "
                                  "was made without an event loop",
                                  1),
                     errorCallback);
        return;
    }
    // The development server as it is now, when the backend's answer arrives; the connection
    // keeps this copy for its whole life.
    Connection::create({.loop = loop,
                        .client = client.lock(),
                        .roomId = std::move(roomId),
                        .joinKey = joinKey,
                        .endpoints = std::move(endpoints),
                        .joinData = joinData,
                        .joinCallback = std::move(callback),
                        .errorHandler = std::move(errorCallback),
                        .developmentServer = developmentServer,
                        .limits = limits});
}

}  // namespace velloro
