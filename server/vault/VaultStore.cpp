/*
 * Keeps vaults, their history, the catalogue and payments in the database. A change passes through
 * applyInTransaction, which checks it, moves coins and items and writes one history row; apply
 * wraps that in a transaction of its own, while pay adds the payment's new status to the same one.
 * Both first take the player's vault lock, as startPayment does before it counts pending payments.
 * A payment goes from pending to paid in pay and from paid to completed in completePayment.
 */
#include "server/vault/VaultStore.h"

#include <charconv>

#include "bridge/generated/messages/payvault.pb.h"
#include "server/base/Crypto.h"

namespace devserver {

namespace {

// The history keeps the keys of a change in one column; item keys never hold a comma.
std::string joinKeys(const std::vector<std::string>& keys) {
    std::string joined;
    for (const std::string& key : keys) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += key;
    }
    return joined;
}

// Undoes joinKeys. For "a,b" the first round takes "a" and moves start to 2; the second finds no
// comma, takes "b" and moves start past the end. An empty column gives an empty list, not one
// empty key.
std::vector<std::string> splitKeys(const std::string& joined) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (start < joined.size()) {
        const std::size_t comma = joined.find(',', start);
        const std::size_t end = comma == std::string::npos ? joined.size() : comma;
        keys.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

// The row id an item id names, if it is one.
std::optional<std::int64_t> rowIdOf(const std::string& itemId) {
    std::int64_t id = 0;
    const auto result = std::from_chars(itemId.data(), itemId.data() + itemId.size(), id);
    // The whole text must be a number: "12x" stops the parse before the end, an empty text has no
    // digits, and a number too large for 64 bits sets ec. Row ids start at 1, so 0 and negative
    // numbers are refused too.
    if (itemId.empty() || result.ec != std::errc() || result.ptr != itemId.data() + itemId.size() ||
        id <= 0) {
        return std::nullopt;
    }
    return id;
}

// Packs a payment's items into one blob, with PayVaultGiveArgs serving as the list.
std::string encodeItems(const std::vector<NewVaultItem>& items) {
    velloro::messages::PayVaultGiveArgs list;
    for (const NewVaultItem& item : items) {
        auto* info = list.add_items();
        // Parsing clears the message first, so the key has to be set after it or it would be lost.
        info->ParseFromString(item.properties);
        info->set_item_key(item.itemKey);
    }
    return list.SerializeAsString();
}

std::vector<NewVaultItem> decodeItems(const std::string& bytes) {
    velloro::messages::PayVaultGiveArgs list;
    list.ParseFromString(bytes);
    std::vector<NewVaultItem> items;
    for (auto info : list.items()) {
        std::string key = info.item_key();
        // The key is taken out again before encoding, so the properties return to the form
        // encodeItems was given: the payload alone, with the key beside it.
        info.clear_item_key();
        items.push_back({std::move(key), info.SerializeAsString()});
    }
    return items;
}

}  // namespace

VaultState VaultStore::state(const VaultPlayer& player) const {
    VaultState state;
    auto account =
        db_.prepare("SELECT coins, version FROM vault_accounts WHERE game_id = ? AND user_id = ?");
    account.bind(1, player.gameId).bind(2, player.userId);
    // A player whose vault never changed has no account row; the state then keeps its initial
    // values.
    if (account.step()) {
        state.coins = account.int64(0);
        state.version = account.int64(1);
    }
    auto items = db_.prepare(
        "SELECT id, item_key, purchase_ms, properties FROM vault_items "
        "WHERE game_id = ? AND user_id = ? ORDER BY id");
    items.bind(1, player.gameId).bind(2, player.userId);
    // The row id becomes the item's id as text, which rowIdOf turns back into a number when the
    // item is consumed.
    while (items.step()) {
        state.items.push_back(
            {std::to_string(items.int64(0)), items.text(1), items.int64(2), items.text(3)});
    }
    return state;
}

std::int64_t VaultStore::itemCount(const VaultPlayer& player) const {
    auto query = db_.prepare("SELECT COUNT(*) FROM vault_items WHERE game_id = ? AND user_id = ?");
    query.bind(1, player.gameId).bind(2, player.userId);
    return query.step() ? query.int64(0) : 0;
}

namespace {

// The lock of one player's vault: its changes take turns, so that a purchase id, an item to
// consume and the balance are each checked against what the change before left.
std::string vaultLockName(const VaultPlayer& player) {
    // The line breaks keep the two ids apart: game "ab" with user "c" and game "a" with user "bc"
    // get different locks.
    return "vault\n" + player.gameId + "\n" + player.userId;
}

}  // namespace

VaultOutcome VaultStore::apply(const VaultPlayer& player, const VaultChange& change,
                               std::int64_t nowMs) {
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        transaction.lockKey(vaultLockName(player));
        const VaultOutcome outcome = applyInTransaction(player, change, nowMs);
        // Only a new, accepted change is committed. A refusal can come after coins have moved or
        // items have been deleted, so apply relies on an uncommitted transaction leaving nothing
        // behind.
        if (outcome.refusal == VaultRefusal::None && !outcome.repeated) {
            transaction.commit();
        }
        return outcome;
    });
}

