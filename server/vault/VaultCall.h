#pragma once

#include <optional>
#include <string>

#include "server/base/TextRules.h"
#include "server/rpc/RpcCall.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"

namespace devserver {

// What the vault's handlers share: the caller's vault and the checks of items to add.

inline VaultPlayer playerOf(const RpcCall& call) {
    return VaultPlayer{call.session->gameId, call.session->userId};
}

// The vault after the call, in the output's contents field.
template <typename Output>
Output withContents(RpcCall& call) {
    Output output;
    fillContents(VaultStore(call.env.storage.database()).state(playerOf(call)),
                 *output.mutable_vault_contents());
    return output;
}

// The refusal of items that would take a vault past its limits.
inline std::string tooManyItems(const VaultLimits& limits) {
    return "A vault holds at most " + std::to_string(limits.maxItems) + " items and " +
           std::to_string(limits.maxPayloadBytes) + " bytes of their payloads";
}

// A complaint about the items of a buy or give, if there is one.
template <typename Args>
std::optional<std::string> itemsProblem(RpcCall& call, const Args& args) {
    if (args.items_size() == 0 || static_cast<std::size_t>(args.items_size()) > kMaxItemsPerCall) {
        return "A call takes 1 to " + std::to_string(kMaxItemsPerCall) + " items";
    }
    const VaultLimits& limits = call.env.game.vault;
    for (const auto& item : args.items()) {
        if (!isItemKey(item.item_key())) {
            return "The item key " + quotedForAnswer(item.item_key()) +
                   " is not 1 to 50 letters, digits, '_', '-' or '.'";
        }
        if (payloadBytes(item) > limits.maxItemPayloadBytes) {
            return "The payload of an item is at most " +
                   std::to_string(limits.maxItemPayloadBytes) + " bytes";
        }
    }
    // Checked again when the items are added, in the same transaction as the change.
    const VaultStore store(call.env.storage.database());
    if (store.itemCount(playerOf(call)) + args.items_size() > limits.maxItems) {
        return tooManyItems(limits);
    }
    return std::nullopt;
}

}  // namespace devserver
