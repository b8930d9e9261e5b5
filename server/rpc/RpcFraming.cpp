/*
 * Writes error messages byte by byte in the protobuf wire format and wraps finished replies,
 * successes and failures alike, in the frame the client reads.
 */
#include "server/rpc/RpcFraming.h"

#include <cstdint>

#include "bridge/utils/ResponseFrame.h"

namespace devserver {
namespace {

// Seven bits go out per byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02.
void appendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

}  // namespace

RpcReply RpcReply::error(ErrorCode code, std::string_view text) {
    return failure(encodeErrorMessage(static_cast<int>(code), text));
}

std::string encodeErrorMessage(int code, std::string_view message) {
    std::string out;
    // The tag is field number << 3 | wire type: field 1 as a varint here, field 2 with a length
    // (0x12) below.
    out.push_back(0x08);
    // An int32 is sign-extended to 64 bits on the wire, so negative codes take ten bytes.
    appendVarint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(code)));
    out.push_back(0x12);
    appendVarint(out, message.size());
    out.append(message);
    return out;
}

std::string frameReply(const RpcReply& reply) {
    return velloro::ResponseFrame::build(reply.token, reply.success, reply.message);
}

}  // namespace devserver
