#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/payvault.pb.h"
#include "server/vault/VaultStore.h"

namespace devserver {

// The one payment provider of the devserver: a local page where the player pays with nothing.
inline constexpr std::string_view kStandInProvider = "devserver";
// The path of its pages on the HTTP port; the payment id follows.
inline constexpr std::string_view kPaymentPagePath = "/payvault/";

// Limits on what one call may ask for.
inline constexpr std::size_t kMaxItemsPerCall = 100;
inline constexpr std::size_t kMaxReasonBytes = 200;
inline constexpr std::size_t kMaxPurchaseIdBytes = 100;

// An item key: 1 to 50 letters, digits, "_", "-" or ".".
bool isItemKey(std::string_view key);

// The vault as the messages carry it.
void fillContents(const VaultState& state, velloro::messages::PayVaultContents& contents);

// The bytes an item's properties take as the store keeps them.
std::size_t payloadBytes(const velloro::messages::PayVaultBuyItemInfo& item);

// The items of a buy or give, their properties kept encoded for the store.
std::vector<NewVaultItem> newItems(
    const google::protobuf::RepeatedPtrField<velloro::messages::PayVaultBuyItemInfo>& items);

}  // namespace devserver
