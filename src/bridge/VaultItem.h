#pragma once

#include <cstdint>
#include <string>

#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"

namespace velloro {

// An item in a player's payment vault: its id in the vault, the key of what it is, when it was
// bought and the properties it was made with.
class VELLORO_API VaultItem {
  public:
    // An item with its id in the vault, its key, its purchase date and its properties.
    VaultItem(std::string id, std::string itemKey, std::int64_t purchaseDate, ValueMap properties);
    // The item of a vault message.
    static VaultItem fromMessage(const messages::PayVaultItem& message);

    // The item's id in the vault.
    const std::string& id() const { return id_; }
    // The key of what it is, as the game's catalogue names it.
    const std::string& itemKey() const { return itemKey_; }
    // Milliseconds since the Unix epoch.
    std::int64_t purchaseDate() const { return purchaseDate_; }
    // The properties it was made with.
    const ValueMap& properties() const { return properties_; }
    // A property, or the absent value.
    Value get(const std::string& name) const;

  private:
    std::string id_;
    std::string itemKey_;
    std::int64_t purchaseDate_ = 0;
    ValueMap properties_;
};

// An item to buy or give: the key of what it is and the properties the new item carries.
struct VELLORO_API BuyItemInfo {
    // The key of what it is, as the game's catalogue names it.
    std::string itemKey;
    // The properties that the new item carries.
    ValueMap payload;
};

// One change of the vault, as its history lists it.
struct VELLORO_API VaultHistoryEntry {
    // "credit", "debit", "buy", "give" or "consume".
    std::string type;
    // The coins the change moved.
    std::int32_t amount = 0;
    // Milliseconds since the Unix epoch.
    std::int64_t timestamp = 0;
    // The keys of the items the change moved.
    std::vector<std::string> itemKeys;
    // Why, as the change was made with.
    std::string reason;
    // The purchase id of the change, empty where it had none.
    std::string purchaseId;
    // The coins in the vault after the change.
    std::int32_t coinsAfter = 0;
};

}  // namespace velloro
