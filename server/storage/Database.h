#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/storage/DatabaseTimeouts.h"

namespace devserver {

// A storage failure: the database cannot be opened, a statement fails, the disk is full.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A write transaction that met another one and lost (a deadlock, a serialization failure, a row
// that another transaction made first): it was rolled back and may simply run again.
class TransactionConflict : public StorageError {
  public:
    using StorageError::StorageError;
};

// The engines that hold the devserver's data.
enum class SqlEngine { SQLite, PostgreSQL };

// One prepared statement of an engine: its parameters, its execution and its current row.
class StatementBackend {
  public:
    virtual ~StatementBackend() = default;
    virtual void bindText(int index, std::string_view text) = 0;
    virtual void bindInt64(int index, std::int64_t number) = 0;
    virtual void bindDouble(int index, double number) = 0;
    virtual void bindBlob(int index, std::string_view bytes) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual std::string text(int column) const = 0;
    virtual std::int64_t int64(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual bool isNull(int column) const = 0;
};

// One prepared statement. Values reach SQL only through its bind calls, never through the text.
// The SQL is written for SQLite (`?1` or `?` parameters); the PostgreSQL engine translates it.
class Statement {
  public:
    explicit Statement(std::unique_ptr<StatementBackend> backend) : backend_(std::move(backend)) {}
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Binds the 1-based parameter; each returns *this so binds chain.
    Statement& bind(int index, std::string_view text) {
        backend_->bindText(index, text);
        return *this;
    }
    // Strings would otherwise match both the text and the optional-text overloads.
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t number) {
        backend_->bindInt64(index, number);
        return *this;
    }
    Statement& bind(int index, double number) {
        backend_->bindDouble(index, number);
        return *this;
    }
    Statement& bindBlob(int index, std::string_view bytes) {
        backend_->bindBlob(index, bytes);
        return *this;
    }
    Statement& bindNull(int index) {
        backend_->bindNull(index);
        return *this;
    }
    // Binds the text, or NULL when there is none.
    Statement& bind(int index, const std::optional<std::string>& text) {
        return text ? bind(index, std::string_view(*text)) : bindNull(index);
    }

    // Advances to the next row: true while a row is there, false when done; throws on failure.
    bool step() { return backend_->step(); }
    // Runs a statement that returns no rows (or the rest of its rows).
    void run() {
        while (step()) {
        }
    }

    // Column values of the current row (0-based).
    std::string text(int column) const { return backend_->text(column); }
    std::optional<std::string> optionalText(int column) const;
    std::int64_t int64(int column) const { return backend_->int64(column); }
    double real(int column) const { return backend_->real(column); }
    bool isNull(int column) const { return backend_->isNull(column); }

  private:
    std::unique_ptr<StatementBackend> backend_;
};

// One open connection to an engine. Used by one thread at a time.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<StatementBackend> prepare(std::string_view sql) = 0;
    // Runs fixed SQL text, possibly several statements, with no parameters.
    virtual void execute(const std::string& sql) = 0;
    virtual std::int64_t lastInsertRowId() = 0;
    virtual int changes() = 0;
    // A write transaction. On SQLite writers take turns at the file's write lock; on
    // PostgreSQL each locks only the rows it touches and the keys it names with lockKey.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Inside a write transaction, waits for the lock of a name until the transaction ends, so
    // that two transactions that name it take turns (a limit counted before a row is added).
    // SQLite's single writer already takes turns: there it does nothing.
    virtual void lockKey(std::string_view name) = 0;
};

// The devserver's database: a SQLite file (WAL mode) or ":memory:", or a PostgreSQL server
// named by a "postgresql://" URL. Each thread that uses it gets a connection of its own, opened
// on its first use and kept until the database closes, so the stores may be called from a pool
// of threads; prepared statements stay cached per connection. ":memory:" is one database only as
// long as it is one connection: all threads share it, and callers use it from one at a time.
class Database {
  public:
    // Opens (or creates) the database; throws StorageError.
    explicit Database(std::string location, DatabaseTimeouts timeouts = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Whether the location names a PostgreSQL server.
    static bool isPostgresUrl(std::string_view location);

    SqlEngine engine() const { return engine_; }
    // Whether every thread shares one connection (an in-memory SQLite database).
    bool singleConnection() const { return location_ == ":memory:"; }

    // A statement on this thread's connection.
    Statement prepare(std::string_view sql) { return Statement(connection().prepare(sql)); }
    // Runs fixed SQL text with no parameters (schema statements only).
    void execute(const std::string& sql) { connection().execute(sql); }
    // Row id of the last insert on this thread's connection.
    std::int64_t lastInsertRowId() { return connection().lastInsertRowId(); }
    // Rows touched by the last statement on this thread's connection.
    int changes() { return connection().changes(); }

    // This thread's connection.
    Connection& connection();

  private:
    std::unique_ptr<Connection> open() const;

    const std::string location_;
    const DatabaseTimeouts timeouts_;
    const SqlEngine engine_;
    const std::uint64_t serial_;
    std::mutex mutex_;
    std::vector<std::pair<std::thread::id, std::unique_ptr<Connection>>> connections_;
};

// Begins a write transaction that rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Makes the changes durable.
    void commit();
    // Holds the lock of a name until the transaction ends (see Connection::lockKey).
    void lockKey(std::string_view name) { connection_.lockKey(name); }

  private:
    Connection& connection_;
    bool done_ = false;
};

// How many times a write transaction that met another one runs before its caller gets the
// conflict.
inline constexpr int kWriteAttempts = 8;

// Runs `work(transaction)` in a write transaction of its own, again from the start when it met
// another transaction (TransactionConflict), at most kWriteAttempts times. The work commits the
// transaction itself; one that returns without committing rolls back.
template <typename Work>
auto inWriteTransaction(Database& db, Work&& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(db);
            return work(transaction);
        } catch (const TransactionConflict&) {
            if (attempt >= kWriteAttempts) {
                throw;
            }
        }
    }
}

}  // namespace devserver
