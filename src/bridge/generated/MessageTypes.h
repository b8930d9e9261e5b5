#pragma once

// The API messages, their lists and the RPC channel, as the client's headers name them:
// declared, never defined here. The headers of the client thus need neither protobuf's headers
// nor the generated ones (nor the version of protoc that made them); a source that fills or
// reads a message includes its .pb.h, and one that builds a list bridge/generated/Repeated.h.

#include <span>

namespace velloro {
class HTTPChannel;
}  // namespace velloro

namespace velloro::messages {
// A list of messages (or texts) that the RPC layer takes by value; defined inside the library.
template <typename Element>
class Repeated;
// A list of messages (or texts) that the RPC layer hands a callback: the address of each,
// valid while the callback runs.
template <typename Element>
using RepeatedView = std::span<const Element* const>;
// bigdb.proto
class BigDBChangeset;
class BigDBObject;
class BigDBObjectId;
class NewBigDBObject;
enum LockType : int;
// values.proto
class ValueObject;
// multiplayer.proto
class CreateJoinRoomOutput;
class CreateRoomOutput;
class JoinRoomOutput;
class ListRoomsOutput;
class RoomInfo;
class ServerEndpoint;
// payvault.proto
class KeyValuePair;
class PayVaultBuyItemInfo;
class PayVaultContents;
class PayVaultHistoryEntry;
class PayVaultItem;
// playerinsight.proto
class PlayerInsightEvent;
class PlayerInsightState;
// connect.proto
class SimpleRegisterError;
}  // namespace velloro::messages
