#pragma once

// The API messages, the repeated field of protobuf and the RPC channel, as the client's headers
// name them: declared, never defined here. The headers of the client thus need neither protobuf's
// headers nor the generated ones (nor the version of protoc that made them); a source that fills
// or reads a message includes its .pb.h.

namespace google::protobuf {
template <typename Element>
class RepeatedPtrField;
}  // namespace google::protobuf

namespace velloro {
class HTTPChannel;
}  // namespace velloro

namespace velloro::messages {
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
