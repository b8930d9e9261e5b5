#include "bridge/PayVault.h"

#include <algorithm>
#include <utility>

#include "bridge/generated/Repeated.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// The provider's texts as a map for the caller.
PayVault::PairsCallback pairsStep(PayVault::InfoCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](PayVault::PairsView pairs) {
        callback(Converter::toKeyValueObject(pairs));
    };
}

}  // namespace

PayVault::PayVault(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : generated::PayVault(std::move(channel), std::move(client)),
      state_(std::make_shared<State>()) {}

const PayVault::State& PayVault::loadedState() const {
    // Before the first answer coins is 0 and items is empty, which would look like a real empty
    // vault, so reading fails instead.
    if (!state_->loaded) {
        throw VelloroError(VelloroError::VaultNotLoaded().message(),
                           VelloroError::VaultNotLoaded().code());
    }
    return *state_;
}

std::int32_t PayVault::coins() const {
    return loadedState().coins;
}

// The reference points into the shared state: the next answer that keepContents handles clears and
// refills this same vector, so copy what must last.
const std::vector<VaultItem>& PayVault::items() const {
    return loadedState().items;
}

// An unloaded vault throws here too, through count and items, rather than answering false.
bool PayVault::has(const std::string& itemKey) const {
    return count(itemKey) > 0;
}

std::optional<VaultItem> PayVault::first(const std::string& itemKey) const {
    const auto& all = items();
    const auto found = std::find_if(all.begin(), all.end(), [&itemKey](const VaultItem& item) {
        return item.itemKey() == itemKey;
    });
    return found == all.end() ? std::nullopt : std::optional(*found);
}

int PayVault::count(const std::string& itemKey) const {
    const auto& all = items();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(),
                      [&itemKey](const VaultItem& item) { return item.itemKey() == itemKey; }));
}

// Builds the answer handler for the calls that return the vault. It holds the state weakly: if the
// service is gone the contents are dropped, yet the caller's callback still runs.
PayVault::ContentsCallback PayVault::keepContents(DoneCallback callback) {
    return [held = std::weak_ptr<State>(state_),
            callback = std::move(callback)](const messages::PayVaultContents& contents) {
        if (const auto state = held.lock()) {
            state->loaded = true;
            state->coins = contents.coins();
            // The old items go first because the answer is not a difference: with three items held
            // and one in the answer, one remains.
            state->items.clear();
            for (const auto& item : contents.items()) {
                state->items.push_back(VaultItem::fromMessage(item));
            }
        }
        if (callback) {
            callback();
        }
    };
}

void PayVault::refresh(DoneCallback callback, ErrorCallback errorHandler) {
    Log::debug("PayVault - refresh()");
    payVaultRefresh(keepContents(std::move(callback)), std::move(errorHandler));
}

void PayVault::readHistory(std::uint32_t page, std::uint32_t pageSize, HistoryCallback callback,
                           ErrorCallback errorHandler) const {
    generated::PayVault::HistoryCallback step;
    if (callback) {
        step = [callback = std::move(callback)](
                   messages::RepeatedView<messages::PayVaultHistoryEntry> messages) {
            std::vector<VaultHistoryEntry> entries;
            for (const messages::PayVaultHistoryEntry* entry : messages) {
                entries.push_back({entry->type(),
                                   entry->amount(),
                                   entry->timestamp(),
                                   {entry->item_keys().begin(), entry->item_keys().end()},
                                   entry->reason(),
                                   entry->purchase_id(),
                                   entry->coins_after()});
            }
            callback(entries);
        };
    }
    payVaultReadHistory(page, pageSize, std::move(step), std::move(errorHandler));
}

void PayVault::credit(std::uint32_t amount, const std::string& reason, DoneCallback callback,
                      ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - credit(", amount, ")"));
    // A missing purchase id goes out as std::nullopt, which stays distinct from an empty text
    // given to the other overload.
    payVaultCredit(amount, reason, std::nullopt, keepContents(std::move(callback)),
                   std::move(errorHandler));
}

void PayVault::credit(std::uint32_t amount, const std::string& reason,
                      const std::string& purchaseId, DoneCallback callback,
                      ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - credit(", amount, ", ", purchaseId, ")"));
    payVaultCredit(amount, reason, purchaseId, keepContents(std::move(callback)),
                   std::move(errorHandler));
}

