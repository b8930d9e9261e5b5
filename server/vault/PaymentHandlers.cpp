#include <charconv>
#include <optional>
#include <string>

#include "bridge/generated/messages/payvault.pb.h"
#include "server/base/TextRules.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"
#include "server/vault/VaultCall.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"

namespace devserver {

namespace messages = velloro::messages;

namespace {

constexpr std::int64_t kMaxCoinsPerPayment = 1000000;
constexpr std::int64_t kMaxPendingPayments = 100;

// The value of a key of a flat map, if the map has it.
std::optional<std::string> valueOf(
    const google::protobuf::RepeatedPtrField<messages::KeyValuePair>& pairs,
    const std::string& key) {
    // A list can hold a key twice; the first pair wins.
    for (const auto& pair : pairs) {
        if (pair.key() == key) {
            return pair.value();
        }
    }
    return std::nullopt;
}

// An empty result means the call may go on. The error type is a parameter because each of the two
// calls answers with its own.
template <typename Error>
std::optional<Error> providerProblem(const RpcCall& call, const std::string& provider) {
    if (provider != kStandInProvider) {
        return makeError<Error>(ErrorCode::UnknownPayVaultProvider,
                                "The provider " + quotedForAnswer(provider) +
                                    " is not known; the devserver has \"devserver\"");
    }
    // Its page pays for nothing, so it is there only where the server runs with test payments.
    if (!call.env.game.testPayments) {
        return makeError<Error>(ErrorCode::InvalidPayVaultProviderSetup,
                                "The stand-in payment provider is off; the server takes "
                                "payments only when started with --test-payments");
    }
    return std::nullopt;
}

// The whole positive number a text spells, if it does.
std::optional<std::int64_t> positiveNumber(const std::string& text) {
    std::int64_t number = 0;
    // from_chars stops at the first character that does not fit, so the end pointer must be
    // checked as well: "12x" gives 12 but stops at the x and is refused. A number too big for 64
    // bits sets the error code, and "-5" parses but fails the test for a positive number. Leading
    // zeros pass: "007" is 7.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        number <= 0) {
        return std::nullopt;
    }
    return number;
}

Outcome<messages::PayVaultPaymentInfoOutput, messages::PayVaultPaymentInfoError> paymentInfo(
    RpcCall& call, const messages::PayVaultPaymentInfoArgs& args) {
    using Error = messages::PayVaultPaymentInfoError;
    if (auto problem = providerProblem<Error>(call, args.provider())) {
        return *problem;
    }
    // Shared by the early check and by the start of the payment, so that both give the same
    // answer.
    const auto tooManyPending = [] {
        return makeError<Error>(ErrorCode::ArgumentOutOfRange,
                                "A player can have at most " + std::to_string(kMaxPendingPayments) +
                                    " unpaid payments");
    };
    // Refuses early, before the purchase is looked at. With 99 pending payments one more may
    // start; with 100 none may.
    if (VaultStore(call.env.storage.database()).pendingPayments(playerOf(call)) >=
        kMaxPendingPayments) {
        return tooManyPending();
    }
    std::int64_t coins = 0;
    if (args.items_size() == 0) {
        // A missing "coinamount" becomes the empty text, which positiveNumber refuses, so a
        // missing and a malformed amount get the same answer.
        const auto amount =
            positiveNumber(valueOf(args.purchase_arguments(), "coinamount").value_or(""));
        if (!amount || *amount > kMaxCoinsPerPayment) {
            return makeError<Error>(ErrorCode::InvalidPurchaseArguments,
                                    "Buying coins needs \"coinamount\", a whole number from 1 to " +
                                        std::to_string(kMaxCoinsPerPayment));
        }
        coins = *amount;
    } else {
        // With items in the call, "coinamount" is not read and coins stays 0: a payment buys
        // either coins or items, not both.
        if (auto problem = itemsProblem(call, args)) {
            return makeError<Error>(ErrorCode::InvalidPurchaseArguments, *problem);
        }
        const VaultStore store(call.env.storage.database());
        for (const auto& item : args.items()) {
            // An item without a price in this game cannot be bought. One such item refuses the
            // whole purchase, before a payment is stored.
            if (!store.price(call.env.game.gameId, item.item_key())) {
                return makeError<Error>(ErrorCode::InvalidPurchaseArguments,
                                        "The item " + quotedForAnswer(item.item_key()) +
                                            " is not for sale in this game");
            }
        }
    }
    // The limit is handed over again because these handlers run on any thread: with 99 pending,
    // two calls of one player can both pass the check above. An empty result here is answered as
    // too many pending payments.
    const auto started = VaultStore(call.env.storage.database())
                             .startPayment(playerOf(call), coins, newItems(args.items()),
                                           call.env.nowMs(), kMaxPendingPayments);
    if (!started) {
        return tooManyPending();
    }
    const std::string& paymentId = *started;
    messages::PayVaultPaymentInfoOutput output;
    auto add = [&output](const std::string& key, const std::string& value) {
        auto* pair = output.add_provider_arguments();
        pair->set_key(key);
        pair->set_value(value);
    };
    add("paymentid", paymentId);
    add("url", call.env.publicBaseUrl + std::string(kPaymentPagePath) + paymentId);
    // Zero coins means that the payment buys items, so the key is left out.
    if (coins > 0) {
        add("coinamount", std::to_string(coins));
    }
    return output;
}

Outcome<messages::PayVaultUsePaymentInfoOutput, messages::PayVaultUsePaymentInfoError>
usePaymentInfo(RpcCall& call, const messages::PayVaultUsePaymentInfoArgs& args) {
    using Error = messages::PayVaultUsePaymentInfoError;
    if (auto problem = providerProblem<Error>(call, args.provider())) {
        return *problem;
    }
    const std::string paymentId = valueOf(args.provider_arguments(), "paymentid").value_or("");
    VaultStore store(call.env.storage.database());
    const auto payment = store.payment(paymentId);
    const VaultPlayer player = playerOf(call);
    // The id comes from the client, so both the game and the user must match the caller. An
    // unknown id and another player's payment get the same answer, which does not tell whether the
    // id exists.
    if (!payment || payment->player.gameId != player.gameId ||
        payment->player.userId != player.userId) {
        return makeError<Error>(ErrorCode::InvalidPurchaseArguments,
                                "\"paymentid\" names no payment of this player");
    }
    // Only the pending status is refused. A client that repeats the call after the payment was
    // completed gets past this check too.
    if (payment->status == "pending") {
        return makeError<Error>(ErrorCode::InvalidPurchaseArguments,
                                "The payment has not been paid yet");
    }
    store.completePayment(paymentId);
    auto output = withContents<messages::PayVaultUsePaymentInfoOutput>(call);
    auto add = [&output](const std::string& key, const std::string& value) {
        auto* pair = output.add_provider_results();
        pair->set_key(key);
        pair->set_value(value);
    };
    add("paymentid", paymentId);
    // The text is fixed because this point is reached only after completePayment; the payment was
    // read before that call, so its own status is the earlier one.
    add("status", "completed");
    if (payment->coins > 0) {
        add("coinamount", std::to_string(payment->coins));
    }
    return output;
}

}  // namespace

void registerPayVaultPaymentHandlers(RpcDispatcher& dispatcher) {
    setTypedHandler<method::kPayVaultPaymentInfo>(dispatcher, Access::SignedIn, Runs::OnAnyThread,
                                                  paymentInfo);
    setTypedHandler<method::kPayVaultUsePaymentInfo>(dispatcher, Access::SignedIn,
                                                     Runs::OnAnyThread, usePaymentInfo);
}

}  // namespace devserver
