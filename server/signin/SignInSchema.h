#pragma once

namespace devserver {

// The tables of sign-in: the games' connections, users, simple users, sessions and the
// captchas of a registration.
inline constexpr const char* kSignInSchema = R"sql(
CREATE TABLE IF NOT EXISTS game_connections (
    game_id TEXT NOT NULL,
    connection_id TEXT NOT NULL,
    secret TEXT NOT NULL,
    PRIMARY KEY (game_id, connection_id)
);
CREATE TABLE IF NOT EXISTS users (
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    PRIMARY KEY (game_id, user_id)
);
CREATE TABLE IF NOT EXISTS simple_users (
    game_id TEXT NOT NULL,
    username TEXT NOT NULL COLLATE NOCASE,
    email TEXT COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    user_id TEXT NOT NULL,
    PRIMARY KEY (game_id, username)
);
CREATE UNIQUE INDEX IF NOT EXISTS simple_users_by_email
    ON simple_users (game_id, email) WHERE email IS NOT NULL;
CREATE TABLE IF NOT EXISTS sessions (
    token_hash BLOB PRIMARY KEY,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS captchas (
    captcha_key TEXT PRIMARY KEY,
    game_id TEXT NOT NULL,
    answer TEXT NOT NULL,
    expires_ms INTEGER NOT NULL
);
)sql";

// The counts of failed password sign-ins, shared by the servers of one database; a key is the
// digest of what it counts.
inline constexpr const char* kSignInFailureSchema = R"sql(
CREATE TABLE IF NOT EXISTS sign_in_failures (
    counter_key BLOB PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failure_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sign_in_failures_by_time ON sign_in_failures (last_failure_ms);
)sql";

// Expired sessions are found by their time alone, a few at a time, without a scan of the table.
inline constexpr const char* kSessionExpirySchema = R"sql(
CREATE INDEX IF NOT EXISTS sessions_by_time ON sessions (created_ms);
)sql";

}  // namespace devserver
