#pragma once

#include <functional>
#include <utility>

#include <google/protobuf/message.h>

#include "bridge/generated/VelloroError.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The common shape of a backend call: the output reaches onOutput; an error message (or a
// failure of the channel) becomes a typed VelloroError delivered by the shared rule.
template <typename Output, typename Error>
void callRpc(HTTPChannel& channel, int method, const google::protobuf::Message& args,
             std::function<void(const Output&)> onOutput, ErrorCallback onError) {
    channel.request<Output, Error>(method, args, std::move(onOutput),
                                   [onError = std::move(onError)](const Error& error) {
                                       deliverError(errorFromMessage(error), onError);
                                   });
}

}  // namespace velloro::generated
