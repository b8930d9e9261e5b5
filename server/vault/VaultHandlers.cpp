/*
 * Answers a signed-in player's vault calls: reading the history, refreshing the contents,
 * consuming items, crediting and debiting coins, buying and giving items. A handler that changes
 * the vault checks its arguments first, describes the change as a VaultChange and hands it to
 * applyChange, which has VaultStore carry it out and turns a refusal into the method's own error
 * type. The handlers keep no state between calls: what they share lies in the database, and the
 * store has the last word on balance, limits and repeated purchase ids, inside its transaction.
 */
#include <optional>
#include <string>
#include <vector>

#include "bridge/generated/messages/payvault.pb.h"
#include "platform/runtime/Log.h"
#include "server/base/TextRules.h"
#include "server/metrics/ServerMetrics.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"
#include "server/vault/VaultCall.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

constexpr std::uint32_t kDefaultPageSize = 10;
constexpr std::uint32_t kMaxPageSize = 100;

// A complaint about the reason or the purchase id of a change, if there is one.
template <typename Args>
std::optional<std::string> textProblem(const Args& args) {
    // A reason is optional, so an empty one passes without the text check.
    if (!args.reason().empty() && !isPrintableText(args.reason(), kMaxReasonBytes)) {
        return "The reason must be up to 200 printable characters";
    }
    // Tested only when the field is present: a change without a purchase id is valid, but the
    // store cannot then recognise a second sending of it.
    if (args.has_purchase_id() && !isPrintableText(args.purchase_id(), kMaxPurchaseIdBytes)) {
        return "A purchase id must be 1 to 100 printable characters";
    }
    return std::nullopt;
}

// The error of a change the store refused, or none when it went through.
template <typename Error>
std::optional<Error> refusalError(const VaultOutcome& outcome, const VaultLimits& limits) {
    // Each refusal needs its own case here: a value without one would reach the return below the
    // switch and be answered as a change that went through.
    switch (outcome.refusal) {
        case VaultRefusal::None:
            return std::nullopt;
        case VaultRefusal::NotEnoughCoins:
            return makeError<Error>(ErrorCode::NotEnoughCoins,
                                    "The vault does not have enough coins for this");
        case VaultRefusal::TooManyCoins:
            return makeError<Error>(
                ErrorCode::ArgumentOutOfRange,
                "A vault holds at most " + std::to_string(VaultStore::kMaxCoins) + " coins");
        case VaultRefusal::ItemNotInVault:
            return makeError<Error>(ErrorCode::ItemNotInVault,
                                    "An item to consume is not in the vault");
        case VaultRefusal::PurchaseIdReused:
            return makeError<Error>(ErrorCode::InvalidPurchaseArguments,
                                    "The purchase id was used before for another kind of change");
        case VaultRefusal::TooManyItems:
            return makeError<Error>(ErrorCode::ArgumentOutOfRange, tooManyItems(limits));
    }
    return std::nullopt;
}

// Applies a change of the player's vault and answers with the vault after it.
template <typename Output, typename Error>
Outcome<Output, Error> applyChange(RpcCall& call, const VaultChange& change) {
    // The game's limits go to the store because it checks them again inside the transaction; the
    // handlers' earlier checks can be out of date by then.
    const VaultOutcome outcome = VaultStore(call.env.storage.database(), call.env.game.vault)
                                     .apply(playerOf(call), change, call.env.nowMs());
    if (auto error = refusalError<Error>(outcome, call.env.game.vault)) {
        return *error;
    }
    // A repeat changed nothing in the vault, so counting it would make one purchase sent twice
    // look like two.
    if (call.env.metrics != nullptr && !outcome.repeated) {
        call.env.metrics->countVaultChange(change.type);
    }
    Log::debug(logLine("Vault - ", change.type, "(", change.coins, " coins, ",
                       change.addItems.size() + change.consumeIds.size(), " items",
                       outcome.repeated ? ", repeated" : "", ")"));
    // A repeated change gets the same kind of answer as a first one. The vault is read after the
    // change's transaction has ended, so the answer can already include a later change by another
    // call.
    return withContents<Output>(call);
}

