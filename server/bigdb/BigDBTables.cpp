#include "server/bigdb/BigDBTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "bridge/generated/messages/values.pb.h"
#include "platform/runtime/Log.h"
#include "server/bigdb/IndexKey.h"

namespace devserver {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// How often a long rebuild says how far it is.
constexpr std::int64_t kProgressEvery = 10000;

constexpr const char* kRecordedTables =
    "SELECT table_name, player_may FROM bigdb_tables WHERE game_id = ?1";
constexpr const char* kRecordedIndexes =
    "SELECT table_name, index_name, properties FROM bigdb_indexes WHERE game_id = ?1";
constexpr const char* kForgetTables = "DELETE FROM bigdb_tables WHERE game_id = ?1";
constexpr const char* kForgetIndexes = "DELETE FROM bigdb_indexes WHERE game_id = ?1";
constexpr const char* kRecordTable =
    "INSERT INTO bigdb_tables (game_id, table_name, player_may) VALUES (?1, ?2, ?3)";
constexpr const char* kRecordIndex =
    "INSERT INTO bigdb_indexes (game_id, table_name, index_name, properties) "
    "VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kDropEntries =
    "DELETE FROM bigdb_index_entries WHERE game_id = ?1 AND table_name = ?2 AND index_name = ?3";
constexpr const char* kCountObjects =
    "SELECT COUNT(*) FROM bigdb_objects WHERE game_id = ?1 AND table_name = ?2";
constexpr const char* kObjects =
    "SELECT object_key, properties, object_id FROM bigdb_objects "
    "WHERE game_id = ?1 AND table_name = ?2";
constexpr const char* kAddEntry =
    "INSERT INTO bigdb_index_entries "
    "(game_id, table_name, index_name, sort_key, object_key, object_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// A game's tables as the database records them or a config names them: per table what players
// may do, and its indexes with their properties.
struct TableDefinition {
    std::optional<std::string> playerMay;
    std::map<std::string, std::string> indexes;
};
using Definitions = std::map<std::string, TableDefinition>;

Definitions configured(const BigDBConfig& config) {
    Definitions tables;
    for (const TableConfig& table : config.tables) {
        TableDefinition& definition = tables[table.name];
        definition.playerMay = describeRights(table.playerMay);
        for (const IndexConfig& index : table.indexes) {
            definition.indexes[index.name] = describeProperties(index);
        }
    }
    return tables;
}

// What the database records of the game's tables. A database from before tables were recorded
// holds the indexes its objects were written with, and no rights.
Definitions recorded(Database& db, const std::string& gameId) {
    Definitions tables;
    Statement rights = db.prepare(kRecordedTables);
    rights.bind(1, std::string_view(gameId));
    while (rights.step()) {
        tables[rights.text(0)].playerMay = rights.text(1);
    }
    Statement indexes = db.prepare(kRecordedIndexes);
    indexes.bind(1, std::string_view(gameId));
    while (indexes.step()) {
        tables[indexes.text(0)].indexes[indexes.text(1)] = indexes.text(2);
    }
    return tables;
}

// The first difference between the tables another server runs with and these, in words; empty
// when they are the same.
std::string firstDifference(const Definitions& there, const Definitions& here) {
    for (const auto& [name, theirs] : there) {
        if (!here.contains(name)) {
            return "it serves the table " + name + ", which this configuration does not have";
        }
    }
    for (const auto& [name, ours] : here) {
        const auto found = there.find(name);
        if (found == there.end()) {
            return "it does not serve the table " + name;
        }
        const TableDefinition& theirs = found->second;
        if (theirs.playerMay && theirs.playerMay != ours.playerMay) {
            return "in " + name + " its players may " + *theirs.playerMay + ", here " +
                   ours.playerMay.value_or("");
        }
        for (const auto& [index, properties] : theirs.indexes) {
            const auto mine = ours.indexes.find(index);
            if (mine == ours.indexes.end()) {
                return "it has the index " + name + "." + index + " (" + properties +
                       "), which this configuration does not have";
            }
            if (mine->second != properties) {
                return "its index " + name + "." + index + " is (" + properties + "), here (" +
                       mine->second + ")";
            }
        }
        for (const auto& [index, properties] : ours.indexes) {
            if (!theirs.indexes.contains(index)) {
                return "it does not have the index " + name + "." + index;
            }
        }
    }
    return {};
}

// No other process reaches an in-memory database.
class NoLease : public TablesLease {};

// The servers of one PostgreSQL database hold a session lock of the game's name in their schema
// (each schema is a deployment of its own): each running one a shared hold, the one that changes
// the tables the only hold. The locks belong to this
// thread's connection; they end with it, or when the lease goes on the same thread.
class PostgresLease : public TablesLease {
  public:
    PostgresLease(Database& db, std::string gameId)
        : db_(db), name_("velloro-bigdb-tables:" + std::move(gameId)) {}
    ~PostgresLease() override {
        try {
            run("SELECT pg_advisory_unlock_shared(hashtextextended(current_schema() || ':' || ?1, "
                "0))");
        } catch (const StorageError&) {
            // The connection is gone, and the lock with it.
        }
    }
    PostgresLease(const PostgresLease&) = delete;
    PostgresLease& operator=(const PostgresLease&) = delete;