// The caller must have opened a write transaction and hold the player's vault lock, and must not
// commit when the result is a refusal. Coins move first, then items, and the history row comes
// last because it records the outcome of both.
VaultOutcome VaultStore::applyInTransaction(const VaultPlayer& player, const VaultChange& change,
                                            std::int64_t nowMs) {
    // Looked up before anything is written, so a repeated purchase neither moves coins nor adds
    // items.
    if (change.purchaseId) {
        auto seen = db_.prepare(
            "SELECT change_type FROM vault_history "
            "WHERE game_id = ? AND user_id = ? AND purchase_id = ?");
        seen.bind(1, player.gameId).bind(2, player.userId).bind(3, *change.purchaseId);
        if (seen.step()) {
            // Only the type is compared: a second "debit" under the same id counts as a repeat
            // even with another amount, while a "buy" under that id is refused.
            return seen.text(0) == change.type ? VaultOutcome{VaultRefusal::None, true}
                                               : VaultOutcome{VaultRefusal::PurchaseIdReused};
        }
    }
    // Makes sure the update below has a row to work on, so that when it changes no row the only
    // cause is a bound on the coins.
    db_.prepare(
           "INSERT INTO vault_accounts (game_id, user_id, coins, version) VALUES (?, ?, 0, 0) "
           "ON CONFLICT (game_id, user_id) DO NOTHING")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .run();
    // The bounds are checked by the statement that moves the coins, so that two changes can
    // never both pass a check made before either wrote.
    db_.prepare(
           "UPDATE vault_accounts SET coins = coins + ?, version = version + 1 "
           "WHERE game_id = ? AND user_id = ? AND coins + ? >= 0 AND coins + ? <= ?")
        .bind(1, change.coins)
        .bind(2, player.gameId)
        .bind(3, player.userId)
        .bind(4, change.coins)
        .bind(5, change.coins)
        .bind(6, kMaxCoins)
        .run();
    // With 30 coins and a change of -50 the condition 30 - 50 >= 0 fails and no row matches. The
    // sign tells which bound was hit. A change of 0 coins passes and still raises the version.
    if (db_.changes() == 0) {
        return {change.coins < 0 ? VaultRefusal::NotEnoughCoins : VaultRefusal::TooManyCoins};
    }

    // The update above holds the row of the vault until the transaction ends: whatever another
    // change added before it is counted here, and nothing can add meanwhile.
    if (!change.addItems.empty() && !holds(player, change.addItems)) {
        return {VaultRefusal::TooManyItems};
    }
    std::vector<std::string> itemKeys;
    for (const std::string& itemId : change.consumeIds) {
        // An id that is not a number cannot name an item, so it gets the same answer as an item
        // that is not there.
        const auto rowId = rowIdOf(itemId);
        if (!rowId) {
            return {VaultRefusal::ItemNotInVault};
        }
        // The owner is part of the search, so another player's item counts as not in the vault,
        // and the delete below can go by row id alone. An id listed twice is refused as well: its
        // row is already gone the second time.
        auto item = db_.prepare(
            "SELECT item_key FROM vault_items WHERE id = ? AND game_id = ? AND user_id = ?");
        item.bind(1, *rowId).bind(2, player.gameId).bind(3, player.userId);
        if (!item.step()) {
            return {VaultRefusal::ItemNotInVault};
        }
        itemKeys.push_back(item.text(0));
        db_.prepare("DELETE FROM vault_items WHERE id = ?").bind(1, *rowId).run();
    }
    for (const NewVaultItem& item : change.addItems) {
        db_.prepare(
               "INSERT INTO vault_items (game_id, user_id, item_key, purchase_ms, properties) "
               "VALUES (?, ?, ?, ?, ?)")
            .bind(1, player.gameId)
            .bind(2, player.userId)
            .bind(3, item.itemKey)
            .bind(4, nowMs)
            .bindBlob(5, item.properties)
            .run();
        itemKeys.push_back(item.itemKey);
    }
    // These keys appear in the history without a row in vault_items, for purchases the vault does
    // not keep.
    itemKeys.insert(itemKeys.end(), change.recordedKeys.begin(), change.recordedKeys.end());
    // The amount is stored without its sign, as the type gives the direction. The balance is read
    // within the same transaction, so coins_after already includes this change. Rows without a
    // purchase id do not collide under the table's UNIQUE rule, because NULLs count as distinct.
    db_.prepare(
           "INSERT INTO vault_history (game_id, user_id, change_type, amount, coins_after, "
           "item_keys, reason, purchase_id, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .bind(3, change.type)
        .bind(4, change.coins < 0 ? -change.coins : change.coins)
        .bind(5, coins(player))
        .bind(6, joinKeys(itemKeys))
        .bind(7, change.reason)
        .bind(8, change.purchaseId)
        .bind(9, nowMs)
        .run();
    return {};
}

bool VaultStore::holds(const VaultPlayer& player, const std::vector<NewVaultItem>& added) const {
    std::int64_t addedBytes = 0;
    for (const NewVaultItem& item : added) {
        // Checked here as well because items of a payment reach the store through pay, without
        // passing itemsProblem.
        if (item.properties.size() > limits_.maxItemPayloadBytes) {
            return false;
        }
        addedBytes += static_cast<std::int64_t>(item.properties.size());
    }
    // SUM over no rows is NULL, which COALESCE turns into 0 for an empty vault. LENGTH counts
    // bytes because the properties are stored as a blob; for text it would count characters.
    auto query = db_.prepare(
        "SELECT COUNT(*), COALESCE(SUM(LENGTH(properties)), 0) FROM vault_items "
        "WHERE game_id = ? AND user_id = ?");
    query.bind(1, player.gameId).bind(2, player.userId);
    const bool any = query.step();
    const std::int64_t count = any ? query.int64(0) : 0;
    const std::int64_t bytes = any ? query.int64(1) : 0;
    // Both limits may be reached but not passed: with 98 items and a limit of 100, adding 2 fits
    // and adding 3 does not.
    return count + static_cast<std::int64_t>(added.size()) <= limits_.maxItems &&
           bytes + addedBytes <= limits_.maxPayloadBytes;
}

std::int64_t VaultStore::coins(const VaultPlayer& player) const {
    auto query = db_.prepare("SELECT coins FROM vault_accounts WHERE game_id = ? AND user_id = ?");
    query.bind(1, player.gameId).bind(2, player.userId);
    return query.step() ? query.int64(0) : 0;
}

std::vector<VaultHistoryEntry> VaultStore::history(const VaultPlayer& player, std::int64_t page,
                                                   std::int64_t pageSize) const {
    // Newest first, with pages counted from 0: page 2 of size 10 skips 20 rows. A page past the
    // end gives an empty list.
    auto query = db_.prepare(
        "SELECT change_type, amount, coins_after, item_keys, reason, purchase_id, created_ms "
        "FROM vault_history WHERE game_id = ? AND user_id = ? ORDER BY id DESC LIMIT ? OFFSET ?");
    query.bind(1, player.gameId).bind(2, player.userId).bind(3, pageSize).bind(4, page * pageSize);
    std::vector<VaultHistoryEntry> entries;
    while (query.step()) {
        entries.push_back({query.text(0), query.int64(1), query.int64(2), splitKeys(query.text(3)),
                           query.text(4), query.optionalText(5), query.int64(6)});
    }
    return entries;
}

std::vector<CatalogueItem> VaultStore::catalogue(const std::string& gameId) const {
    auto query = db_.prepare(
        "SELECT item_key, price FROM vault_catalogue WHERE game_id = ? ORDER BY item_key");
    query.bind(1, gameId);
    std::vector<CatalogueItem> items;
    while (query.step()) {
        items.push_back({query.text(0), query.int64(1)});
    }
    return items;
}

std::optional<std::int64_t> VaultStore::price(const std::string& gameId,
                                              const std::string& itemKey) const {
    auto query =
        db_.prepare("SELECT price FROM vault_catalogue WHERE game_id = ? AND item_key = ?");
    query.bind(1, gameId).bind(2, itemKey);
    // Having no row and having a price of 0 are different answers: buy refuses the first and
    // accepts the second.
    return query.step() ? std::optional(query.int64(0)) : std::nullopt;
}

void VaultStore::setPrice(const std::string& gameId, const std::string& itemKey,
                          std::int64_t price) {
    // A new price replaces the old one. The table's CHECK rejects a negative price, which would
    // turn a purchase into a credit.
    db_.prepare(
           "INSERT INTO vault_catalogue (game_id, item_key, price) VALUES (?, ?, ?) "
           "ON CONFLICT (game_id, item_key) DO UPDATE SET price = excluded.price")
        .bind(1, gameId)
        .bind(2, itemKey)
        .bind(3, price)
        .run();
}

std::optional<std::string> VaultStore::startPayment(const VaultPlayer& player, std::int64_t coins,
                                                    const std::vector<NewVaultItem>& items,
                                                    std::int64_t nowMs, std::int64_t maxPending) {
    return inWriteTransaction(db_, [&](Transaction& transaction) -> std::optional<std::string> {
        // Counted under the vault's lock, so that the limit holds across every server.
        transaction.lockKey(vaultLockName(player));
        // With a limit of 3, a player with 3 pending payments gets no new one and nothing is
        // written. Paid and completed payments no longer count.
        if (pendingPayments(player) >= maxPending) {
            return std::nullopt;
        }
        std::string paymentId = insertPayment(player, coins, items, nowMs);
        transaction.commit();
        return paymentId;
    });
}

// Meant to run inside startPayment's transaction and lock; without them, two calls could both pass
// the count and exceed the limit.
std::string VaultStore::insertPayment(const VaultPlayer& player, std::int64_t coins,
                                      const std::vector<NewVaultItem>& items, std::int64_t nowMs) {
    std::string paymentId = randomToken();
    db_.prepare(
           "INSERT INTO vault_payments (payment_id, game_id, user_id, coins, items, status, "
           "created_ms) VALUES (?, ?, ?, ?, ?, 'pending', ?)")
        .bind(1, paymentId)
        .bind(2, player.gameId)
        .bind(3, player.userId)
        .bind(4, coins)
        .bindBlob(5, encodeItems(items))
        .bind(6, nowMs)
        .run();
    return paymentId;
}

std::optional<VaultPayment> VaultStore::payment(const std::string& paymentId) const {
    auto query = db_.prepare(
        "SELECT game_id, user_id, coins, items, status, created_ms FROM vault_payments "
        "WHERE payment_id = ?");
    query.bind(1, paymentId);
    if (!query.step()) {
        return std::nullopt;
    }
    return VaultPayment{paymentId,      {query.text(0), query.text(1)},
                        query.int64(2), decodeItems(query.text(3)),
                        query.text(4),  query.int64(5)};
}

std::int64_t VaultStore::pendingPayments(const VaultPlayer& player) const {
    auto query = db_.prepare(
        "SELECT COUNT(*) FROM vault_payments "
        "WHERE game_id = ? AND user_id = ? AND status = 'pending'");
    query.bind(1, player.gameId).bind(2, player.userId);
    return query.step() ? query.int64(0) : 0;
}

std::optional<VaultOutcome> VaultStore::pay(const std::string& paymentId, std::int64_t nowMs) {
    // Read before the lock is taken, because the payment itself tells whose vault to lock. Its
    // status is not consulted: the purchase id decides whether it was paid already.
    const auto found = payment(paymentId);
    if (!found) {
        return std::nullopt;
    }
    VaultChange change;
    // A payment with items delivers them and leaves the coins alone; one without items credits its
    // coins, so a payment of 500 coins becomes a "credit" of +500.
    change.type = found->items.empty() ? "credit" : "buy";
    change.coins = found->items.empty() ? found->coins : 0;
    change.addItems = found->items;
    change.reason = "payment";
    // Derived from the payment id, so paying again finds the first history row and is treated as a
    // repeat.
    change.purchaseId = "payment:" + paymentId;
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        transaction.lockKey(vaultLockName(found->player));
        // Calls applyInTransaction, not apply, so that the delivery and the paid status are
        // committed together or not at all.
        const VaultOutcome outcome = applyInTransaction(found->player, change, nowMs);
        // A repeat leaves before the status is written; otherwise paying again would set a
        // completed payment back to paid.
        if (outcome.refusal != VaultRefusal::None || outcome.repeated) {
            return outcome;
        }
        db_.prepare("UPDATE vault_payments SET status = 'paid' WHERE payment_id = ?")
            .bind(1, paymentId)
            .run();
        transaction.commit();
        return outcome;
    });
}

bool VaultStore::completePayment(const std::string& paymentId) {
    // The status test is part of the update, so of several calls for one paid payment just one
    // changes the row and gets true. Pending, completed and unknown payments give false.
    db_.prepare(
           "UPDATE vault_payments SET status = 'completed' "
           "WHERE payment_id = ? AND status = 'paid'")
        .bind(1, paymentId)
        .run();
    return db_.changes() == 1;
}

std::vector<VaultBalance> VaultStore::balances(const std::string& gameId) const {
    // Counting in a subquery keeps one row per account and gives 0 for an account without items.
    // Starting from the accounts misses no items, because applyInTransaction creates the account
    // before it adds any.
    Statement statement = db_.prepare(
        "SELECT a.user_id, a.coins, (SELECT COUNT(*) FROM vault_items i "
        "WHERE i.game_id = a.game_id AND i.user_id = a.user_id) "
        "FROM vault_accounts a WHERE a.game_id = ? ORDER BY a.user_id");
    statement.bind(1, gameId);
    std::vector<VaultBalance> balances;
    while (statement.step()) {
        balances.push_back(VaultBalance{statement.text(0), statement.int64(1), statement.int64(2)});
    }
    return balances;
}

}  // namespace devserver
