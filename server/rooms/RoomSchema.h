#pragma once

namespace devserver {

// The tables of room servers that run as processes of their own: the live servers with their
// heartbeats, the rooms they hold (or are to hold) with their player counts, and the join keys
// waiting to be redeemed (only their digests). A server's rows go with it.
inline constexpr const char* kSharedRoomSchema = R"sql(
CREATE TABLE IF NOT EXISTS room_servers (
    server_id TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    address TEXT NOT NULL,
    port INTEGER NOT NULL,
    started_ms INTEGER NOT NULL,
    heartbeat_ms INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS room_servers_by_game ON room_servers (game_id, expires_ms);
CREATE TABLE IF NOT EXISTS shared_rooms (
    game_id TEXT NOT NULL,
    room_id TEXT NOT NULL,
    server_id TEXT NOT NULL,
    room_type TEXT NOT NULL,
    visible INTEGER NOT NULL,
    is_dev_room INTEGER NOT NULL,
    room_data TEXT NOT NULL,
    allowed_users TEXT,
    creator_id TEXT NOT NULL,
    online_users INTEGER NOT NULL,
    players TEXT NOT NULL,
    joined INTEGER NOT NULL,
    close_requested INTEGER NOT NULL,
    created_ms INTEGER NOT NULL,
    keys_valid_until_ms INTEGER NOT NULL,
    PRIMARY KEY (game_id, room_id)
);
CREATE INDEX IF NOT EXISTS shared_rooms_by_server ON shared_rooms (server_id);
CREATE INDEX IF NOT EXISTS shared_rooms_by_creator ON shared_rooms (game_id, creator_id);
CREATE TABLE IF NOT EXISTS room_join_keys (
    key_hash BLOB PRIMARY KEY,
    game_id TEXT NOT NULL,
    room_id TEXT NOT NULL,
    server_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    join_data TEXT NOT NULL,
    expires_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS room_join_keys_by_user ON room_join_keys (game_id, user_id, expires_ms);
CREATE INDEX IF NOT EXISTS room_join_keys_by_server ON room_join_keys (server_id);
)sql";

// The client address a room was made from, as a digest (hex of its SHA-256; empty for rooms
// that a room's logic made), so that every API server counts the rooms of one address.
inline constexpr const char* kSharedRoomCreatorAddressSchema = R"sql(
ALTER TABLE shared_rooms ADD COLUMN creator_address TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS shared_rooms_by_creator_address ON shared_rooms (game_id, creator_address);
)sql";

}  // namespace devserver