// Guards the calls that put value into a vault without taking any out, credit and give. `what`
// completes the sentence of the error, as in "does not let clients credit coins".
template <typename Error>
std::optional<Error> clientCreditRefused(const RpcCall& call, const char* what) {
    if (call.env.game.allowClientCredit) {
        return std::nullopt;
    }
    return makeError<Error>(ErrorCode::AccessDenied, std::string("The game does not let clients ") +
                                                         what +
                                                         "; use the admin commands or a payment");
}

Outcome<messages::PayVaultReadHistoryOutput, messages::PayVaultReadHistoryError> readHistory(
    RpcCall& call, const messages::PayVaultReadHistoryArgs& args) {
    // A size of 0 means the default. Sizes above 100 are refused, not cut down, because the offset
    // is page times size: page 1 of size 200 should skip 200 entries, but cut to 100 it would skip
    // only 100 and return entries the client does not expect.
    const std::uint32_t pageSize = args.page_size() == 0 ? kDefaultPageSize : args.page_size();
    if (pageSize > kMaxPageSize) {
        return makeError<messages::PayVaultReadHistoryError>(
            ErrorCode::ArgumentOutOfRange,
            "A history page holds at most " + std::to_string(kMaxPageSize) + " entries");
    }
    messages::PayVaultReadHistoryOutput output;
    for (const VaultHistoryEntry& entry :
         VaultStore(call.env.storage.database()).history(playerOf(call), args.page(), pageSize)) {
        auto* out = output.add_entries();
        out->set_type(entry.type);
        // The store records amounts without a sign: a debit of 30 arrives here as 30, and the
        // entry's type tells the direction.
        out->set_amount(static_cast<std::int32_t>(entry.amount));
        out->set_timestamp(entry.createdMs);
        for (const std::string& key : entry.itemKeys) {
            out->add_item_keys(key);
        }
        out->set_reason(entry.reason);
        if (entry.purchaseId) {
            out->set_purchase_id(*entry.purchaseId);
        }
        out->set_coins_after(static_cast<std::int32_t>(entry.coinsAfter));
    }
    return output;
}

Outcome<messages::PayVaultRefreshOutput, messages::PayVaultRefreshError> refresh(
    RpcCall& call, const messages::PayVaultRefreshArgs&) {
    return withContents<messages::PayVaultRefreshOutput>(call);
}

Outcome<messages::PayVaultConsumeOutput, messages::PayVaultConsumeError> consume(
    RpcCall& call, const messages::PayVaultConsumeArgs& args) {
    using Error = messages::PayVaultConsumeError;
    // The upper bound limits the work done under the vault's lock, since the store runs a lookup
    // and a delete for each id.
    if (args.ids_size() == 0 || static_cast<std::size_t>(args.ids_size()) > kMaxItemsPerCall) {
        return makeError<Error>(
            ErrorCode::ArgumentOutOfRange,
            "A call consumes 1 to " + std::to_string(kMaxItemsPerCall) + " items");
    }
    // Coins are not set, as consuming moves none. The ids go on as the client sent them: the store
    // parses them and checks the owner, and one bad id refuses the whole call.
    VaultChange change;
    change.type = "consume";
    change.consumeIds.assign(args.ids().begin(), args.ids().end());
    return applyChange<messages::PayVaultConsumeOutput, Error>(call, change);
}

// Shared by credit and debit, which differ only in the type recorded and in the sign, 1 or -1.
template <typename Output, typename Error, typename Args>
Outcome<Output, Error> moveCoins(RpcCall& call, const Args& args, const char* type, int sign) {
    // A change of 0 coins would pass the store's bounds and still raise the vault's version and
    // add a history row, so it is stopped here.
    if (args.amount() == 0) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange, "The amount must be at least 1");
    }
    if (auto problem = textProblem(args)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange, *problem);
    }
    VaultChange change;
    change.type = type;
    // The amount becomes a signed 64-bit number before the sign is applied, so a debit of 30 gives
    // -30 whatever integer type the message uses.
    change.coins = sign * static_cast<std::int64_t>(args.amount());
    change.reason = args.reason();
    if (args.has_purchase_id()) {
        change.purchaseId = args.purchase_id();
    }
    return applyChange<Output, Error>(call, change);
}

