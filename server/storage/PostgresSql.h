#pragma once

#include <string>
#include <string_view>

namespace devserver {

// The stores' SQL is written for SQLite; this rewrites it for PostgreSQL:
//  - `?1` and `?` parameters become `$1`, `$2`...;
//  - `INSERT OR IGNORE` becomes `INSERT ... ON CONFLICT DO NOTHING`;
//  - INTEGER is 64 bits (BIGINT), BLOB is BYTEA, REAL is DOUBLE PRECISION, IFNULL is COALESCE;
//  - LIKE ignores case (ILIKE on the bytes of the left side);
//  - in schema text, `INTEGER PRIMARY KEY AUTOINCREMENT` becomes BIGSERIAL, `WITHOUT ROWID`
//    goes, TEXT columns compare byte by byte (COLLATE "C", as SQLite's default) and NOCASE
//    columns take the case-insensitive collation that the schema creates first.
// Text inside quotes is left as it is.
std::string postgresSql(std::string_view sqliteSql, bool schema);

// The case-insensitive collation that stands for SQLite's NOCASE.
inline constexpr const char* kNoCaseCollation = "velloro_nocase";

}  // namespace devserver
