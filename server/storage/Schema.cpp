#include "server/storage/Schema.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBSchema.h"
#include "server/insight/InsightSchema.h"
#include "server/rooms/RoomSchema.h"
#include "server/signin/SignInSchema.h"
#include "server/social/SocialSchema.h"
#include "server/storage/ErrorLogSchema.h"
#include "server/storage/PostgresSql.h"
#include "server/vault/VaultSchema.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// A part of a step: its SQL, for both engines or for one of them.
struct StepPart {
    StepPart(const char* sqlIn) : sql(sqlIn) {}  // NOLINT: both engines, as most parts are
    StepPart(const char* sqlIn, SqlEngine engineIn) : sql(sqlIn), engine(engineIn) {}
    const char* sql;
    std::optional<SqlEngine> engine;
};

// Every step in order, each the tables of the services that came with it (each service's folder
// holds its own); a step is never edited once released, only new ones appended.
const std::vector<std::vector<StepPart>>& steps() {
    static const std::vector<std::vector<StepPart>> all = {
        {kSignInSchema, kErrorLogSchema, kSocialSchema},
        {kBigDBSchema},
        {kInsightSchema},
        {kVaultSchema},
        {kBigDBEncodingSchema},
        {kSignInFailureSchema},
        {kSharedRoomSchema},
        {kSessionExpirySchema},
        {{kBigDBObjectIdSqlite, SqlEngine::SQLite},
         {kBigDBObjectIdPostgres, SqlEngine::PostgreSQL},
         kBigDBIndexEntryObjectIds},
        {kBigDBTablesSchema},
    };
    return all;
}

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
    return static_cast<int>(steps().size());
}

void migrateSchema(Database& db) {
    migrateSchema(db, latestSchemaVersion());
}

void migrateSchema(Database& db, int upToVersion) {
    // Each step is a write transaction of its own that holds the schema's own lock, and the
    // version is read inside it, so two servers that start at once on one database take the
    // steps in turn.
    while (true) {
        Transaction transaction(db);
        transaction.lockKey("velloro schema");
        const int version = currentVersion(db);
        if (version >= upToVersion) {
            transaction.commit();
            return;
        }
        prepareEngine(db);
        for (const StepPart& part : steps()[static_cast<std::size_t>(version)]) {
            if (!part.engine || *part.engine == db.engine()) {
                db.execute(part.sql);
            }
        }
        db.prepare("UPDATE schema_version SET version = ?1")
            .bind(1, static_cast<std::int64_t>(version + 1))
            .run();
        transaction.commit();
        Log::info(logLine("Schema - migrateSchema(step ", version + 1, ")"));
    }
}

}  // namespace devserver
