#include "bridge/generated/PlayerInsight.h"

#include <utility>

#include "bridge/Client.h"
#include "bridge/generated/Repeated.h"
#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/playerinsight.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {
namespace {

// A tracking output carries nothing; only the callback, if any, is left to run.
template <typename Output>
std::function<void(const Output&)> doneStep(PlayerInsight::DoneCallback callback) {
    // Returning an empty function keeps "no callback" visible to the code that runs the step; a
    // lambda holding an empty std::function would count as set and throw when called.
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output&) { callback(); };
}

// The state is passed as a reference into the output message, so a callback that wants it later
// has to copy it.
template <typename Output>
std::function<void(const Output&)> stateStep(PlayerInsight::StateCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output& output) { callback(output.state()); };
}

}  // namespace

// Only a weak hold on the client is kept, so that an analytics service still in use does not
// prolong the client's life.
PlayerInsight::PlayerInsight(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

void PlayerInsight::playerInsightRefresh(StateCallback callback, ErrorCallback errorHandler) const {
    const messages::PlayerInsightRefreshArgs args;
    callGuardedRpc<api::kPlayerInsightRefresh>(
        *channel_, client_, args,
        stateStep<messages::PlayerInsightRefreshOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightSetSegments(const std::vector<std::string>& segments,
                                             StateCallback callback,
                                             ErrorCallback errorHandler) const {
    messages::PlayerInsightSetSegmentsArgs args;
    // Segments go out in the given order, with repeats and without any check of their form. An
    // empty vector still sends the call, with an empty list.
    for (const std::string& segment : segments) {
        args.add_segments(segment);
    }
    callGuardedRpc<api::kPlayerInsightSetSegments>(
        *channel_, client_, args,
        stateStep<messages::PlayerInsightSetSegmentsOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightTrackInvitedBy(const std::optional<std::string>& invitingUserId,
                                                const std::optional<std::string>& invitationChannel,
                                                DoneCallback callback,
                                                ErrorCallback errorHandler) const {
    messages::PlayerInsightTrackInvitedByArgs args;
    // The two texts are independent: either one, both or neither may be set, and the call is sent
    // in each case.
    if (invitingUserId) {
        args.set_inviting_user_id(*invitingUserId);
    }
    if (invitationChannel) {
        args.set_invitation_channel(*invitationChannel);
    }
    callGuardedRpc<api::kPlayerInsightTrackInvitedBy>(
        *channel_, client_, args,
        doneStep<messages::PlayerInsightTrackInvitedByOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PlayerInsight::playerInsightTrackEvents(Events events, DoneCallback callback,
                                             ErrorCallback errorHandler) const {
    messages::PlayerInsightTrackEventsArgs args;
    *args.mutable_events() = std::move(events.field());
    callGuardedRpc<api::kPlayerInsightTrackEvents>(
        *channel_, client_, args,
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
    // The amount is set even when no currency was given. It is signed, so a negative value is
    // passed on unchanged.
    args.set_amount(amount);
    callGuardedRpc<api::kPlayerInsightTrackExternalPayment>(
        *channel_, client_, args,
        doneStep<messages::PlayerInsightTrackExternalPaymentOutput>(std::move(callback)),
        std::move(errorHandler));
}

}  // namespace velloro::generated
