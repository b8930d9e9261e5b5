#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <google/protobuf/message.h>

#include "bridge/Client.h"
#include "bridge/generated/RpcCall.h"

namespace velloro::generated {

// A call of a signed-in client's service: the output step runs under the client's guard, which
// reports an exception of the step under `label` ("Service.method") and raises it again. The
// client may be gone by the time the answer comes; the step then runs unguarded.
template <typename Output, typename Error>
void callGuarded(HTTPChannel& channel, const std::weak_ptr<Client>& client, int method,
                 const char* label, const google::protobuf::Message& args,
                 std::function<void(const Output&)> onOutput, ErrorCallback errorHandler) {
    std::function<void(const Output&)> guarded;
    if (onOutput) {
        guarded = [label, client, onOutput = std::move(onOutput)](const Output& output) {
            if (const auto owner = client.lock()) {
                owner->guardCallback(label, [&] { onOutput(output); });
            } else {
                onOutput(output);
            }
        };
    }
    callRpc<Output, Error>(channel, method, args, std::move(guarded), std::move(errorHandler));
}

}  // namespace velloro::generated
