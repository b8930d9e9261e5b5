/*
 * Answers the analytics calls of signed-in players. The handlers that write check their arguments
 * before the first write, so a refused call stores nothing, and then go through an InsightStore
 * made for that one call on the environment's database. The refresh and segment calls answer with
 * the player's state, read back by fillPlayerState, while the tracking calls answer with an empty
 * output. The handlers share no state of their own, which fits their registration to run on any
 * thread.
 */
#include <string>
#include <vector>

#include "bridge/generated/messages/playerinsight.pb.h"
#include "platform/runtime/Log.h"
#include "server/base/TextRules.h"
#include "server/insight/InsightState.h"
#include "server/insight/InsightStore.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Bounds the rows that one call inserts in a single write transaction: a list of exactly 1000
// passes, 1001 is refused.
constexpr std::size_t kMaxEventsPerCall = 1000;
// The error texts below spell out this limit and the next three as plain numbers (100, 128, 100
// and 16), so a change here has to be made there too.
constexpr std::size_t kMaxEventTypeBytes = 100;
constexpr std::size_t kMaxUserIdBytes = 128;
constexpr std::size_t kMaxChannelBytes = 100;
constexpr std::size_t kMaxCurrencyBytes = 16;

// The player comes from the session and not from the arguments, so a client cannot name another
// user's rows. The session is dereferenced unchecked, so this needs a call that carries one; the
// handlers using it are registered with Access::SignedIn.
InsightPlayer playerOf(const RpcCall& call) {
    return InsightPlayer{call.session->gameId, call.session->userId};
}

// Writes nothing and has no refusal of its own. The online count is taken anew here, not from the
// one that sign-ins share.
Outcome<messages::PlayerInsightRefreshOutput, messages::PlayerInsightRefreshError> refresh(
    RpcCall& call, const messages::PlayerInsightRefreshArgs&) {
    messages::PlayerInsightRefreshOutput output;
    fillPlayerState(call, playerOf(call), *output.mutable_state());
    return output;
}

// Strict where signInState is lenient: one segment that does not parse or does not fit refuses the
// whole call, so the client never has to work out which part was stored.
Outcome<messages::PlayerInsightSetSegmentsOutput, messages::PlayerInsightSetSegmentsError>
setSegments(RpcCall& call, const messages::PlayerInsightSetSegmentsArgs& args) {
    using Error = messages::PlayerInsightSetSegmentsError;
    // Counts the texts as sent, before parsing, so a key sent twice counts twice. The cast turns
    // protobuf's signed size into the type of the limit.
    if (static_cast<std::size_t>(args.segments_size()) > kMaxSegmentsPerCall) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "At most " + std::to_string(kMaxSegmentsPerCall) + " segments can be set in one call");
    }
    std::vector<InsightStore::Segment> segments;
    for (const std::string& text : args.segments()) {
        auto segment = parseSegment(text);
        // Returning from inside the loop leaves the database as it was, since the store is written
        // only after the last text has parsed.
        if (!segment) {
            return makeError<Error>(ErrorCode::InvalidSegment,
                                    "The segment " + quotedForAnswer(text) +
                                        " is not a key of 1 to 100 printable characters, "
                                        "optionally followed by a colon and a value");
        }
        segments.push_back(std::move(*segment));
    }
    const InsightPlayer player = playerOf(call);
    InsightStore store(call.env.storage.database());
    // A shorter result means that at least one new key did not fit. With 98 keys stored and three
    // new ones sent, two fit, 2 is less than 3, and nothing is set.
    if (withinPlayerLimit(store, player, segments).size() < segments.size()) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "A player can have at most " + std::to_string(kMaxSegmentsPerPlayer) + " segments");
    }
    store.setSegments(player, segments);
    messages::PlayerInsightSetSegmentsOutput output;
    // Filled after the write, so the answer holds the new values together with the segments the
    // player had before.
    fillPlayerState(call, player, *output.mutable_state());
    return output;
}