    bool tryAlone() {
        Statement statement = db_.prepare(
            "SELECT CAST(CASE WHEN pg_try_advisory_lock(hashtextextended(current_schema() || ':' "
            "|| ?1, 0)) THEN 1 ELSE 0 "
            "END AS BIGINT)");
        statement.bind(1, std::string_view(name_));
        return statement.step() && statement.int64(0) == 1;
    }
    void share() {
        run("SELECT pg_advisory_lock_shared(hashtextextended(current_schema() || ':' || ?1, 0))");
    }
    void shareAfterAlone() {
        share();
        run("SELECT pg_advisory_unlock(hashtextextended(current_schema() || ':' || ?1, 0))");
    }

  private:
    void run(const char* sql) {
        Statement statement = db_.prepare(sql);
        statement.bind(1, std::string_view(name_));
        while (statement.step()) {
        }
    }

    Database& db_;
    std::string name_;
};

// The servers of one SQLite file lock one byte of a file beside it, chosen by the game's name:
// a read lock while they run, a write lock while one changes the tables. The locks are of the
// open file (not of the process), so two servers of one process keep apart as well.
class FileLease : public TablesLease {
  public:
    FileLease(const std::string& databasePath, const std::string& gameId)
        : path_(databasePath + "-tables.lock"), byte_(byteOf(gameId)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd_ < 0) {
            throw StorageError("cannot open " + path_ + ": " + std::strerror(errno));
        }
    }
    ~FileLease() override { ::close(fd_); }
    FileLease(const FileLease&) = delete;
    FileLease& operator=(const FileLease&) = delete;

    bool tryAlone() { return lock(F_WRLCK, false); }
    void share() { lock(F_RDLCK, true); }
    // Turning the write lock into a read lock is one step: no other server gets in between.
    void shareAfterAlone() { lock(F_RDLCK, true); }

  private:
    static off_t byteOf(const std::string& gameId) {
        std::uint32_t hash = 2166136261u;  // FNV-1a: the same byte in every process
        for (const char c : gameId) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        return static_cast<off_t>(hash & 0x3fffffff);
    }

    bool lock(short type, bool wait) {
        struct flock region {};
        region.l_type = type;
        region.l_whence = SEEK_SET;
        region.l_start = byte_;
        region.l_len = 1;
        while (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region) != 0) {
            if (errno == EINTR) {
                continue;
            }
            if (!wait && (errno == EAGAIN || errno == EACCES)) {
                return false;
            }
            throw StorageError("cannot lock " + path_ + ": " + std::strerror(errno));
        }
        return true;
    }

    std::string path_;
    off_t byte_;
    int fd_ = -1;
};

// Builds an index of a table again from the table's stored objects.
void rebuildIndex(Database& db, const std::string& gameId, const std::string& table,
                  const IndexConfig& index) {
    db.prepare(kDropEntries)
        .bind(1, std::string_view(gameId))
        .bind(2, std::string_view(table))
        .bind(3, std::string_view(index.name))
        .run();
    Statement count = db.prepare(kCountObjects);
    count.bind(1, std::string_view(gameId)).bind(2, std::string_view(table));
    const std::int64_t total = count.step() ? count.int64(0) : 0;
    Log::info(logLine("BigDBTables - rebuilding the index ", table, ".", index.name, " (",
                      describeProperties(index), ") of ", total, " objects"));
    Statement objects = db.prepare(kObjects);
    objects.bind(1, std::string_view(gameId)).bind(2, std::string_view(table));
    std::int64_t done = 0;
    while (objects.step()) {
        velloro::messages::ValueObject properties;
        if (!properties.ParseFromString(objects.text(1))) {
            throw StorageError("A stored object does not decode: " + objects.text(0));
        }
        if (const auto sortKey = IndexKey::ofObject(index, properties)) {
            db.prepare(kAddEntry)
                .bind(1, std::string_view(gameId))
                .bind(2, std::string_view(table))
                .bind(3, std::string_view(index.name))
                .bindBlob(4, *sortKey)
                .bind(5, std::string_view(objects.text(0)))
                .bind(6, objects.int64(2))
                .run();
        }
        if (++done % kProgressEvery == 0) {
            Log::info(logLine("BigDBTables - ", table, ".", index.name, ": ", done, " of ", total,
                              " objects"));
        }
    }
}

