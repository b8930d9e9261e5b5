#include "bridge/generated/PayVault.h"

#include <utility>

#include "bridge/generated/GuardedCall.h"

namespace velloro::generated {
namespace {

// Every change answers with the vault after it; the step hands that on.
template <typename Output>
std::function<void(const Output&)> contentsStep(PayVault::ContentsCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output& output) {
        callback(output.vault_contents());
    };
}

template <typename Args>
void setPurchaseId(Args& args, const std::optional<std::string>& purchaseId) {
    if (purchaseId) {
        args.set_purchase_id(*purchaseId);
    }
}

}  // namespace

PayVault::PayVault(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

template <typename Output, typename Error>
void PayVault::send(int method, const char* label, const google::protobuf::Message& args,
                    std::function<void(const Output&)> onOutput, ErrorCallback errorHandler) const {
    callGuarded<Output, Error>(*channel_, client_, method, label, args, std::move(onOutput),
                               std::move(errorHandler));
}

void PayVault::payVaultReadHistory(std::uint32_t page, std::uint32_t pageSize,
                                   HistoryCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultReadHistoryArgs args;
    args.set_page(page);
    args.set_page_size(pageSize);
    std::function<void(const messages::PayVaultReadHistoryOutput&)> step;
    if (callback) {
        step = [callback = std::move(callback)](const messages::PayVaultReadHistoryOutput& output) {
            callback(output.entries());
        };
    }
    send<messages::PayVaultReadHistoryOutput, messages::PayVaultReadHistoryError>(
        160, "PayVault.payVaultReadHistory", args, std::move(step), std::move(errorHandler));
}

void PayVault::payVaultRefresh(ContentsCallback callback, ErrorCallback errorHandler) const {
    const messages::PayVaultRefreshArgs args;
    send<messages::PayVaultRefreshOutput, messages::PayVaultRefreshError>(
        163, "PayVault.payVaultRefresh", args,
        contentsStep<messages::PayVaultRefreshOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultConsume(const std::vector<std::string>& ids, ContentsCallback callback,
                               ErrorCallback errorHandler) const {
    messages::PayVaultConsumeArgs args;
    for (const std::string& id : ids) {
        args.add_ids(id);
    }
    send<messages::PayVaultConsumeOutput, messages::PayVaultConsumeError>(
        166, "PayVault.payVaultConsume", args,
        contentsStep<messages::PayVaultConsumeOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PayVault::payVaultCredit(std::uint32_t amount, const std::optional<std::string>& reason,
                              const std::optional<std::string>& purchaseId,
                              ContentsCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultCreditArgs args;
    args.set_amount(amount);
    if (reason) {
        args.set_reason(*reason);
    }
    setPurchaseId(args, purchaseId);
    send<messages::PayVaultCreditOutput, messages::PayVaultCreditError>(
        169, "PayVault.payVaultCredit", args,
        contentsStep<messages::PayVaultCreditOutput>(std::move(callback)), std::move(errorHandler));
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
    send<messages::PayVaultDebitOutput, messages::PayVaultDebitError>(
        172, "PayVault.payVaultDebit", args,
        contentsStep<messages::PayVaultDebitOutput>(std::move(callback)), std::move(errorHandler));
}

void PayVault::payVaultBuy(Items items, bool storeItems,
                           const std::optional<std::string>& purchaseId, ContentsCallback callback,
                           ErrorCallback errorHandler) const {
    messages::PayVaultBuyArgs args;
    *args.mutable_items() = std::move(items);
    args.set_store_items(storeItems);
    setPurchaseId(args, purchaseId);
    send<messages::PayVaultBuyOutput, messages::PayVaultBuyError>(
        175, "PayVault.payVaultBuy", args,
        contentsStep<messages::PayVaultBuyOutput>(std::move(callback)), std::move(errorHandler));
}

void PayVault::payVaultGive(Items items, const std::optional<std::string>& purchaseId,
                            ContentsCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultGiveArgs args;
    *args.mutable_items() = std::move(items);
    setPurchaseId(args, purchaseId);
    send<messages::PayVaultGiveOutput, messages::PayVaultGiveError>(
        178, "PayVault.payVaultGive", args,
        contentsStep<messages::PayVaultGiveOutput>(std::move(callback)), std::move(errorHandler));
}

void PayVault::payVaultPaymentInfo(const std::string& provider, Pairs purchaseArguments,
                                   Items items, PairsCallback callback,
                                   ErrorCallback errorHandler) const {
    messages::PayVaultPaymentInfoArgs args;
    args.set_provider(provider);
    *args.mutable_purchase_arguments() = std::move(purchaseArguments);
    *args.mutable_items() = std::move(items);
    std::function<void(const messages::PayVaultPaymentInfoOutput&)> step;
    if (callback) {
        step = [callback = std::move(callback)](const messages::PayVaultPaymentInfoOutput& output) {
            callback(output.provider_arguments());
        };
    }
    send<messages::PayVaultPaymentInfoOutput, messages::PayVaultPaymentInfoError>(
        181, "PayVault.payVaultPaymentInfo", args, std::move(step), std::move(errorHandler));
}

void PayVault::payVaultUsePaymentInfo(const std::string& provider, Pairs providerArguments,
                                      UsedCallback callback, ErrorCallback errorHandler) const {
    messages::PayVaultUsePaymentInfoArgs args;
    args.set_provider(provider);
    *args.mutable_provider_arguments() = std::move(providerArguments);
    std::function<void(const messages::PayVaultUsePaymentInfoOutput&)> step;
    if (callback) {
        step = [callback =
                    std::move(callback)](const messages::PayVaultUsePaymentInfoOutput& output) {
            callback(output.provider_results(), output.vault_contents());
        };
    }
    send<messages::PayVaultUsePaymentInfoOutput, messages::PayVaultUsePaymentInfoError>(
        184, "PayVault.payVaultUsePaymentInfo", args, std::move(step), std::move(errorHandler));
}

}  // namespace velloro::generated
