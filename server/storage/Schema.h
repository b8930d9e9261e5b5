#pragma once

#include "server/storage/Database.h"

namespace devserver {

// Brings the database up to the newest schema. Each step runs once, in order, recorded in the
// database's version table; running it again on an up-to-date database changes nothing. New tables
// (objects, rooms) come as further steps at the end of the list in Schema.cpp.
void migrateSchema(Database& db);
// The same up to the given version only (an earlier server's database, in tests).
void migrateSchema(Database& db, int upToVersion);

// The schema version that migrateSchema leaves.
int latestSchemaVersion();

}  // namespace devserver
