/*
 * Keeps typed JSON values under text keys in one SQLite table, a database file per store name.
 * Opening checks the file first; one that fails is renamed out of the way and a new database is
 * tried in its place. After that each read or write prepares its own statement, binds, steps and
 * finalises it before returning, so no statement is left when the connection closes.
 */
#include "platform/runtime/KeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

// A prepared statement that finalises itself.
class Statement {
  public:
    // A failed prepare leaves a null statement, so callers test `ok()` before binding or stepping.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, columns from 0. `SQLITE_TRANSIENT` makes SQLite copy the text at
    // once, so a temporary such as the result of `dump()` may be passed.
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. NULL reads as an empty string.
    std::string column(int index) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return text != nullptr ? std::string(text, sqlite3_column_bytes(stmt_, index)) : "";
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        Log::warning(logLine("KeyValueStore - ", sql, ": ", error ? error : "?"));
        // SQLite allocated the message, so SQLite has to free it; null is allowed.
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Opens the database and proves that it can be read; null when it cannot.
sqlite3* openReadable(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    // `NOMUTEX` drops SQLite's lock around the connection, so two threads must not use it at the
    // same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the error, and it needs closing
        // too.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    const bool readable =
        exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=FULL") &&
        exec(db,
             "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, type TEXT NOT NULL, "
             "value TEXT NOT NULL)");
    bool intact = false;
    if (readable) {
        // The statement lives in this inner block so that it is finalised before `sqlite3_close`
        // below, which refuses to close while one is open. A sound database answers with the
        // single row "ok", a damaged one with descriptions of its problems.
        Statement check(db, "PRAGMA quick_check");
        intact = check.ok() && check.step() == SQLITE_ROW && check.column(0) == "ok";
    }
    if (!intact) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// "a.db" becomes "a.db.unreadable-" plus the time in seconds. The "-wal" and "-shm" files move
// along under the new name, so the old log is not left beside the new database. They may well not
// exist, so errors are ignored.
std::filesystem::path moveAside(const std::filesystem::path& path) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::filesystem::path target = path.string() + ".unreadable-" + std::to_string(stamp);
    std::error_code ignored;
    std::filesystem::rename(path, target, ignored);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::rename(path.string() + suffix, target.string() + suffix, ignored);
    }
    return target;
}

}  // namespace

void KeyValueStore::Closer::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

KeyValueStore::KeyValueStore(sqlite3* db, std::filesystem::path path)
    : db_(db), path_(std::move(path)) {}

KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::open(const std::filesystem::path& folder,
                                                   const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / (name + ".db");
    sqlite3* db = openReadable(path);
    std::optional<std::filesystem::path> movedAside;
    // Only an existing file can be moved aside; when none could be created, as in an unwritable
    // folder, a second attempt would not help.
    if (db == nullptr && std::filesystem::exists(path)) {
        movedAside = moveAside(path);
        Log::warning(logLine("KeyValueStore - open(", path.string(),
                             "): unreadable, moved aside to ", movedAside->string()));
        // With the old file gone this creates an empty database. It is tried once, and
        // `movedAside_` records that the earlier contents are elsewhere.
        db = openReadable(path);
    }
    if (db == nullptr) {
        Log::error(logLine("KeyValueStore - open(", path.string(), "): cannot be opened"));
        return nullptr;
    }
    std::unique_ptr<KeyValueStore> store(new KeyValueStore(db, path));  // private constructor
    store->movedAside_ = std::move(movedAside);
    return store;
}

std::optional<TypedObject> KeyValueStore::get(const std::string& key) const {
    Statement select(db_.get(), "SELECT type, value FROM entries WHERE key = ?1");
    if (!select.ok()) {
        return std::nullopt;
    }
    select.bind(1, key);
    if (select.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    // Parsing with exceptions turned off marks bad text as discarded instead of throwing, so one
    // damaged entry reads as absent and the others stay usable.
    TypedObject object{select.column(0), nlohmann::json::parse(select.column(1), nullptr, false)};
    if (object.value.is_discarded()) {
        Log::warning(logLine("KeyValueStore - get(", key, "): stored value does not parse"));
        return std::nullopt;
    }
    return object;
}

bool KeyValueStore::put(const std::string& key, const TypedObject& object) {
    // One statement inserts or overwrites, so a key has at most one entry and its type and value
    // change together.
    Statement upsert(db_.get(),
                     "INSERT INTO entries (key, type, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!upsert.ok()) {
        Log::error(logLine("KeyValueStore - put(", key, "): ", sqlite3_errmsg(db_.get())));
        return false;
    }
    upsert.bind(1, key);
    upsert.bind(2, object.typeAlias);
    upsert.bind(3, object.value.dump());
    // The statement returns no rows, so success is `SQLITE_DONE`, not `SQLITE_ROW`.
    if (upsert.step() != SQLITE_DONE) {
        Log::error(logLine("KeyValueStore - put(", key, "): ", sqlite3_errmsg(db_.get())));
        return false;
    }
    return true;
}

bool KeyValueStore::remove(const std::string& key) {
    Statement erase(db_.get(), "DELETE FROM entries WHERE key = ?1");
    if (!erase.ok()) {
        return false;
    }
    erase.bind(1, key);
    // Deleting a key that is not there also ends in `SQLITE_DONE`, so true means that the key is
    // absent now, not that it existed.
    return erase.step() == SQLITE_DONE;
}

// Copies the write-ahead log into the main file and cuts the log to zero length. An error is only
// logged; entries already put stay in the log.
void KeyValueStore::flush() {
    exec(db_.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace platform::runtime
