#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/rpc/ErrorCode.h"

namespace devserver {

// What one API call answers: an output message or an error message, both already encoded, and
// optionally a replacement player token for the client's channel.
struct RpcReply {
    bool success = false;
    std::string message;
    std::optional<std::string> token;

    // An encoded output message.
    static RpcReply output(std::string encoded) { return RpcReply{true, std::move(encoded), {}}; }
    // An encoded error message.
    static RpcReply failure(std::string encoded) { return RpcReply{false, std::move(encoded), {}}; }
    // The common error message of every method: the code and a text.
    static RpcReply error(ErrorCode code, std::string_view text);
};

// The response body, in the backend's framing (velloro::ResponseFrame, which the client reads).
std::string frameReply(const RpcReply& reply);

// Encodes the two fields that every error message has: errorCode (1) and message (2). The code
// is always written, zero included.
std::string encodeErrorMessage(int code, std::string_view message);

}  // namespace devserver
