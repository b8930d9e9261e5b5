/*
 * Builds a vault item from its wire message and keeps the properties in a map that get() looks up
 * by name.
 */
#include "bridge/VaultItem.h"

#include <utility>

#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/Converter.h"

namespace velloro {

VaultItem::VaultItem(std::string id, std::string itemKey, std::int64_t purchaseDate,
                     ValueMap properties)
    : id_(std::move(id)),
      itemKey_(std::move(itemKey)),
      purchaseDate_(purchaseDate),
      properties_(std::move(properties)) {}

VaultItem VaultItem::fromMessage(const messages::PayVaultItem& message) {
    ValueMap properties;
    for (const auto& property : message.properties()) {
        // A property sent without a value is skipped, so get() gives the absent value for it; of
        // two valued ones with the same name, the later value wins.
        if (property.has_value()) {
            properties.set(property.name(), Converter::deserializeValueObject(property.value()));
        }
    }
    return VaultItem(message.id(), message.item_key(), message.purchase_date(),
                     std::move(properties));
}

// Returns a copy, so changing an array or object in it leaves the item as it was.
Value VaultItem::get(const std::string& name) const {
    return properties_.get(name);
}

}  // namespace velloro
