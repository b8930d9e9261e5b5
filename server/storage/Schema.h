#pragma once

#include <optional>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// A part of a schema step: its SQL, for both engines or for one of them.
struct SchemaStepPart {
    SchemaStepPart(const char* sqlIn) : sql(sqlIn) {}  // NOLINT: both engines, as most parts are
    SchemaStepPart(const char* sqlIn, SqlEngine engineIn) : sql(sqlIn), engine(engineIn) {}
    const char* sql;
    std::optional<SqlEngine> engine;
};

using SchemaStep = std::vector<SchemaStepPart>;

// Every step in order, each the tables of the services that came with it. The list is defined
// above the services (schema/SchemaSteps.cpp), since each service's folder holds its own tables
// and storage knows none of them; a step is never edited once released, only new ones appended.
const std::vector<SchemaStep>& schemaSteps();

// Brings the database up to the newest schema. Each step runs once, in order, recorded in the
// database's version table; running it again on an up-to-date database changes nothing.
void migrateSchema(Database& db);
// The same up to the given version only: the database as an earlier server left it.
void migrateSchema(Database& db, int upToVersion);

// The schema version that migrateSchema leaves.
int latestSchemaVersion();

}  // namespace devserver
