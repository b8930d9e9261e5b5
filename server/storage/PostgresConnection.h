#pragma once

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
// of the name). A deadlock or serialization failure is thrown as a TransactionConflict.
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
    void setChanges(int changes) { changes_ = changes; }
    // Reconnects when the server dropped the connection, or answered that another server should
    // (read-only, shutting down), between transactions.
    void reconnectIfLost();
    // Looks at the statement that failed last on this thread: one that tells of another server
    // makes the connection open again before its next transaction.
    void noteFailure();

  private:
    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    Result checked(pg_result* raw, std::string_view what);

    std::string url_;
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
