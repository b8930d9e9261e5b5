#include "bridge/generated/Multiplayer.h"

#include <utility>

#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The methods dereference this pointer without a test, so it must not be null. Holding a share
// keeps the channel alive as long as this object.
Multiplayer::Multiplayer(std::shared_ptr<HTTPChannel> channel) : channel_(std::move(channel)) {}

void Multiplayer::createRoom(const std::optional<std::string>& roomId,
                             const std::optional<std::string>& roomType, bool visible,
                             const ValueMap& roomData, bool isDevRoom,
                             std::function<void(const messages::CreateRoomOutput&)> onOutput,
                             ErrorCallback onError) {
    messages::CreateRoomArgs args;
    // The test is on the optional, not on its text: std::nullopt leaves the field unset, while an
    // optional holding an empty string still calls the setter.
    if (roomId) {
        args.set_room_id(*roomId);
    }
    if (roomType) {
        args.set_room_type(*roomType);
    }
    args.set_visible(visible);
    *args.mutable_room_data() = Converter::toKeyValueArray(roomData);
    args.set_is_dev_room(isDevRoom);
    // The output callback already takes the output message, so it needs no wrapper and is moved on
    // as it came, empty or not.
    callRpc<api::kCreateRoom>(*channel_, args, std::move(onOutput), std::move(onError));
}

void Multiplayer::joinRoom(const std::optional<std::string>& roomId, const ValueMap& joinData,
                           bool isDevRoom,
                           std::function<void(const messages::JoinRoomOutput&)> onOutput,
                           ErrorCallback onError) {
    messages::JoinRoomArgs args;
    if (roomId) {
        args.set_room_id(*roomId);
    }
    *args.mutable_join_data() = Converter::toKeyValueArray(joinData);
    args.set_is_dev_room(isDevRoom);
    callRpc<api::kJoinRoom>(*channel_, args, std::move(onOutput), std::move(onError));
}

void Multiplayer::createJoinRoom(
    const std::optional<std::string>& roomId, const std::optional<std::string>& roomType,
    bool visible, const ValueMap& roomData, const ValueMap& joinData, bool isDevRoom,
    std::function<void(const messages::CreateJoinRoomOutput&)> onOutput, ErrorCallback onError) {
    // Carries the fields of both createRoom and joinRoom, with the room data and the join data
    // kept in two separate lists.
    messages::CreateJoinRoomArgs args;
    if (roomId) {
        args.set_room_id(*roomId);
    }
    if (roomType) {
        args.set_room_type(*roomType);
    }
    args.set_visible(visible);
    *args.mutable_room_data() = Converter::toKeyValueArray(roomData);
    *args.mutable_join_data() = Converter::toKeyValueArray(joinData);
    args.set_is_dev_room(isDevRoom);
    callRpc<api::kCreateJoinRoom>(*channel_, args, std::move(onOutput), std::move(onError));
}

void Multiplayer::listRooms(const std::optional<std::string>& roomType,
                            const ValueMap& searchCriteria, int resultLimit, int resultOffset,
                            bool onlyDevRooms,
                            std::function<void(const messages::ListRoomsOutput&)> onOutput,
                            ErrorCallback onError) {
    messages::ListRoomsArgs args;
    if (roomType) {
        args.set_room_type(*roomType);
    }
    *args.mutable_search_criteria() = Converter::toKeyValueArray(searchCriteria);
    args.set_result_limit(resultLimit);
    args.set_result_offset(resultOffset);
    args.set_only_dev_rooms(onlyDevRooms);
    callRpc<api::kListRooms>(*channel_, args, std::move(onOutput), std::move(onError));
}

}  // namespace velloro::generated
