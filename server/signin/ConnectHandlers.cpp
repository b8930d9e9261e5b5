/*
 * Signs in a user whose id the game's own server has signed. The handler checks the game, fetches
 * the secret of the named connection, vets the id and compares the signature, in that order, and
 * opens a session only when all of these pass. The first check that fails ends the call with its
 * own error.
 */
#include <algorithm>
#include <cctype>

#include "bridge/generated/messages/connect.pb.h"
#include "platform/runtime/Log.h"
#include "server/base/Crypto.h"
#include "server/base/TextRules.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/signin/SignIn.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

constexpr std::size_t kMaxUserIdBytes = 128;

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The plain connect: the game's own server vouches for a user id by signing it with the
// connection's shared secret, and the auth is that signature in lowercase hex.
Outcome<messages::ConnectOutput, messages::ConnectError> connect(
    RpcCall& call, const messages::ConnectArgs& args) {
    using Error = messages::ConnectError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    const auto secret =
        call.env.storage.games().connectionSecret(args.game_id(), args.connection_id());
    if (!secret) {
        return makeError<Error>(
            ErrorCode::UnknownConnection,
            "The game has no connection " + quotedForAnswer(args.connection_id()));
    }
    // Comes before the id is logged or given a session, so the log line below sees only text that
    // passed.
    if (!isPrintableText(args.user_id(), kMaxUserIdBytes)) {
        return makeError<Error>(ErrorCode::InvalidAuth,
                                "The user id must be 1 to 128 printable characters");
    }
    // The computed hex is lowercase, so the auth is lowered to match: "AB12" and "ab12" count
    // alike.
    if (!constantTimeEquals(lowerCase(args.auth()), hmacSha256Hex(*secret, args.user_id()))) {
        Log::info(logLine("connect - refused auth for user ", args.user_id()));
        return makeError<Error>(ErrorCode::InvalidAuth,
                                "The auth is not the connection's signature of the user id");
    }
    // The signed id is used as it stands, with no prefix such as "fb" or "simple" before it.
    return sessionOutput<messages::ConnectOutput>(call, args, args.user_id(), "connect");
}

}  // namespace

void registerConnectHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kConnect>(dispatcher, Access::Anyone, Runs::OnAnyThread, connect);
}

}  // namespace devserver
