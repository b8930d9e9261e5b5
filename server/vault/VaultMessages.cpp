/*
 * Converts between the vault's protobuf messages and the records the store keeps. An item's
 * payload is stored as an encoded PayVaultBuyItemInfo holding nothing but the payload; newItems
 * writes that form, payloadBytes measures it and fillContents unpacks it, so the three must change
 * together.
 */
#include "server/vault/VaultMessages.h"

#include <algorithm>

namespace devserver {

namespace messages = velloro::messages;

// The comma must stay out of this set, because the history joins the keys of a change with commas.
bool isItemKey(std::string_view key) {
    return !key.empty() && key.size() <= 50 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

void fillContents(const VaultState& state, messages::PayVaultContents& contents) {
    contents.set_version(std::to_string(state.version));
    contents.set_coins(static_cast<std::int32_t>(state.coins));
    // Keeps items already in a reused message from mixing with the vault's.
    contents.clear_items();
    for (const VaultItem& item : state.items) {
        messages::PayVaultBuyItemInfo stored;
        stored.ParseFromString(item.properties);
        auto* out = contents.add_items();
        out->set_id(item.id);
        out->set_item_key(item.itemKey);
        out->set_purchase_date(item.purchaseMs);
        *out->mutable_properties() = std::move(*stored.mutable_payload());
    }
}

std::size_t payloadBytes(const messages::PayVaultBuyItemInfo& item) {
    messages::PayVaultBuyItemInfo properties;
    *properties.mutable_payload() = item.payload();
    // Includes the encoding around the payload, so the result equals the size of the blob newItems
    // makes.
    return properties.ByteSizeLong();
}

std::vector<NewVaultItem> newItems(
    const google::protobuf::RepeatedPtrField<messages::PayVaultBuyItemInfo>& items) {
    std::vector<NewVaultItem> made;
    for (const auto& item : items) {
        messages::PayVaultBuyItemInfo properties;
        *properties.mutable_payload() = item.payload();
        made.push_back({item.item_key(), properties.SerializeAsString()});
    }
    return made;
}

}  // namespace devserver
