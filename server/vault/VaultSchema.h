#pragma once

namespace devserver {

// The payment vault: each player's coins (never below zero) and items, one history row per
// change, the game's item catalogue, payments started with the stand-in provider, and the
// partner tags with the partner actions their players did.
inline constexpr const char* kVaultSchema = R"sql(
CREATE TABLE IF NOT EXISTS vault_accounts (
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    coins INTEGER NOT NULL CHECK (coins >= 0),
    version INTEGER NOT NULL,
    PRIMARY KEY (game_id, user_id)
);
CREATE TABLE IF NOT EXISTS vault_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    item_key TEXT NOT NULL,
    purchase_ms INTEGER NOT NULL,
    properties BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS vault_items_by_owner ON vault_items (game_id, user_id);
CREATE TABLE IF NOT EXISTS vault_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    change_type TEXT NOT NULL,
    amount INTEGER NOT NULL,
    coins_after INTEGER NOT NULL,
    item_keys TEXT NOT NULL,
    reason TEXT NOT NULL,
    purchase_id TEXT,
    created_ms INTEGER NOT NULL,
    UNIQUE (game_id, user_id, purchase_id)
);
CREATE TABLE IF NOT EXISTS vault_catalogue (
    game_id TEXT NOT NULL,
    item_key TEXT NOT NULL,
    price INTEGER NOT NULL CHECK (price >= 0),
    PRIMARY KEY (game_id, item_key)
);
CREATE TABLE IF NOT EXISTS vault_payments (
    payment_id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    coins INTEGER NOT NULL,
    items BLOB NOT NULL,
    status TEXT NOT NULL,
    created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS partner_tags (
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    partner_id TEXT NOT NULL,
    PRIMARY KEY (game_id, user_id)
);
CREATE TABLE IF NOT EXISTS partner_actions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    partner_id TEXT NOT NULL,
    action_key TEXT NOT NULL,
    count INTEGER NOT NULL,
    created_ms INTEGER NOT NULL
);
)sql";

}  // namespace devserver
