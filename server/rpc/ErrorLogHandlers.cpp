/*
 * Stores the error reports that clients send, within limits on their size, rate and number.
 * writeError refuses a report that is too large or too frequent before it stores anything, then
 * copies the rest into a record and trims the game's log. It is registered for signed-in users
 * only, which is why it reads call.session without a test.
 */
#include "bridge/generated/messages/errorlog.pb.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

namespace messages = velloro::messages;

namespace {

// Every report is kept, up to these limits: one report is at most this large (the client's
// largest, the received-bytes record of a room connection, is about 133 KiB), one user writes
// at most so many a minute, and a game keeps its newest reports only.
constexpr std::size_t kMaxReportBytes = 192 * 1024;
constexpr std::int64_t kMaxReportsPerUserMinute = 60;
constexpr std::int64_t kMaxReportsPerGame = 5000;

// Counts the text alone, not the encoding around it. An absent field reads as an empty string and
// adds nothing.
std::size_t reportBytes(const messages::WriteErrorArgs& args) {
    std::size_t bytes = args.source().size() + args.error().size() + args.details().size() +
                        args.stacktrace().size();
    for (const auto& pair : args.extra_data()) {
        bytes += pair.key().size() + pair.value().size();
    }
    return bytes;
}

// Keeps an absent field apart from an empty one, as the protobuf getter returns an empty string
// for both.
std::optional<std::string> present(bool has, const std::string& value) {
    return has ? std::optional<std::string>(value) : std::nullopt;
}

Outcome<messages::WriteErrorOutput, messages::WriteErrorError> writeError(
    RpcCall& call, const messages::WriteErrorArgs& args) {
    using Error = messages::WriteErrorError;
    if (reportBytes(args) > kMaxReportBytes) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "An error report holds at most " + std::to_string(kMaxReportBytes / 1024) + " KiB");
    }
    auto& log = call.env.storage.errorLog();
    // The window slides: with 60 reports stored in the last 60 seconds the next is refused.
    // Refused reports are not stored, so they do not prolong the wait.
    if (log.countSince(call.session->gameId, call.session->userId, call.env.nowMs() - 60 * 1000) >=
        kMaxReportsPerUserMinute) {
        return makeError<Error>(ErrorCode::GeneralError,
                                "Too many error reports from this player; try again in a minute");
    }
    ErrorRecord record;
    record.gameId = call.session->gameId;
    record.userId = call.session->userId;
    record.source = present(args.has_source(), args.source());
    record.error = present(args.has_error(), args.error());
    record.details = present(args.has_details(), args.details());
    record.stacktrace = present(args.has_stacktrace(), args.stacktrace());
    for (const auto& pair : args.extra_data()) {
        record.extraData.emplace_back(pair.key(), pair.value());
    }
    record.createdMs = call.env.nowMs();
    log.add(record);
    // Trims after adding, so the new report counts among the 5000 kept.
    log.keepNewest(record.gameId, kMaxReportsPerGame);
    return messages::WriteErrorOutput();
}

}  // namespace

void registerErrorLogHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kWriteError>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                         writeError);
}

}  // namespace devserver
