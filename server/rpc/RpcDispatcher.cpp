/*
 * Answers API calls by method number: it decides whether a call may run, runs the method's handler
 * and hands on a framed reply. The constructor gives every method in the client's table a row that
 * answers UnsupportedMethod; setHandler and setDeferredHandler then fill rows in, and wrapHandler
 * puts code around a handler already set. A call goes through dispatch, admit, the handler and
 * Answer, which counts and logs it. No lock guards the rows here, so they must be complete before
 * calls arrive on several threads.
 */
#include "server/rpc/RpcDispatcher.h"

#include <chrono>
#include <stdexcept>

#include "platform/runtime/Log.h"
#include "server/metrics/ServerMetrics.h"
#include "server/rpc/MethodTable.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

RpcDispatcher::RpcDispatcher() {
    for (const velloro::api::MethodRow& row : velloro::api::kMethodRows) {
        const std::string name(row.operation);
        // These rows are not marked as built, so admit answers them before it looks at the body or
        // the token.
        methods_[row.number] =
            Method{name, Access::SignedIn, [name](RpcCall&) {
                       return RpcReply::error(
                           ErrorCode::UnsupportedMethod,
                           "The method " + name + " is not supported by this devserver yet");
                   }};
    }
}

// Fills in a row that the constructor made. A number without one throws, so a method missing from
// the client's table shows at registration and not at its first call.
void RpcDispatcher::setHandler(int method, Access access, Runs runs, RpcHandler handler) {
    const auto found = methods_.find(method);
    if (found == methods_.end()) {
        throw std::invalid_argument("not an API method: " + std::to_string(method));
    }
    found->second.access = access;
    found->second.handler = std::move(handler);
    found->second.built = true;
    found->second.runs = runs;
}

const RpcDispatcher::Method* RpcDispatcher::find(int method) const {
    const auto found = methods_.find(method);
    return found == methods_.end() ? nullptr : &found->second;
}

// A Runs::WithTheRooms method is tied to the server thread only while the rooms are kept there;
// otherwise every known method may run anywhere. An unknown number gives false.
bool RpcDispatcher::answersOnAnyThread(int method, bool roomsOnServerThread) const {
    const Method* row = find(method);
    return row != nullptr && (row->runs == Runs::OnAnyThread || !roomsOnServerThread);
}

void RpcDispatcher::wrapHandler(int method,
                                std::function<RpcReply(RpcCall&, const RpcHandler&)> around) {
    const auto found = methods_.find(method);
    // A deferred method is refused too, since its plain handler is null.
    if (found == methods_.end() || !found->second.built || !found->second.handler) {
        throw std::invalid_argument("API method " + std::to_string(method) +
                                    " has no handler of its own to wrap");
    }
    // The old handler moves into the new one's capture before the assignment replaces it. Wrapping
    // again nests, with the latest wrapper outermost.
    found->second.handler = [around = std::move(around), inner = std::move(found->second.handler)](
                                RpcCall& call) { return around(call, inner); };
}

void RpcDispatcher::setDeferredHandler(int method, Access access, Runs runs,
                                       DeferredRpcHandler handler) {
    // Runs first because it checks the number, so the at() below finds the row. dispatch looks at
    // `deferred` before the plain handler, which is null here.
    setHandler(method, access, runs, nullptr);
    methods_.at(method).deferred = std::move(handler);
}

