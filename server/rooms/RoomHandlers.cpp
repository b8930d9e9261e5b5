/*
 * Answers the four remote calls that make, join and list multiplayer rooms. Each handler turns
 * protobuf arguments into plain values, asks the RoomCatalogue in the call's environment, and
 * returns either a filled output message or a typed error built from the catalogue's refusal. The
 * handlers keep no state of their own. A client gets into a room by first obtaining a join key and
 * an endpoint here, then presenting that key on the room connection.
 */
#include "bridge/generated/messages/multiplayer.pb.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

namespace messages = velloro::messages;

namespace {

// Keeps the order and any repeated key, since the result is a list of pairs and not a map.
RoomCatalogue::Data pairsOf(
    const google::protobuf::RepeatedPtrField<messages::KeyValuePair>& pairs) {
    RoomCatalogue::Data data;
    data.reserve(pairs.size());
    for (const auto& pair : pairs) {
        data.emplace_back(pair.key(), pair.value());
    }
    return data;
}

void addEndpoint(const RoomEndpoint& at,
                 google::protobuf::RepeatedPtrField<messages::ServerEndpoint>* endpoints) {
    auto* endpoint = endpoints->Add();
    endpoint->set_address(at.address);
    endpoint->set_port(at.port);
}

// Each call has its own error type, so the caller names it, while the code and message pass
// through unchanged.
template <typename Error>
Error refusalOf(const RoomRefusal& refusal) {
    return makeError<Error>(refusal.code, refusal.message);
}

// Reads call.session without a check, so it must stay registered with Access::SignedIn.
Outcome<messages::CreateRoomOutput, messages::CreateRoomError> createRoom(
    RpcCall& call, const messages::CreateRoomArgs& args) {
    auto [id, refused] = call.env.rooms.createRoom(args.room_id(), args.room_type(), args.visible(),
                                                   pairsOf(args.room_data()), args.is_dev_room(),
                                                   call.session->userId, call.peerAddress);
    if (refused) {
        return refusalOf<messages::CreateRoomError>(*refused);
    }
    messages::CreateRoomOutput output;
    // The id comes from the result and not from the arguments, because a request may leave it
    // empty and have one made up.
    output.set_room_id(*id);
    return output;
}

Outcome<messages::JoinRoomOutput, messages::JoinRoomError> joinRoom(
    RpcCall& call, const messages::JoinRoomArgs& args) {
    auto [grant, refused] = call.env.rooms.issueJoinKey(args.room_id(), call.session->userId,
                                                        pairsOf(args.join_data()));
    if (refused) {
        return refusalOf<messages::JoinRoomError>(*refused);
    }
    messages::JoinRoomOutput output;
    output.set_join_key(grant->key);
    addEndpoint(grant->endpoint, output.mutable_endpoints());
    return output;
}

Outcome<messages::CreateJoinRoomOutput, messages::CreateJoinRoomError> createJoinRoom(
    RpcCall& call, const messages::CreateJoinRoomArgs& args) {
    RoomCatalogue& rooms = call.env.rooms;
    auto [id, refused] = rooms.createOrFindRoom(args.room_id(), args.room_type(), args.visible(),
                                                pairsOf(args.room_data()), args.is_dev_room(),
                                                call.session->userId, call.peerAddress);
    if (refused) {
        return refusalOf<messages::CreateJoinRoomError>(*refused);
    }
    // Uses the id just returned, as the requested one may be empty. A refusal here does not undo
    // the room made above.
    auto [grant, keyRefused] =
        rooms.issueJoinKey(*id, call.session->userId, pairsOf(args.join_data()));
    if (keyRefused) {
        return refusalOf<messages::CreateJoinRoomError>(*keyRefused);
    }
    messages::CreateJoinRoomOutput output;
    output.set_room_id(*id);
    output.set_join_key(grant->key);
    addEndpoint(grant->endpoint, output.mutable_endpoints());
    return output;
}

Outcome<messages::ListRoomsOutput, messages::ListRoomsError> listRooms(
    RpcCall& call, const messages::ListRoomsArgs& args) {
    if (args.result_limit() < 0 || args.result_offset() < 0) {
        return makeError<messages::ListRoomsError>(
            ErrorCode::ArgumentOutOfRange, "resultLimit and resultOffset cannot be negative");
    }
    // A listing is a page, not the whole server: at most so many rooms, and no more of them than
    // fit in the answer's bytes (each room's data may be a few KiB). A short page leaves the
    // rest to the next offset.
    constexpr int maxListed = 1000;
    constexpr std::size_t maxListingBytes = 256 * 1024;
    // A limit of 0 means the largest page: 0 and 5000 both give 1000, while 20 stays 20.
    const int limit =
        args.result_limit() == 0 ? maxListed : std::min(args.result_limit(), maxListed);
    messages::ListRoomsOutput output;
    std::size_t bytes = 0;
    for (const RoomListing& listed :
         call.env.rooms.listRooms(args.room_type(), pairsOf(args.search_criteria()), limit,
                                  args.result_offset(), args.only_dev_rooms())) {
        // An estimate of the encoded size, with fixed allowances per room and per pair. An id of
        // 10 bytes, a type of 6 and one pair of 4 and 5 count as 32 + 17 = 49.
        std::size_t roomBytes = listed.id.size() + listed.roomType.size() + 16;
        for (const auto& [key, value] : listed.data) {
            roomBytes += key.size() + value.size() + 8;
        }
        bytes += roomBytes;
        // The first room is added whatever its size, so a client paging by offset always moves on.
        // With rooms of 100000 bytes the third brings the sum to 300000, above 262144, and the
        // page ends with two.
        if (bytes > maxListingBytes && output.rooms_size() > 0) {
            break;
        }
        auto* room = output.add_rooms();
        room->set_id(listed.id);
        room->set_room_type(listed.roomType);
        room->set_online_users(static_cast<int>(listed.onlineUsers));
        for (const auto& [key, value] : listed.data) {
            auto* pair = room->add_room_data();
            pair->set_key(key);
            pair->set_value(value);
        }
    }
    return output;
}

}  // namespace

void registerMultiplayerHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kCreateRoom>(dispatcher, Access::SignedIn, Runs::WithTheRooms,
                                         createRoom);
    setTypedHandler<method::kJoinRoom>(dispatcher, Access::SignedIn, Runs::WithTheRooms, joinRoom);
    setTypedHandler<method::kCreateJoinRoom>(dispatcher, Access::SignedIn, Runs::WithTheRooms,
                                             createJoinRoom);
    setTypedHandler<method::kListRooms>(dispatcher, Access::SignedIn, Runs::WithTheRooms,
                                        listRooms);
}

}  // namespace devserver
