#include "server/storage/Schema.h"

#include <string>

#include "platform/runtime/Log.h"
#include "server/storage/PostgresSql.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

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
    return static_cast<int>(schemaSteps().size());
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
        for (const SchemaStepPart& part : schemaSteps()[static_cast<std::size_t>(version)]) {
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
