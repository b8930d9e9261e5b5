#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/base/VaultLimits.h"
#include "server/storage/Database.h"

namespace devserver {

// One player of one game, as the vault's tables key their rows.
struct VaultPlayer {
    std::string gameId;
    std::string userId;
};

// An item in a vault. `properties` is the encoded property list the item was made with, kept
// as the client sent it.
struct VaultItem {
    std::string id;
    std::string itemKey;
    std::int64_t purchaseMs = 0;
    std::string properties;
};

// An item to add: its key and its encoded properties.
struct NewVaultItem {
    std::string itemKey;
    std::string properties;
};

// A vault as it stands. A player who never had a change has version 0, no coins, no items.
struct VaultState {
    std::int64_t version = 0;
    std::int64_t coins = 0;
    std::vector<VaultItem> items;
};

// One row of the history: the type of change, the coins moved, the items added or consumed.
struct VaultHistoryEntry {
    std::string type;
    std::int64_t amount = 0;
    std::int64_t coinsAfter = 0;
    std::vector<std::string> itemKeys;
    std::string reason;
    std::optional<std::string> purchaseId;
    std::int64_t createdMs = 0;
};

// One change of a vault, applied whole or not at all.
struct VaultChange {
    // "credit", "debit", "buy", "give", "consume", as the history lists it.
    std::string type;
    // Coins added (positive) or taken (negative).
    std::int64_t coins = 0;
    std::vector<NewVaultItem> addItems;
    std::vector<std::string> consumeIds;
    // Keys the history lists beside those added or consumed (items bought without storing).
    std::vector<std::string> recordedKeys;
    std::string reason;
    // A change with a purchase id that the vault has seen already is not applied again.
    std::optional<std::string> purchaseId;
};

// Why a change was not applied.
enum class VaultRefusal {
    None,
    // It would take the coins below zero.
    NotEnoughCoins,
    // It would take the coins above the most a vault holds.
    TooManyCoins,
    // An item to consume is not in the vault (or is named twice).
    ItemNotInVault,
    // The purchase id was used before by a change of another type.
    PurchaseIdReused,
    // The items to add would take the vault past its limits (items, or their payloads).
    TooManyItems,
};

// What applying a change did.
struct VaultOutcome {
    VaultRefusal refusal = VaultRefusal::None;
    // True when the purchase id had been applied before, so nothing changed now.
    bool repeated = false;
};

// A payment started with the stand-in provider: coins to credit, or items to deliver.
struct VaultPayment {
    std::string paymentId;
    VaultPlayer player;
    std::int64_t coins = 0;
    std::vector<NewVaultItem> items;
    // "pending" until the player pays, then "paid", then "completed" once the game used it.
    std::string status;
    std::int64_t createdMs = 0;
};

// A player's vault in short: their coins and how many items it holds.
struct VaultBalance {
    std::string userId;
    std::int64_t coins = 0;
    std::int64_t items = 0;
};

// An item the game sells, with its price in coins.
struct CatalogueItem {
    std::string itemKey;
    std::int64_t price = 0;
};

// The ledger of the payment vault. Every change runs in one transaction that also writes its
// history row, and the coins are checked in the same statement that moves them, so no change
// can overdraw a vault or be half applied. The limits on items are checked in the transaction
// too, once it holds the lock of the vault's row, so that changes and payments paid at once
// cannot pass them together. A view on the server's database; cheap to make.
class VaultStore {
  public:
    // The most coins one vault holds (what the messages can carry).
    static constexpr std::int64_t kMaxCoins = 2147483647;

    explicit VaultStore(Database& db, VaultLimits limits = {}) : db_(db), limits_(limits) {}

    // The vault of a player, items in the order they were added.
    VaultState state(const VaultPlayer& player) const;
    // How many items the player's vault holds.
    std::int64_t itemCount(const VaultPlayer& player) const;
    // The vault of every player of the game who has one, by user id.
    std::vector<VaultBalance> balances(const std::string& gameId) const;
    // Applies the change whole, or refuses it and changes nothing.
    VaultOutcome apply(const VaultPlayer& player, const VaultChange& change, std::int64_t nowMs);
    // A page of the history, newest first; page 0 is the newest.
    std::vector<VaultHistoryEntry> history(const VaultPlayer& player, std::int64_t page,
                                           std::int64_t pageSize) const;

    // The game's catalogue, by key.
    std::vector<CatalogueItem> catalogue(const std::string& gameId) const;
    // The price of an item of the catalogue, if the game sells it.
    std::optional<std::int64_t> price(const std::string& gameId, const std::string& itemKey) const;
    // Adds an item to the catalogue or sets its new price.
    void setPrice(const std::string& gameId, const std::string& itemKey, std::int64_t price);

    // Records a new pending payment under a fresh random id, which it returns; none when the
    // player already has maxPending payments waiting (counted in the same transaction).
    std::optional<std::string> startPayment(const VaultPlayer& player, std::int64_t coins,
                                            const std::vector<NewVaultItem>& items,
                                            std::int64_t nowMs, std::int64_t maxPending);
    std::optional<VaultPayment> payment(const std::string& paymentId) const;
    // How many payments of the player wait to be paid.
    std::int64_t pendingPayments(const VaultPlayer& player) const;
    // The player paid: credits the coins or delivers the items and marks the payment paid, in
    // one transaction. Paying twice changes nothing the second time. None for an unknown id.
    std::optional<VaultOutcome> pay(const std::string& paymentId, std::int64_t nowMs);
    // The game used a paid payment: marks it completed. False when it is not paid (or used).
    bool completePayment(const std::string& paymentId);

  private:
    std::string insertPayment(const VaultPlayer& player, std::int64_t coins,
                              const std::vector<NewVaultItem>& items, std::int64_t nowMs);
    VaultOutcome applyInTransaction(const VaultPlayer& player, const VaultChange& change,
                                    std::int64_t nowMs);
    std::int64_t coins(const VaultPlayer& player) const;
    // Whether the vault, with the items added, stays within the limits.
    bool holds(const VaultPlayer& player, const std::vector<NewVaultItem>& added) const;

    Database& db_;
    VaultLimits limits_;
};

}  // namespace devserver
