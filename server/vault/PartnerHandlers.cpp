/*
 * Carries out the two partner calls of a signed-in player and settles the partner tag at sign-in.
 * The handlers check their arguments before they touch the database, then pass the work to a
 * PartnerStore made for that one call. Sign-in keeps a tag the player already has, while the
 * set-tag call replaces it.
 */
#include <string>

#include "bridge/generated/messages/payvault.pb.h"
#include "server/base/TextRules.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"
#include "server/vault/PartnerStore.h"
#include "server/vault/VaultCall.h"
#include "server/vault/VaultMessages.h"

namespace devserver {

namespace messages = velloro::messages;

namespace {

constexpr std::size_t kMaxPartnerIdBytes = 100;
constexpr std::uint32_t kMaxCountPerTrigger = 1000000;

Outcome<messages::PartnerPayTriggerOutput, messages::PartnerPayTriggerError> trigger(
    RpcCall& call, const messages::PartnerPayTriggerArgs& args) {
    using Error = messages::PartnerPayTriggerError;
    if (!isItemKey(args.key())) {
        return makeError<Error>(ErrorCode::UnknownPartnerPayAction,
                                "The action key " + quotedForAnswer(args.key()) +
                                    " is not 1 to 50 letters, digits, '_', '-' or '.'");
    }
    // Both ends are part of the range: 1 and 1000000 are recorded, 0 and 1000001 are refused.
    if (args.count() == 0 || args.count() > kMaxCountPerTrigger) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "The count must be from 1 to " + std::to_string(kMaxCountPerTrigger));
    }
    PartnerStore(call.env.storage.database())
        .recordAction(playerOf(call), args.key(), args.count(), call.env.nowMs());
    return messages::PartnerPayTriggerOutput();
}

Outcome<messages::PartnerPaySetTagOutput, messages::PartnerPaySetTagError> setTag(
    RpcCall& call, const messages::PartnerPaySetTagArgs& args) {
    if (!isPrintableText(args.partner_id(), kMaxPartnerIdBytes)) {
        return makeError<messages::PartnerPaySetTagError>(
            ErrorCode::ArgumentOutOfRange, "A partner id must be 1 to 100 printable characters");
    }
    PartnerStore(call.env.storage.database()).setTag(playerOf(call), args.partner_id());
    return messages::PartnerPaySetTagOutput();
}

}  // namespace

std::string signInPartnerTag(RpcCall& call, const std::string& userId,
                             const std::string& partnerId) {
    PartnerStore store(call.env.storage.database());
    const VaultPlayer player{call.env.game.gameId, userId};
    // The first partner stays: a stored tag wins over the partner id given with a later sign-in.
    if (const auto stored = store.tag(player)) {
        return *stored;
    }
    // A text that breaks the rule, such as the empty one, is no error here as it is in setTag: it
    // is not stored, and the sign-in goes on.
    if (isPrintableText(partnerId, kMaxPartnerIdBytes)) {
        store.setTag(player, partnerId);
    }
    return partnerId;
}

void registerPartnerPayHandlers(RpcDispatcher& dispatcher) {
    // Both handlers ask playerOf for the caller, so they are open to signed-in players only.
    setTypedHandler<method::kPartnerPayTrigger>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                                trigger);
    setTypedHandler<method::kPartnerPaySetTag>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                               setTag);
}

}  // namespace devserver
