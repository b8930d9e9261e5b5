/*
 * Sends the connect request through callRpc, which picks the message types from the method number
 * and routes a failure to errorHandler, or raises it without one.
 */
#include "bridge/generated/Velloro.h"

#include <utility>

#include "bridge/generated/RpcCall.h"

namespace velloro::generated {

Velloro::Velloro(std::shared_ptr<HTTPChannel> channel) : channel_(std::move(channel)) {}

void Velloro::connect(const messages::ConnectArgs& args,
                      std::function<void(const messages::ConnectOutput&)> callback,
                      ErrorCallback errorHandler) {
    callRpc<api::kConnect>(*channel_, args, std::move(callback), std::move(errorHandler));
}

}  // namespace velloro::generated
