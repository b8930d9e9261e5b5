/*
 * Compares the output of postgresSql(), which turns SQL written for SQLite into PostgreSQL's form,
 * with the exact text expected. The second argument is false for the store's statements and true
 * for schema scripts, where column types, collations and table options are translated too. Since
 * whole strings are compared, leftover spaces count, as in ") ;" where WITHOUT ROWID was removed.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/storage/PostgresSql.h"

namespace devserver {
namespace {

TEST(PostgresSqlTest, StoreStatementsAreRewrittenForPostgres) {
    struct Case {
        const char* sqlite;
        const char* postgres;
    };
    // Question marks inside quotes and comments are not parameters, and a doubled quote does not
    // end a string. The conflict clause must stand before RETURNING. LIKE becomes ILIKE because
    // SQLite's LIKE ignores the case of ASCII letters.
    const Case cases[] = {
        {"SELECT a FROM t WHERE b = ?1 AND c = ?2 OR d = ?1",
         "SELECT a FROM t WHERE b = $1 AND c = $2 OR d = $1"},
        // A bare parameter is one more than the largest so far, as SQLite numbers them.
        {"VALUES (?, ?5, ?)", "VALUES ($1, $5, $6)"},
        {"SELECT '?1', \"?2\" FROM t WHERE x = ?1 -- ?3\n",
         "SELECT '?1', \"?2\" FROM t WHERE x = $1 -- ?3\n"},
        {"SELECT 'it''s ?' WHERE a = ?", "SELECT 'it''s ?' WHERE a = $1"},
        {"INSERT OR IGNORE INTO f (a, b) VALUES (?1, ?2)",
         "INSERT INTO f (a, b) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
        {"INSERT OR IGNORE INTO f (a) VALUES (?1) RETURNING a",
         "INSERT INTO f (a) VALUES ($1) ON CONFLICT DO NOTHING RETURNING a"},
        {"SELECT CAST(id AS INTEGER), IFNULL(a, 0) FROM t ORDER BY CAST(id AS INTEGER)",
         "SELECT CAST(id AS BIGINT), COALESCE(a, 0) FROM t ORDER BY CAST(id AS BIGINT)"},
        {"SELECT 1 FROM t WHERE name LIKE ?1", "SELECT 1 FROM t WHERE name COLLATE \"C\" ILIKE $1"},
        {"SELECT 1 FROM t WHERE name NOT LIKE 'a%'",
         "SELECT 1 FROM t WHERE name COLLATE \"C\" NOT ILIKE 'a%'"},
        // Words that only contain a keyword stay as they are.
        {"SELECT integer_count, blobs FROM text_table",
         "SELECT integer_count, blobs FROM text_table"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(postgresSql(c.sqlite, false), c.postgres) << c.sqlite;
    }
}

TEST(PostgresSqlTest, SchemaTypesKeepSqliteMeaning) {
    struct Case {
        const char* sqlite;
        const char* postgres;
    };
    // SQLite integers hold 64 bits, hence BIGINT and BIGSERIAL. TEXT as a cast's target gets no
    // collation, unlike TEXT as a column's type. In a script of several statements, ON CONFLICT
    // closes the statement it belongs to, not the script.
    const Case cases[] = {
        {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER NOT NULL)",
         "CREATE TABLE t (id BIGSERIAL PRIMARY KEY, n BIGINT NOT NULL)"},
        {"CREATE TABLE t (k BLOB PRIMARY KEY, r REAL) WITHOUT ROWID;",
         "CREATE TABLE t (k BYTEA PRIMARY KEY, r DOUBLE PRECISION) ;"},
        // Text compares as bytes, as in SQLite, unless the column says otherwise.
        {"CREATE TABLE t (a TEXT NOT NULL, b TEXT NOT NULL COLLATE NOCASE, c TEXT)",
         "CREATE TABLE t (a TEXT COLLATE \"C\" NOT NULL, b TEXT NOT NULL COLLATE velloro_nocase, c "
         "TEXT COLLATE \"C\")"},
        {"CREATE INDEX i ON t (CAST(a AS TEXT))", "CREATE INDEX i ON t (CAST(a AS TEXT))"},
        {"CREATE TABLE a (x INTEGER); INSERT OR IGNORE INTO a VALUES (1); INSERT INTO a VALUES (2)",
         "CREATE TABLE a (x BIGINT); INSERT INTO a VALUES (1) ON CONFLICT DO NOTHING; INSERT INTO "
         "a "
         "VALUES (2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(postgresSql(c.sqlite, true), c.postgres) << c.sqlite;
    }
}

}  // namespace
}  // namespace devserver