namespace {

// The exception's text goes to the log only; the client gets a fixed message. Only a StorageError
// counts as a database error.
RpcReply internalError(const RpcEnvironment& env, int method, const std::exception& failure) {
    Log::write(platform::runtime::LogLevel::Error,
               logLine("RpcDispatcher - dispatch(", method, "): ", failure.what()),
               platform::runtime::LogCall{"", "InternalError"});
    if (env.metrics != nullptr && dynamic_cast<const StorageError*>(&failure) != nullptr) {
        env.metrics->countDatabaseError();
    }
    return RpcReply::error(ErrorCode::InternalError,
                           "An unexpected error occurred inside the devserver");
}

// The error code of an encoded error message: its field 1, a varint, which it always has.
int errorCodeOf(std::string_view encoded) {
    // 0x08 is the tag of field 1 as a varint: (1 << 3) | 0.
    if (encoded.empty() || encoded.front() != 0x08) {
        return static_cast<int>(ErrorCode::GeneralError);
    }
    std::uint64_t code = 0;
    // Each byte carries seven bits, the lowest first: 0xAC 0x02 gives 44 + (2 << 7) = 300. The
    // bound on shift ends the loop after ten bytes, as shifting a 64-bit value by 64 or more is
    // undefined.
    for (std::size_t i = 1, shift = 0; i < encoded.size() && shift < 64; ++i, shift += 7) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        code |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    return static_cast<int>(code);
}

// Answers a call once: counts it, logs it (at debug level, with its method and outcome) and
// hands its framed body on.
struct Answer {
    // `env` is a reference and `method` may point into a row's name, so both the environment and
    // the dispatcher must outlive a deferred answer.
    RpcEnvironment& env;
    std::string_view method;
    std::chrono::steady_clock::time_point started;
    std::function<void(std::string)> done;

    void operator()(const RpcReply& reply) const {
        const std::string outcome = reply.success ? "ok" : errorOutcome(errorCodeOf(reply.message));
        // For a deferred method this includes the time spent waiting for its completion.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (env.metrics != nullptr) {
            env.metrics->countCall(method, outcome, took.count());
        }
        if (Log::level() <= platform::runtime::LogLevel::Debug) {
            Log::write(platform::runtime::LogLevel::Debug,
                       logLine("RpcDispatcher - call(", method, ", ", outcome, ", ",
                               took.count() * 1000, " ms)"),
                       {.method = method, .outcome = outcome});
        }
        done(frameReply(reply));
    }
};

}  // namespace

std::string RpcDispatcher::dispatch(RpcEnvironment& env, int method, std::string_view body,
                                    const std::optional<std::string>& playerToken) const {
    std::optional<std::string> framed;
    // A plain handler answers before this call returns, so `framed` is set by then. The peer
    // address is left empty.
    dispatch(env, method, body, playerToken, "",
             [&framed](std::string answer) { framed = std::move(answer); });
    if (!framed) {
        // Only a server with background work finishes later; it answers through the other form.
        return frameReply(internalError(
            env, method, std::logic_error("a deferred method was called without a completion")));
    }
    return *framed;
}

void RpcDispatcher::dispatch(RpcEnvironment& env, int method, std::string_view body,
                             const std::optional<std::string>& playerToken,
                             const std::string& peerAddress,
                             std::function<void(std::string)> done) const {
    const Method* known = find(method);
    // Numbers outside the table share the name "unknown", so they cannot each add a label to the
    // metrics.
    const Answer answer{env, known != nullptr ? std::string_view(known->name) : "unknown",
                        std::chrono::steady_clock::now(), std::move(done)};
    const Log::CallScope scope(answer.method);
    try {
        RpcCall call{env, std::nullopt, body, peerAddress};
        const Method* row = nullptr;
        if (auto refused = admit(call, method, playerToken, row)) {
            answer(*refused);
            return;
        }
        if (row->deferred) {
            // The completion holds a copy of `answer`, as it may run after this function has
            // returned. `call` is a local, so a deferred handler must copy whatever it needs
            // later.
            row->deferred(call, [answer](const RpcReply& reply) { answer(reply); });
            return;
        }
        answer(row->handler(call));
    } catch (const std::exception& failure) {
        answer(internalError(env, method, failure));
    }
}

// Returns the reply that ends the call, or nothing when the handler may run, with `row` then set.
// The session lookup comes late, so calls refused earlier cost no storage read.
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
    if (screen_) {
        if (auto screened = screen_(method)) {
            return screened;
        }
    }
    // A token that is given must be valid for this game, even for a method open to anyone. Without
    // one the session stays empty, which only Access::SignedIn methods refuse.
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
