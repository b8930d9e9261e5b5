/*
 * Keeps one current partner tag per player and an append-only list of paid actions in the
 * database. Recording an action looks up the tag at that moment and copies it into the action's
 * row, so the totals group by the stored copy and do not join the tag table. A tag therefore has
 * to be set before the actions that should count for it.
 */
#include "server/vault/PartnerStore.h"

namespace devserver {

std::optional<std::string> PartnerStore::tag(const VaultPlayer& player) const {
    auto query =
        db_.prepare("SELECT partner_id FROM partner_tags WHERE game_id = ? AND user_id = ?");
    query.bind(1, player.gameId).bind(2, player.userId);
    return query.step() ? std::optional(query.text(0)) : std::nullopt;
}

void PartnerStore::setTag(const VaultPlayer& player, const std::string& partnerId) {
    // The primary key on game and user makes a second tag overwrite the first; action rows already
    // written keep the older one.
    db_.prepare(
           "INSERT INTO partner_tags (game_id, user_id, partner_id) VALUES (?, ?, ?) "
           "ON CONFLICT (game_id, user_id) DO UPDATE SET partner_id = excluded.partner_id")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .bind(3, partnerId)
        .run();
}

void PartnerStore::recordAction(const VaultPlayer& player, const std::string& actionKey,
                                std::int64_t count, std::int64_t nowMs) {
    db_.prepare(
           "INSERT INTO partner_actions (game_id, user_id, partner_id, action_key, count, "
           "created_ms) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .bind(3, tag(player).value_or(""))
        .bind(4, actionKey)
        .bind(5, count)
        .bind(6, nowMs)
        .run();
}

std::vector<PartnerActionTotal> PartnerStore::totals(
    const std::optional<std::string>& gameId) const {
    // Two texts rather than "? IS NULL", whose parameter type not every database can infer.
    const std::string where = gameId ? "WHERE game_id = ? " : "";
    // SUM adds the counts while DISTINCT counts a player once per group: one player's rows of 2
    // and 3 give a count of 5 and 1 player.
    auto query = db_.prepare(
        "SELECT partner_id, action_key, SUM(count), COUNT(DISTINCT user_id) FROM partner_actions " +
        where + "GROUP BY partner_id, action_key ORDER BY partner_id, action_key");
    if (gameId) {
        query.bind(1, *gameId);
    }
    std::vector<PartnerActionTotal> totals;
    while (query.step()) {
        totals.push_back({query.text(0), query.text(1), query.int64(2), query.int64(3)});
    }
    return totals;
}

}  // namespace devserver
