#pragma once

namespace devserver {

// The tables of the social stand-in: its users, their friends and installs, the codes and
// tokens of its sign-in.
inline constexpr const char* kSocialSchema = R"sql(
CREATE TABLE IF NOT EXISTS social_users (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS social_friends (
    user_id TEXT NOT NULL REFERENCES social_users (id),
    friend_id TEXT NOT NULL REFERENCES social_users (id),
    PRIMARY KEY (user_id, friend_id)
);
CREATE TABLE IF NOT EXISTS social_installs (
    user_id TEXT NOT NULL REFERENCES social_users (id),
    app_id TEXT NOT NULL,
    PRIMARY KEY (user_id, app_id)
);
CREATE TABLE IF NOT EXISTS social_codes (
    code_hash BLOB PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES social_users (id),
    app_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS social_tokens (
    token_hash BLOB PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES social_users (id),
    app_id TEXT NOT NULL,
    expires_ms INTEGER NOT NULL
);
)sql";

}  // namespace devserver
