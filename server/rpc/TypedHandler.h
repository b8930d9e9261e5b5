#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/ApiMethods.h"
#include "server/rpc/RpcDispatcher.h"

namespace devserver {

// The outcome of a typed method: its output message or its error message.
template <typename Output, typename Error>
using Outcome = std::variant<Output, Error>;

// An error message of any method's error type with the code and text set.
template <typename Error>
Error makeError(ErrorCode code, std::string message) {
    Error error;
    error.set_error_code(static_cast<int>(code));
    error.set_message(std::move(message));
    return error;
}

// The encoded reply of an outcome, with every number and boolean field written.
template <typename Output, typename Error>
RpcReply replyOf(const Outcome<Output, Error>& outcome) {
    if (auto* output = std::get_if<Output>(&outcome)) {
        return RpcReply::output(velloro::encodeApiMessage(*output));
    }
    return RpcReply::failure(velloro::encodeApiMessage(std::get<Error>(outcome)));
}

// A handler that decodes the args message, runs `run` and encodes what it returns with every
// number and boolean field written. A body that does not decode as the args message is answered
// with InvalidMessageFormat.
template <typename Args, typename Output, typename Error>
RpcHandler typedHandler(std::function<Outcome<Output, Error>(RpcCall&, const Args&)> run) {
    return [run = std::move(run)](RpcCall& call) -> RpcReply {
        Args args;
        if (!args.ParseFromArray(call.body.data(), static_cast<int>(call.body.size()))) {
            return RpcReply::error(ErrorCode::InvalidMessageFormat,
                                   "The request body is not a valid " + args.GetTypeName());
        }
        return replyOf(run(call, args));
    };
}

// What the handler of method Number returns, with the message types of the method table.
template <int Number>
using MethodOutcome = Outcome<typename velloro::api::Method<Number>::Output,
                              typename velloro::api::Method<Number>::Error>;

// The function that runs method Number.
template <int Number>
using MethodRun = std::function<MethodOutcome<Number>(
    RpcCall&, const typename velloro::api::Method<Number>::Args&)>;

// Builds method Number with a typed handler whose message types come from the method table.
template <int Number>
void setTypedHandler(RpcDispatcher& dispatcher, Access access, Runs runs, MethodRun<Number> run) {
    using Method = velloro::api::Method<Number>;
    dispatcher.setHandler(
        Number, access, runs,
        typedHandler<typename Method::Args, typename Method::Output, typename Method::Error>(
            std::move(run)));
}

// The function that starts method Number and hands its outcome to `done` once it has one,
// perhaps after the function returned (on the I/O thread).
template <int Number>
using DeferredMethodRun =
    std::function<void(RpcCall&, const typename velloro::api::Method<Number>::Args&,
                       std::function<void(MethodOutcome<Number>)> done)>;

// Builds method Number with a typed handler that may finish later.
template <int Number>
void setDeferredTypedHandler(RpcDispatcher& dispatcher, Access access, Runs runs,
                             DeferredMethodRun<Number> run) {
    using Args = typename velloro::api::Method<Number>::Args;
    dispatcher.setDeferredHandler(
        Number, access, runs, [run = std::move(run)](RpcCall& call, RpcDone done) {
            Args args;
            if (!args.ParseFromArray(call.body.data(), static_cast<int>(call.body.size()))) {
                done(RpcReply::error(ErrorCode::InvalidMessageFormat,
                                     "The request body is not a valid " + args.GetTypeName()));
                return;
            }
            run(call, args,
                [done](const MethodOutcome<Number>& outcome) { done(replyOf(outcome)); });
        });
}

}  // namespace devserver
