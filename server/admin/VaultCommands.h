#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "server/storage/Storage.h"

namespace devserver {

// The offline commands of velloro-devserver on the payment vault and partner payments. Each
// throws std::invalid_argument for input it refuses, with a text that says why. A user is named
// by its user id, or by a simple user's name or e-mail address.

// Adds an item to the game's catalogue, or sets the new price of one it has.
void addCatalogueItem(Storage& storage, const std::string& gameId, const std::string& itemKey,
                      const std::string& price, std::ostream& out);
// Writes the game's catalogue, one "KEY PRICE" line per item.
void listCatalogue(Storage& storage, const std::string& gameId, std::ostream& out);
// Credits coins to a user of the game, with its history row, whatever the game lets clients do.
void creditVault(Storage& storage, const std::string& gameId, const std::string& user,
                 const std::string& amount, const std::string& reason, std::int64_t nowMs,
                 std::ostream& out);
// Writes a user's vault as one JSON line: {"coins": N, "items": [...]}, then its latest history.
void showVault(Storage& storage, const std::string& gameId, const std::string& user,
               std::ostream& out);
// Writes the partner actions by partner tag and action key, one line each.
void listPartnerActions(Storage& storage, const std::optional<std::string>& gameId,
                        std::ostream& out);

}  // namespace devserver
