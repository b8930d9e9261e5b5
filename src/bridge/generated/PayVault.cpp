#include "bridge/generated/PayVault.h"

#include <utility>

#include "bridge/generated/Repeated.h"
#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {
namespace {

// Every change answers with the vault after it; the step hands that on.
template <typename Output>
std::function<void(const Output&)> contentsStep(PayVault::ContentsCallback callback) {
    // An empty callback has to stay recognisable as empty: callGuarded wraps only a step that is
    // set, and a lambda around an empty std::function would throw std::bad_function_call when run.
    if (!callback) {
        return {};
    }
    // The callback gets a reference into the output message and must copy what it wants to keep
    // after it returns. If the answer has no contents, protobuf's getter gives the default
    // instance, so the callback sees empty contents, not a null.
    return [callback = std::move(callback)](const Output& output) {
        callback(output.vault_contents());
    };
}

// A template because generated protobuf messages share no base class with set_purchase_id; any
// args type that has the setter will do. Without an id the field stays unset.
template <typename Args>
void setPurchaseId(Args& args, const std::optional<std::string>& purchaseId) {
    if (purchaseId) {
        args.set_purchase_id(*purchaseId);
    }
}

}  // namespace

// The client is held weakly, so this service does not keep it alive, while the channel is shared
// and lives at least as long as the service.
PayVault::PayVault(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

void PayVault::payVaultReadHistory(std::uint32_t page, std::uint32_t pageSize,
                                   HistoryCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultReadHistoryArgs args;
    args.set_page(page);
    args.set_page_size(pageSize);
    std::function<void(const messages::PayVaultReadHistoryOutput&)> step;
    if (callback) {
        step = [callback = std::move(callback)](const messages::PayVaultReadHistoryOutput& output) {
            callback(messages::viewOf(output.entries()));
        };
    }
    callGuardedRpc<api::kPayVaultReadHistory>(*channel_, client_, args, std::move(step),
                                              std::move(errorHandler));
}

void PayVault::payVaultRefresh(ContentsCallback callback, ErrorCallback errorHandler) const {
    // The request has no fields to fill in, so the message is sent in its default state and can be
    // const.
    const messages::PayVaultRefreshArgs args;
    callGuardedRpc<api::kPayVaultRefresh>(
        *channel_, client_, args,
        contentsStep<messages::PayVaultRefreshOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultConsume(const std::vector<std::string>& ids, ContentsCallback callback,
                               ErrorCallback errorHandler) const {
    messages::PayVaultConsumeArgs args;
    // Ids are added in the order given and duplicates are kept: {"a", "a"} sends two entries. An
    // empty vector still makes a call, with no ids in it.
    for (const std::string& id : ids) {
        args.add_ids(id);
    }
    callGuardedRpc<api::kPayVaultConsume>(
        *channel_, client_, args,
        contentsStep<messages::PayVaultConsumeOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultCredit(std::uint32_t amount, const std::optional<std::string>& reason,
                              const std::optional<std::string>& purchaseId,
                              ContentsCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultCreditArgs args;
    // The amount is unsigned, so the direction of the change lies in the choice between credit and
    // debit, not in a sign. A caller's int of -1 would convert to 4294967295 before it got here.
    args.set_amount(amount);
    if (reason) {
        args.set_reason(*reason);
    }
    setPurchaseId(args, purchaseId);
    callGuardedRpc<api::kPayVaultCredit>(
        *channel_, client_, args, contentsStep<messages::PayVaultCreditOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultDebit(std::uint32_t amount, const std::optional<std::string>& reason,
                             const std::optional<std::string>& purchaseId,
                             ContentsCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultDebitArgs args;
    args.set_amount(amount);
    if (reason) {
        args.set_reason(*reason);
    }
    setPurchaseId(args, purchaseId);
    callGuardedRpc<api::kPayVaultDebit>(
        *channel_, client_, args, contentsStep<messages::PayVaultDebitOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultBuy(Items items, bool storeItems,
                           const std::optional<std::string>& purchaseId, ContentsCallback callback,
                           ErrorCallback errorHandler) const {
    messages::PayVaultBuyArgs args;
    *args.mutable_items() = std::move(items.field());
    args.set_store_items(storeItems);
    setPurchaseId(args, purchaseId);
    callGuardedRpc<api::kPayVaultBuy>(
        *channel_, client_, args, contentsStep<messages::PayVaultBuyOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultGive(Items items, const std::optional<std::string>& purchaseId,
                            ContentsCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultGiveArgs args;
    *args.mutable_items() = std::move(items.field());
    setPurchaseId(args, purchaseId);
    callGuardedRpc<api::kPayVaultGive>(
        *channel_, client_, args, contentsStep<messages::PayVaultGiveOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultPaymentInfo(const std::string& provider, Pairs purchaseArguments,
                                   Items items, PairsCallback callback,
                                   ErrorCallback errorHandler) const {
    messages::PayVaultPaymentInfoArgs args;
    args.set_provider(provider);
    *args.mutable_purchase_arguments() = std::move(purchaseArguments.field());
    *args.mutable_items() = std::move(items.field());
    std::function<void(const messages::PayVaultPaymentInfoOutput&)> step;
    if (callback) {
        step = [callback = std::move(callback)](const messages::PayVaultPaymentInfoOutput& output) {
            callback(messages::viewOf(output.provider_arguments()));
        };
    }
    callGuardedRpc<api::kPayVaultPaymentInfo>(*channel_, client_, args, std::move(step),
                                              std::move(errorHandler));
}

void PayVault::payVaultUsePaymentInfo(const std::string& provider, Pairs providerArguments,
                                      UsedCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultUsePaymentInfoArgs args;
    args.set_provider(provider);
    *args.mutable_provider_arguments() = std::move(providerArguments.field());
    std::function<void(const messages::PayVaultUsePaymentInfoOutput&)> step;
    if (callback) {
        step = [callback =
                    std::move(callback)](const messages::PayVaultUsePaymentInfoOutput& output) {
            callback(messages::viewOf(output.provider_results()), output.vault_contents());
        };
    }
    callGuardedRpc<api::kPayVaultUsePaymentInfo>(*channel_, client_, args, std::move(step),
                                                 std::move(errorHandler));
}

}  // namespace velloro::generated
