#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "bridge/Client.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The output callback of method Number.
template <int Number>
using OutputStep = std::function<void(const typename api::Method<Number>::Output&)>;

// The common shape of a backend call of method Number: its message types come from the method
// table; the output reaches onOutput, an error message (or a failure of the channel) becomes a
// typed VelloroError delivered by the shared rule.
template <int Number>
void callRpc(HTTPChannel& channel, const typename api::Method<Number>::Args& args,
             OutputStep<Number> onOutput, ErrorCallback onError) {
    using Method = api::Method<Number>;
    channel.request<typename Method::Output, typename Method::Error>(
        Number, args, std::move(onOutput),
        [onError = std::move(onError)](const typename Method::Error& error) {
            deliverError(errorFromMessage(error), onError);
        });
}

// The same for a service of a signed-in client: onOutput runs under the client's guard, which
// reports an exception of it under the method's label ("BigDB.loadIndexRange") and raises it
// again. Once the client has gone, onOutput runs unguarded.
template <int Number>
void callGuardedRpc(HTTPChannel& channel, const std::weak_ptr<Client>& client,
                    const typename api::Method<Number>::Args& args, OutputStep<Number> onOutput,
                    ErrorCallback onError) {
    using Output = typename api::Method<Number>::Output;
    OutputStep<Number> guarded;
    if (onOutput) {
        guarded = [client, onOutput = std::move(onOutput)](const Output& output) {
            if (const auto owner = client.lock()) {
                owner->guardCallback(api::Method<Number>::kLabel, [&] { onOutput(output); });
            } else {
                onOutput(output);
            }
        };
    }
    callRpc<Number>(channel, args, std::move(guarded), std::move(onError));
}

}  // namespace velloro::generated