void PayVault::debit(std::uint32_t amount, const std::string& reason, DoneCallback callback,
                     ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - debit(", amount, ")"));
    payVaultDebit(amount, reason, std::nullopt, keepContents(std::move(callback)),
                  std::move(errorHandler));
}

void PayVault::debit(std::uint32_t amount, const std::string& reason, const std::string& purchaseId,
                     DoneCallback callback, ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - debit(", amount, ", ", purchaseId, ")"));
    payVaultDebit(amount, reason, purchaseId, keepContents(std::move(callback)),
                  std::move(errorHandler));
}

void PayVault::consume(const std::vector<VaultItem>& items, DoneCallback callback,
                       ErrorCallback errorHandler) {
    // Items are named by id, not by key, so of two items with the same key only the ones passed
    // are sent.
    std::vector<std::string> ids;
    for (const VaultItem& item : items) {
        ids.push_back(item.id());
    }
    payVaultConsume(ids, keepContents(std::move(callback)), std::move(errorHandler));
}

void PayVault::buy(const std::vector<BuyItemInfo>& items, bool storeItems, DoneCallback callback,
                   ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - buy(", items.size(), " items)"));
    payVaultBuy(itemsOf(items), storeItems, std::nullopt, keepContents(std::move(callback)),
                std::move(errorHandler));
}

void PayVault::buy(const std::vector<BuyItemInfo>& items, bool storeItems,
                   const std::string& purchaseId, DoneCallback callback,
                   ErrorCallback errorHandler) {
    Log::debug(logLine("PayVault - buy(", items.size(), " items, ", purchaseId, ")"));
    payVaultBuy(itemsOf(items), storeItems, purchaseId, keepContents(std::move(callback)),
                std::move(errorHandler));
}

void PayVault::give(const std::vector<BuyItemInfo>& items, DoneCallback callback,
                    ErrorCallback errorHandler) {
    payVaultGive(itemsOf(items), std::nullopt, keepContents(std::move(callback)),
                 std::move(errorHandler));
}

void PayVault::give(const std::vector<BuyItemInfo>& items, const std::string& purchaseId,
                    DoneCallback callback, ErrorCallback errorHandler) {
    payVaultGive(itemsOf(items), purchaseId, keepContents(std::move(callback)),
                 std::move(errorHandler));
}

void PayVault::getBuyCoinsInfo(const std::string& provider, const ValueMap& purchaseArguments,
                               InfoCallback callback, ErrorCallback errorHandler) const {
    // Coin and direct purchases use the same request and differ only in the item list, so
    // getBuyDirectInfo with no items sends exactly what this does.
    payVaultPaymentInfo(provider, Converter::toKeyValueArray(purchaseArguments), Items(),
                        pairsStep(std::move(callback)), std::move(errorHandler));
}

void PayVault::getBuyDirectInfo(const std::string& provider, const ValueMap& purchaseArguments,
                                const std::vector<BuyItemInfo>& items, InfoCallback callback,
                                ErrorCallback errorHandler) const {
    payVaultPaymentInfo(provider, Converter::toKeyValueArray(purchaseArguments), itemsOf(items),
                        pairsStep(std::move(callback)), std::move(errorHandler));
}

void PayVault::usePaymentInfo(const std::string& provider, const ValueMap& providerArguments,
                              InfoCallback callback, ErrorCallback errorHandler) {
    payVaultUsePaymentInfo(
        provider, Converter::toKeyValueArray(providerArguments),
        [keep = keepContents({}), callback = std::move(callback)](
            PairsView results, const messages::PayVaultContents& contents) {
            keep(contents);
            if (callback) {
                callback(Converter::toKeyValueObject(results));
            }
        },
        std::move(errorHandler));
}

PayVault::Items PayVault::itemsOf(const std::vector<BuyItemInfo>& items) {
    Items messages;
    for (const BuyItemInfo& item : items) {
        auto* info = messages.field().Add();
        info->set_item_key(item.itemKey);
        *info->mutable_payload() = Converter::toNewBigDBObject("", "", item.payload).properties();
    }
    return messages;
}

}  // namespace velloro
