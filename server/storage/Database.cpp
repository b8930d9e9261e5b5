#include "server/storage/Database.h"

#include <algorithm>
#include <atomic>

#include "platform/runtime/Log.h"
#include "server/storage/PostgresConnection.h"
#include "server/storage/SqliteConnection.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

std::atomic<std::uint64_t> nextSerial{1};

// The connections this thread found last, by database serial; serials are never reused, so an
// entry of a closed database never matches again.
struct ThreadConnection {
    std::uint64_t serial = 0;
    Connection* connection = nullptr;
};
constexpr std::size_t kRememberedPerThread = 8;
// Set once this thread's list is gone. A database that outlives the list (a static one, whose
// destructor runs after the main thread's thread-local objects) then leaves it alone.
thread_local bool threadConnectionsGone = false;
struct ThreadConnections : std::vector<ThreadConnection> {
    ~ThreadConnections() { threadConnectionsGone = true; }
};
thread_local ThreadConnections threadConnections;

}  // namespace

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

bool Database::isPostgresUrl(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

Database::Database(std::string location, DatabaseTimeouts timeouts)
    : location_(std::move(location)),
      timeouts_(timeouts),
      engine_(isPostgresUrl(location_) ? SqlEngine::PostgreSQL : SqlEngine::SQLite),
      serial_(nextSerial++) {
    // Opening at once reports a bad location to whoever opens the database, not to a later call.
    connection();
}

Database::~Database() {
    if (threadConnectionsGone) {
        return;
    }
    std::erase_if(threadConnections,
                  [this](const ThreadConnection& known) { return known.serial == serial_; });
}

std::unique_ptr<Connection> Database::open() const {
    if (engine_ == SqlEngine::PostgreSQL) {
        return std::make_unique<PostgresConnection>(location_, timeouts_);
    }
    return std::make_unique<SqliteConnection>(location_, timeouts_.busyMs);
}

Connection& Database::connection() {
    for (const ThreadConnection& known : threadConnections) {
        if (known.serial == serial_) {
            return *known.connection;
        }
    }
    Connection* found = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const auto self = singleConnection() ? std::thread::id() : std::this_thread::get_id();
        for (auto& [thread, connection] : connections_) {
            if (thread == self) {
                found = connection.get();
            }
        }
        if (found == nullptr) {
            connections_.emplace_back(self, open());
            found = connections_.back().second.get();
            Log::debug(logLine("Database - connection ", connections_.size(), " opened"));
        }
    }
    if (threadConnections.size() >= kRememberedPerThread) {
        threadConnections.erase(threadConnections.begin());
    }
    threadConnections.push_back({serial_, found});
    return *found;
}

Transaction::Transaction(Database& db) : connection_(db.connection()) {
    connection_.begin();
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            connection_.rollback();
        } catch (const StorageError& error) {
            Log::error(logLine("Transaction - rollback: ", error.what()));
        }
    }
}

void Transaction::commit() {
    connection_.commit();
    done_ = true;
}

}  // namespace devserver
