/*
 * Turns the arguments of an admin command into calls on the vault and partner stores and writes
 * the result as text. Input passes the helpers first: amountOf parses numbers and userIdOf
 * resolves a user, and both throw before a store is changed. The commands build their store from
 * storage.database() when they run, so nothing is kept here between calls. Prices are listed as
 * plain words, while vaults and partner totals come out through dumped as one JSON object per
 * line.
 */
#include "server/admin/VaultCommands.h"

#include <charconv>
#include <ostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "server/base/TextRules.h"
#include "server/vault/PartnerStore.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"

namespace devserver {

namespace {

// The most history entries that showVault asks the store for.
constexpr std::int64_t kHistoryShown = 10;

// A whole number from `least` up to the most a vault holds, written in plain digits.
std::int64_t amountOf(const std::string& text, std::int64_t least, const char* what) {
    std::int64_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes no leading space or plus sign and stops at the first character that does
    // not fit, so the end pointer must reach the end of the text: "12x" and "5.0" fail there, "-5"
    // parses but fails against `least`, and a number too big for 64 bits sets ec.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        number < least || number > VaultStore::kMaxCoins) {
        throw std::invalid_argument(std::string(what) + " must be a whole number from " +
                                    std::to_string(least) + " to " +
                                    std::to_string(VaultStore::kMaxCoins));
    }
    return number;
}

// The user id a command names: a user id of the game, or a simple user's name or e-mail.
std::string userIdOf(Storage& storage, const std::string& gameId, const std::string& user) {
    // The id is tried first, so a text that is one user's id and another's name means the user
    // with that id.
    if (storage.users().hasUser(gameId, user)) {
        return user;
    }
    if (const auto simple = storage.users().findSimpleUser(gameId, user)) {
        return simple->userId;
    }
    throw std::invalid_argument("the game " + gameId + " has no user " + quotedForAnswer(user));
}

std::string dumped(const nlohmann::json& value) {
    // Indent -1 keeps the value on one line. The replace handler writes U+FFFD for invalid UTF-8,
    // where the default handler would throw and cut the output short.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void addCatalogueItem(Storage& storage, const std::string& gameId, const std::string& itemKey,
                      const std::string& price, std::ostream& out) {
    if (!isItemKey(itemKey)) {
        throw std::invalid_argument("an item key is 1 to 50 letters, digits, '_', '-' or '.'");
    }
    // Both checks come before setPrice, so a refused key or price leaves the catalogue as it was.
    // Zero is a valid price.
    const std::int64_t coins = amountOf(price, 0, "the price");
    VaultStore(storage.database()).setPrice(gameId, itemKey, coins);
    out << itemKey << " " << coins << "\n";
}

void listCatalogue(Storage& storage, const std::string& gameId, std::ostream& out) {
    for (const CatalogueItem& item : VaultStore(storage.database()).catalogue(gameId)) {
        out << item.itemKey << " " << item.price << "\n";
    }
}

void creditVault(Storage& storage, const std::string& gameId, const std::string& user,
                 const std::string& amount, const std::string& reason, std::int64_t nowMs,
                 std::ostream& out) {
    const std::string userId = userIdOf(storage, gameId, user);
    // The reason is optional, and isPrintableText refuses empty text, so an empty one has to skip
    // that check.
    if (!reason.empty() && !isPrintableText(reason, kMaxReasonBytes)) {
        throw std::invalid_argument("the reason must be up to 200 printable characters");
    }
    VaultChange change;
    change.type = "credit";
    change.coins = amountOf(amount, 1, "the amount");
    change.reason = reason;
    VaultStore store(storage.database());
    if (store.apply({gameId, userId}, change, nowMs).refusal != VaultRefusal::None) {
        throw std::invalid_argument("a vault holds at most " +
                                    std::to_string(VaultStore::kMaxCoins) + " coins");
    }
    // Reads the balance back, so the line shows the vault's total and not the amount credited.
    out << userId << ": " << store.state({gameId, userId}).coins << " coins\n";
}

void showVault(Storage& storage, const std::string& gameId, const std::string& user,
               std::ostream& out) {
    const std::string userId = userIdOf(storage, gameId, user);
    const VaultStore store(storage.database());
    const VaultState state = store.state({gameId, userId});
    // Made an array from the start, so that a vault without items prints [] and not null.
    nlohmann::json items = nlohmann::json::array();
    for (const VaultItem& item : state.items) {
        items.push_back(
            {{"id", item.id}, {"itemKey", item.itemKey}, {"purchaseDate", item.purchaseMs}});
    }
    out << dumped({{"coins", state.coins}, {"items", items}}) << "\n";
    for (const VaultHistoryEntry& entry : store.history({gameId, userId}, 0, kHistoryShown)) {
        out << dumped({{"type", entry.type},
                       {"amount", entry.amount},
                       {"coinsAfter", entry.coinsAfter},
                       {"itemKeys", entry.itemKeys},
                       {"reason", entry.reason},
                       {"timestamp", entry.createdMs}})
            << "\n";
    }
}

void listPartnerActions(Storage& storage, const std::optional<std::string>& gameId,
                        std::ostream& out) {
    const auto totals = PartnerStore(storage.database()).totals(gameId);
    for (const PartnerActionTotal& total : totals) {
        out << dumped({{"partnerId", total.partnerId},
                       {"action", total.actionKey},
                       {"count", total.count},
                       {"players", total.players}})
            << "\n";
    }
}

}  // namespace devserver
