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
                   false, row.service == "BigDB"};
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

std::string RpcDispatcher::dispatch(RpcEnvironment& env, int method, std::string_view body,
                                    const std::optional<std::string>& playerToken) const {
    try {
        return frameReply(answer(env, method, body, playerToken));
    } catch (const std::exception& failure) {
        Log::error(logLine("RpcDispatcher - dispatch(", method, "): ", failure.what()));
        return frameReply(RpcReply::error(ErrorCode::InternalError,
                                          "An unexpected error occurred inside the devserver"));
    }
}

RpcReply RpcDispatcher::answer(RpcEnvironment& env, int method, std::string_view body,
                               const std::optional<std::string>& playerToken) const {
    const Method* row = find(method);
    if (row == nullptr) {
        return RpcReply::error(ErrorCode::UnsupportedMethod,
                               "There is no API method " + std::to_string(method));
    }
    if (!row->built) {
        RpcCall call{env, std::nullopt, body};
        return row->handler(call);
    }
    if (body.size() > kMaxBodyBytes) {
        return RpcReply::error(ErrorCode::InvalidMessageFormat, "The request body is too large");
    }
    if (env.faults != nullptr) {
        if (auto forced = env.faults->takeForcedError(method)) {
            return RpcReply::failure(encodeErrorMessage(forced->code, forced->message));
        }
    }
    RpcCall call{env, std::nullopt, body};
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
    return row->handler(call);
}

}  // namespace devserver
