#include "bridge/generated/PlayerInsight.h"

#include <utility>

#include "bridge/Client.h"
#include "bridge/generated/RpcCall.h"

namespace velloro::generated {
namespace {

// A tracking output carries nothing; only the callback, if any, is left to run.
template <typename Output>
std::function<void(const Output&)> doneStep(PlayerInsight::DoneCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output&) { callback(); };
}

template <typename Output>
std::function<void(const Output&)> stateStep(PlayerInsight::StateCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output& output) { callback(output.state()); };
}

}  // namespace

PlayerInsight::PlayerInsight(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

template <typename Output, typename Error>
void PlayerInsight::send(int method, const char* label, const google::protobuf::Message& args,
                         std::function<void(const Output&)> onOutput,
                         ErrorCallback errorHandler) const {
    std::function<void(const Output&)> guarded;
    if (onOutput) {
        guarded = [label, client = client_, onOutput = std::move(onOutput)](const Output& output) {
            if (const auto owner = client.lock()) {
                owner->guardCallback(label, [&] { onOutput(output); });
            } else {
                onOutput(output);
            }
        };
    }
    callRpc<Output, Error>(*channel_, method, args, std::move(guarded), std::move(errorHandler));
}

void PlayerInsight::playerInsightRefresh(StateCallback callback, ErrorCallback errorHandler) const {
    const messages::PlayerInsightRefreshArgs args;
    send<messages::PlayerInsightRefreshOutput, messages::PlayerInsightRefreshError>(
        301, "PlayerInsight.playerInsightRefresh", args,
        stateStep<messages::PlayerInsightRefreshOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightSetSegments(const std::vector<std::string>& segments,
                                             StateCallback callback,
                                             ErrorCallback errorHandler) const {
    messages::PlayerInsightSetSegmentsArgs args;
    for (const std::string& segment : segments) {
        args.add_segments(segment);
    }
    send<messages::PlayerInsightSetSegmentsOutput, messages::PlayerInsightSetSegmentsError>(
        304, "PlayerInsight.playerInsightSetSegments", args,
        stateStep<messages::PlayerInsightSetSegmentsOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightTrackInvitedBy(const std::optional<std::string>& invitingUserId,
                                                const std::optional<std::string>& invitationChannel,
                                                DoneCallback callback,
                                                ErrorCallback errorHandler) const {
    messages::PlayerInsightTrackInvitedByArgs args;
    if (invitingUserId) {
        args.set_inviting_user_id(*invitingUserId);
    }
    if (invitationChannel) {
        args.set_invitation_channel(*invitationChannel);
    }
    send<messages::PlayerInsightTrackInvitedByOutput, messages::PlayerInsightTrackInvitedByError>(
        307, "PlayerInsight.playerInsightTrackInvitedBy", args,
        doneStep<messages::PlayerInsightTrackInvitedByOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightTrackEvents(Events events, DoneCallback callback,
                                             ErrorCallback errorHandler) const {
    messages::PlayerInsightTrackEventsArgs args;
    *args.mutable_events() = std::move(events);
    send<messages::PlayerInsightTrackEventsOutput, messages::PlayerInsightTrackEventsError>(
        311, "PlayerInsight.playerInsightTrackEvents", args,
        doneStep<messages::PlayerInsightTrackEventsOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightTrackExternalPayment(const std::optional<std::string>& currency,
                                                      std::int32_t amount, DoneCallback callback,
                                                      ErrorCallback errorHandler) const {
    messages::PlayerInsightTrackExternalPaymentArgs args;
    if (currency) {
        args.set_currency(*currency);
    }
    args.set_amount(amount);
    send<messages::PlayerInsightTrackExternalPaymentOutput,
         messages::PlayerInsightTrackExternalPaymentError>(
        314, "PlayerInsight.playerInsightTrackExternalPayment", args,
        doneStep<messages::PlayerInsightTrackExternalPaymentOutput>(std::move(callback)),
        std::move(errorHandler));
}

}  // namespace velloro::generated