void dropIndex(Database& db, const std::string& gameId, const std::string& table,
               const std::string& index) {
    Log::info(logLine("BigDBTables - dropping the entries of the index ", table, ".", index,
                      ", no longer configured"));
    db.prepare(kDropEntries)
        .bind(1, std::string_view(gameId))
        .bind(2, std::string_view(table))
        .bind(3, std::string_view(index))
        .run();
}

void record(Database& db, const std::string& gameId, const BigDBConfig& config) {
    for (const char* sql : {kForgetTables, kForgetIndexes}) {
        db.prepare(sql).bind(1, std::string_view(gameId)).run();
    }
    for (const TableConfig& table : config.tables) {
        db.prepare(kRecordTable)
            .bind(1, std::string_view(gameId))
            .bind(2, std::string_view(table.name))
            .bind(3, std::string_view(describeRights(table.playerMay)))
            .run();
        for (const IndexConfig& index : table.indexes) {
            db.prepare(kRecordIndex)
                .bind(1, std::string_view(gameId))
                .bind(2, std::string_view(table.name))
                .bind(3, std::string_view(index.name))
                .bind(4, std::string_view(describeProperties(index)))
                .run();
        }
    }
}

// Brings the indexes to the configuration and records it; the caller is alone on the game.
void reconcile(Database& db, const std::string& gameId, const BigDBConfig& config) {
    inWriteTransaction(db, [&](Transaction& transaction) {
        const Definitions before = recorded(db, gameId);
        for (const TableConfig& table : config.tables) {
            const auto found = before.find(table.name);
            for (const IndexConfig& index : table.indexes) {
                const bool same = found != before.end() &&
                                  found->second.indexes.contains(index.name) &&
                                  found->second.indexes.at(index.name) == describeProperties(index);
                if (!same) {
                    rebuildIndex(db, gameId, table.name, index);
                }
            }
        }
        for (const auto& [table, definition] : before) {
            const TableConfig* now = config.findTable(table);
            for (const auto& [index, properties] : definition.indexes) {
                if (now == nullptr || now->findIndex(index) == nullptr) {
                    dropIndex(db, gameId, table, index);
                }
            }
        }
        record(db, gameId, config);
        transaction.commit();
    });
}

// Requires the tables that the running servers recorded to be these.
void checkSameAsRunning(Database& db, const std::string& gameId, const BigDBConfig& config) {
    const Definitions there = recorded(db, gameId);
    const std::string difference = firstDifference(there, configured(config));
    if (!there.empty() && !difference.empty()) {
        throw TablesDiffer("another server of the game " + gameId +
                           " runs on this database with other tables: " + difference +
                           "; give every server the same tables, or stop the others first");
    }
}

template <typename Lease>
std::unique_ptr<TablesLease> agreeUnder(std::unique_ptr<Lease> lease, Database& db,
                                        const std::string& gameId, const BigDBConfig& config) {
    if (lease->tryAlone()) {
        reconcile(db, gameId, config);
        lease->shareAfterAlone();
    } else {
        lease->share();
        checkSameAsRunning(db, gameId, config);
    }
    return lease;
}

}  // namespace

std::unique_ptr<TablesLease> agreeTables(Database& db, const std::string& location,
                                         const std::string& gameId, const BigDBConfig& config) {
    if (db.engine() == SqlEngine::PostgreSQL) {
        return agreeUnder(std::make_unique<PostgresLease>(db, gameId), db, gameId, config);
    }
    if (db.singleConnection()) {
        reconcile(db, gameId, config);
        return std::make_unique<NoLease>();
    }
    return agreeUnder(std::make_unique<FileLease>(location, gameId), db, gameId, config);
}

}  // namespace devserver