Outcome<messages::PayVaultCreditOutput, messages::PayVaultCreditError> credit(
    RpcCall& call, const messages::PayVaultCreditArgs& args) {
    // Asked before the arguments are looked at, so a game that forbids credits answers
    // AccessDenied even to a malformed call.
    if (auto refused = clientCreditRefused<messages::PayVaultCreditError>(call, "credit coins")) {
        return *refused;
    }
    return moveCoins<messages::PayVaultCreditOutput, messages::PayVaultCreditError>(call, args,
                                                                                    "credit", 1);
}

Outcome<messages::PayVaultDebitOutput, messages::PayVaultDebitError> debit(
    RpcCall& call, const messages::PayVaultDebitArgs& args) {
    // Needs no permission from the game, because a debit can only lower the player's own balance.
    return moveCoins<messages::PayVaultDebitOutput, messages::PayVaultDebitError>(call, args,
                                                                                  "debit", -1);
}

Outcome<messages::PayVaultBuyOutput, messages::PayVaultBuyError> buy(
    RpcCall& call, const messages::PayVaultBuyArgs& args) {
    using Error = messages::PayVaultBuyError;
    if (auto problem = itemsProblem(call, args)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange, *problem);
    }
    if (args.has_purchase_id() && !isPrintableText(args.purchase_id(), kMaxPurchaseIdBytes)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "A purchase id must be 1 to 100 printable characters");
    }
    const VaultStore store(call.env.storage.database());
    // The total comes from the game's catalogue and never from the client. An item listed twice is
    // paid twice: two at 30 and one at 50 make 110, so the change below moves -110 coins.
    std::int64_t total = 0;
    for (const auto& item : args.items()) {
        const auto price = store.price(call.env.game.gameId, item.item_key());
        // An empty result means the catalogue has no such item; a price of 0 is a real price and
        // passes.
        if (!price) {
            return makeError<Error>(
                ErrorCode::InvalidPurchaseArguments,
                "The item " + quotedForAnswer(item.item_key()) + " is not for sale in this game");
        }
        total += *price;
    }
    VaultChange change;
    change.type = "buy";
    change.coins = -total;
    // Without store_items the player pays but nothing enters the vault: the keys go to
    // recordedKeys, which the store writes to the history row only.
    if (args.store_items()) {
        change.addItems = newItems(args.items());
    } else {
        for (const auto& item : args.items()) {
            change.recordedKeys.push_back(item.item_key());
        }
    }
    if (args.has_purchase_id()) {
        change.purchaseId = args.purchase_id();
    }
    return applyChange<messages::PayVaultBuyOutput, Error>(call, change);
}

Outcome<messages::PayVaultGiveOutput, messages::PayVaultGiveError> give(
    RpcCall& call, const messages::PayVaultGiveArgs& args) {
    using Error = messages::PayVaultGiveError;
    if (auto refused = clientCreditRefused<Error>(call, "give themselves items")) {
        return *refused;
    }
    if (auto problem = itemsProblem(call, args)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange, *problem);
    }
    if (args.has_purchase_id() && !isPrintableText(args.purchase_id(), kMaxPurchaseIdBytes)) {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "A purchase id must be 1 to 100 printable characters");
    }
    VaultChange change;
    change.type = "give";
    // Coins stay unset, so the items cost nothing; that is why the game's permission is asked for
    // first.
    change.addItems = newItems(args.items());
    if (args.has_purchase_id()) {
        change.purchaseId = args.purchase_id();
    }
    return applyChange<messages::PayVaultGiveOutput, Error>(call, change);
}

}  // namespace

// The handlers read the player from call.session without testing it, so they depend on being
// registered for signed-in callers. They can run on any thread because each call builds its own
// VaultStore and changes to one vault take turns under its lock.
void registerPayVaultHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kPayVaultReadHistory>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                                  readHistory);
    setTypedHandler<method::kPayVaultRefresh>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                              refresh);
    setTypedHandler<method::kPayVaultConsume>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                              consume);
    setTypedHandler<method::kPayVaultCredit>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                             credit);
    setTypedHandler<method::kPayVaultDebit>(dispatcher, Access::SignedIn, Runs::OnAnyThread, debit);
    setTypedHandler<method::kPayVaultBuy>(dispatcher, Access::SignedIn, Runs::OnAnyThread, buy);
    setTypedHandler<method::kPayVaultGive>(dispatcher, Access::SignedIn, Runs::OnAnyThread, give);
}

}  // namespace devserver
