#include "server/storage/SqliteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/Log.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The database holds connection secrets and password hashes: its file, and the -wal and -shm
// files that SQLite makes with the main file's mode, are for their owner alone. A file made
// readable to others by an earlier version is closed to them too.
void makePrivate(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) {
        return;
    }
    // Only a file that is not there yet is made here. Closing a descriptor of a file drops every
    // lock this process holds on it, those of the connections already open included; another
    // process would then take itself for the file's last user and remove its log of writes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
    }
    for (const std::string& file : {path, path + "-wal", path + "-shm", path + "-journal"}) {
        ::chmod(file.c_str(), S_IRUSR | S_IWUSR);  // a file that is not there is no error
    }
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw StorageError(logLine(what, ": ", db != nullptr ? sqlite3_errmsg(db) : "no database"));
}

// A statement of the connection's cache, handed back (reset, its values cleared) when done; or
// one of its own when the cached one is busy.
class SqliteStatement : public StatementBackend {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteConnection::Cached* cached)
        : db_(db), stmt_(stmt), cached_(cached) {}
    ~SqliteStatement() override {
        if (cached_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            cached_->inUse = false;
        } else {
            sqlite3_finalize(stmt_);
        }
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindText(int index, std::string_view text) override {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bindInt64(int index, std::int64_t number) override {
        check(sqlite3_bind_int64(stmt_, index, number));
    }
    void bindDouble(int index, double number) override {
        check(sqlite3_bind_double(stmt_, index, number));
    }
    void bindBlob(int index, std::string_view bytes) override {
        check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    void bindNull(int index) override { check(sqlite3_bind_null(stmt_, index)); }

    bool step() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        fail(db_, "step");
    }

    std::string text(int column) const override {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return bytes != nullptr ? std::string(bytes, sqlite3_column_bytes(stmt_, column)) : "";
    }
    std::int64_t int64(int column) const override { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const override { return sqlite3_column_double(stmt_, column); }
    bool isNull(int column) const override {
        return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
    }

  private:
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            fail(db_, "bind");
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    SqliteConnection::Cached* cached_;
};

sqlite3_stmt* compile(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
        fail(db, "prepare");
    }
    return stmt;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int busyMs) {
    makePrivate(path);
    // A shared in-memory database is one connection used from several threads, one at a time.
    const int threading = path == ":memory:" ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError(logLine("cannot open ", path, ": ", reason));
    }
    // Another connection (a thread of the server, or the command-line tools) may hold the write
    // lock for a moment.
    sqlite3_busy_timeout(db_, busyMs);
    execute("PRAGMA journal_mode=WAL");
    // An acknowledged save is on disk: every commit syncs (the default, said here).
    execute("PRAGMA synchronous=FULL");
    execute("PRAGMA foreign_keys=ON");
    Log::debug(logLine("SqliteConnection - open(", path, ")"));
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, cached] : cache_) {
        sqlite3_finalize(cached.stmt);
    }
    sqlite3_close(db_);
}

std::unique_ptr<StatementBackend> SqliteConnection::prepare(std::string_view sql) {
    auto found = cache_.find(std::string(sql));
    if (found == cache_.end()) {
        found = cache_.emplace(std::string(sql), Cached{compile(db_, sql), false}).first;
    }
    Cached& cached = found->second;
    if (cached.inUse) {
        return std::make_unique<SqliteStatement>(db_, compile(db_, sql), nullptr);
    }
    cached.inUse = true;
    return std::make_unique<SqliteStatement>(db_, cached.stmt, &cached);
}

void SqliteConnection::execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string reason = error != nullptr ? error : "unknown";
        sqlite3_free(error);
        throw StorageError(logLine("execute: ", reason));
    }
}

std::int64_t SqliteConnection::lastInsertRowId() {
    return sqlite3_last_insert_rowid(db_);
}

int SqliteConnection::changes() {
    return sqlite3_changes(db_);
}

void SqliteConnection::begin() {
    execute("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
    execute("COMMIT");
}

void SqliteConnection::rollback() {
    execute("ROLLBACK");
}

}  // namespace devserver
