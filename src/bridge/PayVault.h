#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Arg.h"
#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/VaultItem.h"
#include "bridge/generated/PayVault.h"

namespace velloro {

// The payment vault of a signed-in client: the player's coins and items as the backend last
// answered with them. Nothing is known until the first refresh (or another operation) succeeds;
// reading before that throws VaultNotLoaded. Every operation that changes the vault answers with
// the whole vault after the change, which replaces the state here before the callback runs; a
// failed operation leaves the state alone.
class VELLORO_API PayVault : public generated::PayVault {
  public:
    // Receives a page of the vault's history.
    using HistoryCallback = std::function<void(const std::vector<VaultHistoryEntry>& entries)>;
    // Receives what a payment provider answered.
    using InfoCallback = std::function<void(const ValueMap& info)>;

    // Made by the client: a vault on its session channel, not loaded yet.
    PayVault(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client);

    // True once an answer brought the vault's contents.
    bool loaded() const { return state_->loaded; }
    // The coins. Throws VaultNotLoaded before the vault is loaded.
    std::int32_t coins() const;
    // The items, in the order they came into the vault. Throws VaultNotLoaded likewise.
    const std::vector<VaultItem>& items() const;
    // Whether the vault holds an item with this key, the first such item, and how many.
    bool has(const std::string& itemKey) const;
    std::optional<VaultItem> first(const std::string& itemKey) const;
    int count(const std::string& itemKey) const;

    // Loads the vault.
    void refresh(DoneCallback callback = {}, ErrorCallback errorHandler = {});
    // A page of the history, newest first; page 0 is the newest.
    void readHistory(std::uint32_t page, std::uint32_t pageSize, HistoryCallback callback = {},
                     ErrorCallback errorHandler = {}) const;
    // Adds coins; the backend refuses unless the game lets clients credit.
    void credit(std::uint32_t amount, const std::string& reason, DoneCallback callback = {},
                ErrorCallback errorHandler = {});
    // Takes coins; NotEnoughCoins when the vault has fewer.
    void debit(std::uint32_t amount, const std::string& reason, DoneCallback callback = {},
               ErrorCallback errorHandler = {});
    // Removes the items from the vault, all or none; ItemNotInVault when one is not there.
    void consume(const std::vector<VaultItem>& items, DoneCallback callback = {},
                 ErrorCallback errorHandler = {});
    // Buys items at their catalogue prices in coins; with storeItems they go into the vault.
    void buy(const std::vector<BuyItemInfo>& items, bool storeItems, DoneCallback callback = {},
             ErrorCallback errorHandler = {});
    // Adds items without payment; the backend refuses unless the game lets clients give.
    void give(const std::vector<BuyItemInfo>& items, DoneCallback callback = {},
              ErrorCallback errorHandler = {});

    // The same changes with a purchase id of the game's choosing: the backend applies a change
    // once per id, so a call sent again with the id after a lost answer cannot apply it twice.
    void credit(std::uint32_t amount, const std::string& reason, const std::string& purchaseId,
                DoneCallback callback = {}, ErrorCallback errorHandler = {});
    void debit(std::uint32_t amount, const std::string& reason, const std::string& purchaseId,
               DoneCallback callback = {}, ErrorCallback errorHandler = {});
    void buy(const std::vector<BuyItemInfo>& items, bool storeItems, const std::string& purchaseId,
             DoneCallback callback = {}, ErrorCallback errorHandler = {});
    void give(const std::vector<BuyItemInfo>& items, const std::string& purchaseId,
              DoneCallback callback = {}, ErrorCallback errorHandler = {});
    // Starts buying coins with a payment provider; the callback gets what the provider needs
    // shown to the player (the devserver's provider "devserver": "url" and "paymentid").
    void getBuyCoinsInfo(const std::string& provider, const ValueMap& purchaseArguments,
                         InfoCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // Starts buying the items directly with a payment provider.
    void getBuyDirectInfo(const std::string& provider, const ValueMap& purchaseArguments,
                          const std::vector<BuyItemInfo>& items, InfoCallback callback = {},
                          ErrorCallback errorHandler = {}) const;
    // Completes a payment the player made: the callback gets the provider's results, and the
    // vault is up to date with what the payment brought.
    void usePaymentInfo(const std::string& provider, const ValueMap& providerArguments,
                        InfoCallback callback = {}, ErrorCallback errorHandler = {});

    // The items of a buy or give as the messages carry them.
    static Items itemsOf(const std::vector<BuyItemInfo>& items);

  private:
    struct State {
        bool loaded = false;
        std::int32_t coins = 0;
        std::vector<VaultItem> items;
    };

    ContentsCallback keepContents(DoneCallback callback);
    const State& loadedState() const;

    // The answers in flight reach it weakly: one that arrives after the service is gone is
    // dropped.
    std::shared_ptr<State> state_;
};

}  // namespace velloro
