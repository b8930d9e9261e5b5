#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/storage/Database.h"

struct pg_conn;
struct pg_result;

#include "server/storage/DatabaseTimeouts.h"

namespace devserver {

// A connection to a PostgreSQL server (libpq). Each statement is prepared on the server once per
// connection and parameter types, under a name of its own, and executed by name after that. A
// write transaction runs at READ COMMITTED and locks only what it touches: the rows it reads for
// update or writes, and the names it gives lockKey (transaction-scoped advisory locks on a hash
// of the name). A deadlock or serialization failure is thrown as a TransactionConflict. Every
// request waits for its answer at most the timeouts' answer deadline: past it the connection is
// closed, the call fails with a StorageError, and the next one opens another connection.
class PostgresConnection : public Connection {
  public:
    // Connects to the URL; throws StorageError.
    PostgresConnection(const std::string& url, const DatabaseTimeouts& timeouts);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::unique_ptr<StatementBackend> prepare(std::string_view sql) override;
    void execute(const std::string& sql) override;
    std::int64_t lastInsertRowId() override;
    int changes() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void lockKey(std::string_view name) override;

    // A statement prepared on the server: its name, and whether its results come in binary.
    struct Prepared {
        std::string name;
        bool binaryResults = false;
    };
    // The server-side statement, preparing it first when it is new.
    const Prepared& preparedName(const std::string& sql, const std::string& signature,
                                 int parameterCount, const unsigned* types);
    // The translated text of a statement of the stores.
    const std::string& translated(std::string_view sql);
    pg_conn* handle() { return conn_; }
    // Runs a prepared statement and waits for its result within the deadline; nullptr when it
    // could not be sent (the connection's error message says why).
    pg_result* runPrepared(const std::string& name, int count, const char* const* values,
                           const int* lengths, const int* formats, bool binaryResults);
    void setChanges(int changes) { changes_ = changes; }
    // Reconnects when the server dropped the connection, or answered that another server should
    // (read-only, shutting down), between transactions.
    void reconnectIfLost();
    // Looks at the statement that failed last on this thread: one that tells of another server
    // makes the connection open again before its next transaction.
    void noteFailure();

  private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    using Deadline = std::chrono::steady_clock::time_point;
    Result checked(pg_result* raw, std::string_view what);
    // Opens the connection and sets it up; throws StorageError.
    void open();
    // Closes the connection; the next call opens another.
    void drop();
    // Closes the connection and throws a StorageError that tells why.
    [[noreturn]] void giveUp(std::string_view why);
    // Waits until the socket is ready for the events, or gives up at the deadline.
    void waitForSocket(short events, Deadline deadline);
    // The answer to the request just sent (`sent` is what the PQsend call returned), waited for
    // until the deadline: the last result, nullptr when nothing was sent.
    pg_result* answer(int sent);
    pg_result* run(const std::string& sql);

    std::string url_;
    DatabaseTimeouts timeouts_;
    // Set on every connection, the first and those opened again.
    std::string statementTimeout_;
    bool stale_ = false;
    pg_conn* conn_ = nullptr;
    bool inTransaction_ = false;
    int changes_ = 0;
    std::unordered_map<std::string, std::string> translations_;
    std::unordered_map<std::string, Prepared> prepared_;
};

}  // namespace devserver
