#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/storage/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

// A connection to a SQLite file in WAL mode, or to ":memory:". Keeps each statement it prepared,
// by its SQL text, to run it again without compiling it again.
class SqliteConnection : public Connection {
  public:
    // Opens or creates the file (its folder must exist); throws StorageError.
    // busyMs: how long a statement waits for another connection's write lock.
    SqliteConnection(const std::string& path, int busyMs);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::unique_ptr<StatementBackend> prepare(std::string_view sql) override;
    void execute(const std::string& sql) override;
    std::int64_t lastInsertRowId() override;
    int changes() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockKey(std::string_view) override {}

    // A statement of the cache, or null when it is busy (the same text stepped twice at once).
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace devserver
