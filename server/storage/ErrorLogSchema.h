#pragma once

namespace devserver {

// The table of the error log: one row per report.
inline constexpr const char* kErrorLogSchema = R"sql(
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
)sql";

}  // namespace devserver
