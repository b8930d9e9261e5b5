#include "server/storage/Schema.h"

#include <array>
#include <string>

#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBSchema.h"
#include "server/insight/InsightSchema.h"
#include "server/storage/PostgresSql.h"
#include "server/vault/VaultSchema.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Step 1: games, users and their sessions, the error log and the social stand-in.
constexpr const char* kAccountsAndSocial = R"sql(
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
CREATE TABLE IF NOT EXISTS error_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    source TEXT,
    error TEXT,
    details TEXT,
    stacktrace TEXT,
    extra_data TEXT NOT NULL,
    created_ms INTEGER NOT NULL
);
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

// Every step in order; a step is never edited once released, only new ones appended.
constexpr std::array kSteps = {kAccountsAndSocial, kBigDBSchema, kInsightSchema, kVaultSchema,
                               kBigDBEncodingSchema};

// The version table holds one row. A SQLite file from before it kept its version in the
// file's user_version, which seeds the table.
int currentVersion(Database& db) {
    db.execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto statement = db.prepare("SELECT version FROM schema_version");
    if (statement.step()) {
        return static_cast<int>(statement.int64(0));
    }
    int version = 0;
    if (db.engine() == SqlEngine::SQLite) {
        auto legacy = db.prepare("PRAGMA user_version");
        version = legacy.step() ? static_cast<int>(legacy.int64(0)) : 0;
    }
    db.prepare("INSERT INTO schema_version (version) VALUES (?1)")
        .bind(1, static_cast<std::int64_t>(version))
        .run();
    return version;
}

// What the stores' SQL relies on beyond the tables: PostgreSQL has no NOCASE collation and no
// hex() of its own.
void prepareEngine(Database& db) {
    if (db.engine() == SqlEngine::PostgreSQL) {
        db.execute(std::string("CREATE COLLATION IF NOT EXISTS ") + kNoCaseCollation +
                   " (provider = icu, locale = 'und-u-ks-level2', deterministic = false)");
        // SQLite's hex() of a blob, for the tools that look into the tables.
        db.execute(
            "CREATE OR REPLACE FUNCTION hex(bytea) RETURNS text "
            "AS 'SELECT upper(encode($1, ''hex''))' LANGUAGE sql IMMUTABLE");
    }
}

}  // namespace

int latestSchemaVersion() {
    return static_cast<int>(kSteps.size());
}

void migrateSchema(Database& db) {
    // Each step is a write transaction of its own, and the version is read inside it, so two
    // servers that start at once on one database take the steps in turn.
    while (true) {
        Transaction transaction(db);
        const int version = currentVersion(db);
        if (version >= latestSchemaVersion()) {
            transaction.commit();
            return;
        }
        prepareEngine(db);
        db.execute(kSteps[version]);
        db.prepare("UPDATE schema_version SET version = ?1")
            .bind(1, static_cast<std::int64_t>(version + 1))
            .run();
        transaction.commit();
        Log::info(logLine("Schema - migrateSchema(step ", version + 1, ")"));
    }
}

}  // namespace devserver
