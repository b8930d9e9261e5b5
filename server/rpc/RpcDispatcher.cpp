#include "server/rpc/RpcDispatcher.h"

#include <stdexcept>

#include "platform/runtime/Log.h"
#include "server/rpc/MethodTable.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Sign-in methods run without a player token: connect and the quick-connect family.
Access defaultAccess(const velloro::api::MethodRow& row) {
    return row.service == "Velloro" || row.service == "QuickConnect" ? Access::Anyone
                                                                     : Access::SignedIn;
}

// Methods that reach nothing but storage, the game's settings and counters safe on any thread
// run on the HTTP threads at once, so that no wait on the database or on hashing holds up the
// server's own thread: everything but the rooms, which this process keeps in its memory.
bool runsOnAnyThread(const velloro::api::MethodRow& row) {
    return row.service != "Multiplayer";
}

}  // namespace

RpcDispatcher::RpcDispatcher() {
    for (const velloro::api::MethodRow& row : velloro::api::kMethodRows) {
        const std::string name(row.operation);
        methods_[row.number] =
            Method{name, defaultAccess(row),
                   [name](RpcCall&) {
                       return RpcReply::error(
                           ErrorCode::UnsupportedMethod,
                           "The method " + name + " is not supported by this devserver yet");
                   },
                   false, runsOnAnyThread(row)};
    }
}

void RpcDispatcher::setHandler(int method, Access access, RpcHandler handler) {
    const auto found = methods_.find(method);
    if (found == methods_.end()) {
        throw std::invalid_argument("not an API method: " + std::to_string(method));
    }
    found->second.access = access;
    found->second.handler = std::move(handler);
    found->second.built = true;
}

const RpcDispatcher::Method* RpcDispatcher::find(int method) const {
    const auto found = methods_.find(method);
    return found == methods_.end() ? nullptr : &found->second;
}

bool RpcDispatcher::answersOnAnyThread(int method) const {
    const Method* row = find(method);
    return row != nullptr && row->anyThread;
}

void RpcDispatcher::setDeferredHandler(int method, Access access, DeferredRpcHandler handler) {
    setHandler(method, access, nullptr);
    methods_.at(method).deferred = std::move(handler);
}

namespace {

RpcReply internalError(int method, const std::exception& failure) {
    Log::error(logLine("RpcDispatcher - dispatch(", method, "): ", failure.what()));
    return RpcReply::error(ErrorCode::InternalError,
                           "An unexpected error occurred inside the devserver");
}

}  // namespace

std::string RpcDispatcher::dispatch(RpcEnvironment& env, int method, std::string_view body,
                                    const std::optional<std::string>& playerToken) const {
    std::optional<std::string> framed;
    dispatch(env, method, body, playerToken, "",
             [&framed](std::string answer) { framed = std::move(answer); });
    if (!framed) {
        // Only a server with background work finishes later; it answers through the other form.
        return frameReply(internalError(
            method, std::logic_error("a deferred method was called without a completion")));
    }
    return *framed;
}

void RpcDispatcher::dispatch(RpcEnvironment& env, int method, std::string_view body,
                             const std::optional<std::string>& playerToken,
                             const std::string& peerAddress,
                             std::function<void(std::string)> done) const {
    try {
        RpcCall call{env, std::nullopt, body, peerAddress};
        const Method* row = nullptr;
        if (auto refused = admit(call, method, playerToken, row)) {
            done(frameReply(*refused));
            return;
        }
        if (row->deferred) {
            row->deferred(call, [done](RpcReply reply) { done(frameReply(reply)); });
            return;
        }
        done(frameReply(row->handler(call)));
    } catch (const std::exception& failure) {
        done(frameReply(internalError(method, failure)));
    }
}

std::optional<RpcReply> RpcDispatcher::admit(RpcCall& call, int method,
                                             const std::optional<std::string>& playerToken,
                                             const Method*& row) const {
    RpcEnvironment& env = call.env;
    row = find(method);
    if (row == nullptr) {
        return RpcReply::error(ErrorCode::UnsupportedMethod,
                               "There is no API method " + std::to_string(method));
    }
    if (!row->built) {
        return row->handler(call);
    }
    if (call.body.size() > kMaxBodyBytes) {
        return RpcReply::error(ErrorCode::InvalidMessageFormat, "The request body is too large");
    }
    if (env.faults != nullptr) {
        if (auto forced = env.faults->takeForcedError(method)) {
            return RpcReply::failure(encodeErrorMessage(forced->code, forced->message));
        }
    }
    if (playerToken) {
        call.session =
            env.storage.sessions().find(*playerToken, env.nowMs(), env.game.sessionLifetimeMs);
        if (!call.session || call.session->gameId != env.game.gameId) {
            return RpcReply::error(ErrorCode::AccessDenied, "The player token is not valid");
        }
    }
    if (row->access == Access::SignedIn && !call.session) {
        return RpcReply::error(ErrorCode::AccessDenied, "This method needs a signed-in player");
    }
    return std::nullopt;
}

}  // namespace devserver
