#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
class Client;
}

namespace velloro::generated {

// The RPC layer of the payment vault: one operation per API method, 160 to 184. Each builds its
// args message, sends it, and runs its success step under the client's guard, labelled
// "PayVault.<method>". Errors reach the error callback as typed VelloroErrors, or are raised
// without one.
//
// Credit, debit, buy and give take an optional purchase id: the backend applies a change once
// per id, so a call sent again with the same id after a lost answer cannot apply it twice.
class PayVault {
  public:
    using Items = messages::Repeated<messages::PayVaultBuyItemInfo>;
    using Pairs = messages::Repeated<messages::KeyValuePair>;
    using PairsView = messages::RepeatedView<messages::KeyValuePair>;
    using ContentsCallback = std::function<void(const messages::PayVaultContents& contents)>;
    using HistoryCallback =
        std::function<void(messages::RepeatedView<messages::PayVaultHistoryEntry> entries)>;
    using PairsCallback = std::function<void(PairsView pairs)>;
    using UsedCallback =
        std::function<void(PairsView providerResults, const messages::PayVaultContents& contents)>;

    // A service on the client's channel; the client may go before the service does.
    PayVault(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client);
    virtual ~PayVault() = default;
    PayVault(const PayVault&) = delete;
    PayVault& operator=(const PayVault&) = delete;

    // A page of the vault's history, newest first.
    void payVaultReadHistory(std::uint32_t page, std::uint32_t pageSize, HistoryCallback callback,
                             ErrorCallback errorHandler) const;
    // The vault as the backend holds it.
    void payVaultRefresh(ContentsCallback callback, ErrorCallback errorHandler) const;
    // Removes the items with these ids, all or none.
    void payVaultConsume(const std::vector<std::string>& ids, ContentsCallback callback,
                         ErrorCallback errorHandler) const;
    void payVaultCredit(std::uint32_t amount, const std::optional<std::string>& reason,
                        const std::optional<std::string>& purchaseId, ContentsCallback callback,
                        ErrorCallback errorHandler) const;
    void payVaultDebit(std::uint32_t amount, const std::optional<std::string>& reason,
                       const std::optional<std::string>& purchaseId, ContentsCallback callback,
                       ErrorCallback errorHandler) const;
    // Pays the items' catalogue prices in coins; storeItems puts them in the vault.
    void payVaultBuy(Items items, bool storeItems, const std::optional<std::string>& purchaseId,
                     ContentsCallback callback, ErrorCallback errorHandler) const;
    void payVaultGive(Items items, const std::optional<std::string>& purchaseId,
                      ContentsCallback callback, ErrorCallback errorHandler) const;
    // Starts a payment with a provider: for coins without items, for the items with them.
    void payVaultPaymentInfo(const std::string& provider, Pairs purchaseArguments, Items items,
                             PairsCallback callback, ErrorCallback errorHandler) const;
    // Completes a payment the player made with the provider.
    void payVaultUsePaymentInfo(const std::string& provider, Pairs providerArguments,
                                UsedCallback callback, ErrorCallback errorHandler) const;

  private:
    std::shared_ptr<HTTPChannel> channel_;
    std::weak_ptr<Client> client_;
};

}  // namespace velloro::generated
