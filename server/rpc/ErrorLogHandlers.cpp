#include "bridge/generated/messages/errorlog.pb.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

namespace messages = velloro::messages;

namespace {

std::optional<std::string> present(bool has, const std::string& value) {
    return has ? std::optional<std::string>(value) : std::nullopt;
}

Outcome<messages::WriteErrorOutput, messages::WriteErrorError> writeError(
    RpcCall& call, const messages::WriteErrorArgs& args) {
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
    call.env.storage.errorLog().add(record);
    return messages::WriteErrorOutput();
}

}  // namespace

void registerErrorLogHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kWriteError>(dispatcher, Access::SignedIn, writeError);
}

}  // namespace devserver