// Each accepted call adds a row, so a repeated call is recorded again and does not replace the
// earlier one.
Outcome<messages::PlayerInsightTrackInvitedByOutput, messages::PlayerInsightTrackInvitedByError>
trackInvitedBy(RpcCall& call, const messages::PlayerInsightTrackInvitedByArgs& args) {
    using Error = messages::PlayerInsightTrackInvitedByError;
    if (!isPrintableText(args.inviting_user_id(), kMaxUserIdBytes)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "The inviting user id must be 1 to 128 printable characters");
    }
    // The channel is optional: an empty one skips the text check and is stored as the empty
    // string.
    if (!args.invitation_channel().empty() &&
        !isPrintableText(args.invitation_channel(), kMaxChannelBytes)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "The invitation channel must be up to 100 printable characters");
    }
    InsightStore(call.env.storage.database())
        .addInvitation(playerOf(call),
                       {args.inviting_user_id(), args.invitation_channel(), call.env.nowMs()});
    return messages::PlayerInsightTrackInvitedByOutput();
}

Outcome<messages::PlayerInsightTrackEventsOutput, messages::PlayerInsightTrackEventsError>
trackEvents(RpcCall& call, const messages::PlayerInsightTrackEventsArgs& args) {
    using Error = messages::PlayerInsightTrackEventsError;
    if (static_cast<std::size_t>(args.events_size()) > kMaxEventsPerCall) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "At most " + std::to_string(kMaxEventsPerCall) + " events can be tracked in one call");
    }
    std::vector<InsightEvent> events;
    // Checks the whole batch before addEvents is reached, so a bad event at the end also keeps out
    // the good ones before it.
    for (const auto& event : args.events()) {
        if (!isPrintableText(event.event_type(), kMaxEventTypeBytes)) {
            return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                    "The event type " + quotedForAnswer(event.event_type()) +
                                        " must be 1 to 100 printable characters");
        }
        // The clock is read once per event, so the times within a batch may differ; the order of a
        // batch rests on the row ids. The value is taken as sent, negative ones included.
        events.push_back({event.event_type(), event.value(), call.env.nowMs()});
    }
    InsightStore(call.env.storage.database()).addEvents(playerOf(call), events);
    Log::debug(logLine("Insight - trackEvents(", events.size(), " events)"));
    return messages::PlayerInsightTrackEventsOutput();
}

Outcome<messages::PlayerInsightTrackExternalPaymentOutput,
        messages::PlayerInsightTrackExternalPaymentError>
trackExternalPayment(RpcCall& call, const messages::PlayerInsightTrackExternalPaymentArgs& args) {
    using Error = messages::PlayerInsightTrackExternalPaymentError;
    if (!isPrintableText(args.currency(), kMaxCurrencyBytes)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "The currency must be 1 to 16 printable characters");
    }
    // Zero passes; only amounts below it are refused.
    if (args.amount() < 0) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "The amount of a payment cannot be negative");
    }
    InsightStore(call.env.storage.database())
        .addPayment(playerOf(call), {args.currency(), args.amount(), call.env.nowMs()});
    return messages::PlayerInsightTrackExternalPaymentOutput();
}

}  // namespace

// Ties each method to its handler. A new handler that calls playerOf has to be registered with
// Access::SignedIn as well, because playerOf reads the session.
void registerPlayerInsightHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kPlayerInsightRefresh>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                                   refresh);
    setTypedHandler<method::kPlayerInsightSetSegments>(dispatcher, Access::SignedIn,
                                                       Runs::OnAnyThread, setSegments);
    setTypedHandler<method::kPlayerInsightTrackInvitedBy>(dispatcher, Access::SignedIn,
                                                          Runs::OnAnyThread, trackInvitedBy);
    setTypedHandler<method::kPlayerInsightTrackEvents>(dispatcher, Access::SignedIn,
                                                       Runs::OnAnyThread, trackEvents);
    setTypedHandler<method::kPlayerInsightTrackExternalPayment>(
        dispatcher, Access::SignedIn, Runs::OnAnyThread, trackExternalPayment);
}

}  // namespace devserver
