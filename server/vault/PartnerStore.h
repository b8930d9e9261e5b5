#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Database.h"
#include "server/vault/VaultStore.h"

namespace devserver {

// The partner actions of one partner tag and action key, added up over its players.
struct PartnerActionTotal {
    std::string partnerId;
    std::string actionKey;
    std::int64_t count = 0;
    std::int64_t players = 0;
};

// The partner tags of players (which partner brought them) and the paid actions they did,
// each recorded under the tag the player had at the time. A view on the server's database.
class PartnerStore {
  public:
    explicit PartnerStore(Database& db) : db_(db) {}

    // The player's partner tag, if it has one.
    std::optional<std::string> tag(const VaultPlayer& player) const;
    // Sets or replaces the player's partner tag.
    void setTag(const VaultPlayer& player, const std::string& partnerId);
    // Records an action under the player's tag (the empty text when it has none).
    void recordAction(const VaultPlayer& player, const std::string& actionKey, std::int64_t count,
                      std::int64_t nowMs);
    // Every tag and action of the game (or of all games), by tag and key.
    std::vector<PartnerActionTotal> totals(const std::optional<std::string>& gameId) const;

  private:
    Database& db_;
};

}  // namespace devserver
