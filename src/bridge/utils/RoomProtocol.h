#pragma once

#include <cstdint>
#include <string_view>

// The words of the realtime room protocol, written once for the client's room connection and the
// devserver's room server. A client connects, writes the byte kPolicyByte, then the message kJoin
// (value 0 its join key, then its join data as pairs of texts); the server answers kJoinResult
// (value 0 accepted; when refused, value 1 the code and value 2 the text). After that both sides
// exchange messages in the tagged binary format (BinarySerializer).
namespace velloro::protocol {

// The first byte a client writes on a fresh room connection.
inline constexpr std::uint8_t kPolicyByte = 0x00;
// The type of the client's first message.
inline constexpr std::string_view kJoin = "join";
// The type of the server's answer to the join; it is never handed to message handlers.
inline constexpr std::string_view kJoinResult = "velloro.joinresult";

}  // namespace velloro::protocol
