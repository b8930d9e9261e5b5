#pragma once

namespace devserver {

// The tables of the object database: objects by game, table and key; one row per object and
// index holding the object's index key; and the numbers that stand for creators in the API.
inline constexpr const char* kBigDBSchema = R"sql(
CREATE TABLE IF NOT EXISTS bigdb_objects (
    game_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    object_key TEXT NOT NULL,
    version TEXT NOT NULL,
    owner_user_id TEXT NOT NULL,
    creator INTEGER NOT NULL,
    properties BLOB NOT NULL,
    PRIMARY KEY (game_id, table_name, object_key)
);
CREATE TABLE IF NOT EXISTS bigdb_index_entries (
    game_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    index_name TEXT NOT NULL,
    sort_key BLOB NOT NULL,
    object_key TEXT NOT NULL,
    PRIMARY KEY (game_id, table_name, index_name, sort_key, object_key)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS bigdb_index_entries_by_object
    ON bigdb_index_entries (game_id, table_name, object_key);
CREATE TABLE IF NOT EXISTS bigdb_creators (
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    game_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    UNIQUE (game_id, user_id)
);
)sql";

// Objects written from now on keep their properties in the API's encoding (every scalar field
// written), which range reads copy into their answers as they are; 0 marks older objects.
inline constexpr const char* kBigDBEncodingSchema = R"sql(
ALTER TABLE bigdb_objects ADD COLUMN complete_encoding INTEGER NOT NULL DEFAULT 0;
)sql";

// Each object gets a number of its own, and its index entries name it by that number, so that a
// range read joins its entries to their objects on one integer rather than three texts. SQLite
// numbers the objects there were by their row ids, and a new object one past the largest number;
// PostgreSQL by a sequence, which also numbers the objects there were.
inline constexpr const char* kBigDBObjectIdSqlite = R"sql(
ALTER TABLE bigdb_objects ADD COLUMN object_id INTEGER;
UPDATE bigdb_objects SET object_id = rowid;
)sql";
inline constexpr const char* kBigDBObjectIdPostgres = R"sql(
ALTER TABLE bigdb_objects ADD COLUMN object_id BIGSERIAL;
)sql";
inline constexpr const char* kBigDBIndexEntryObjectIds = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS bigdb_objects_by_id ON bigdb_objects (object_id);
ALTER TABLE bigdb_index_entries ADD COLUMN object_id INTEGER NOT NULL DEFAULT 0;
UPDATE bigdb_index_entries SET object_id = IFNULL((SELECT o.object_id FROM bigdb_objects o
    WHERE o.game_id = bigdb_index_entries.game_id AND o.table_name = bigdb_index_entries.table_name
        AND o.object_key = bigdb_index_entries.object_key), 0);
)sql";

// The tables and indexes each game's objects were last served with, which a server compares with
// its own at start (see BigDBTables.h). Objects written before then were indexed by the one
// configuration there was: the player table with its score and username indexes.
inline constexpr const char* kBigDBTablesSchema = R"sql(
CREATE TABLE IF NOT EXISTS bigdb_tables (
    game_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    player_may TEXT NOT NULL,
    PRIMARY KEY (game_id, table_name)
);
CREATE TABLE IF NOT EXISTS bigdb_indexes (
    game_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    index_name TEXT NOT NULL,
    properties TEXT NOT NULL,
    PRIMARY KEY (game_id, table_name, index_name)
);
INSERT INTO bigdb_indexes (game_id, table_name, index_name, properties)
SELECT DISTINCT game_id, 'PlayerObjects', 'ByScore', 'score number descending'
FROM bigdb_objects WHERE table_name = 'PlayerObjects';
INSERT INTO bigdb_indexes (game_id, table_name, index_name, properties)
SELECT DISTINCT game_id, 'PlayerObjects', 'ByUsername', 'username string ascending'
FROM bigdb_objects WHERE table_name = 'PlayerObjects';
)sql";

}  // namespace devserver
