#pragma once

namespace devserver {

// How long the database may keep a call waiting, so that a database that stops answering makes
// calls fail (with a StorageError) rather than hold them without end.
struct DatabaseTimeouts {
    // SQLite: how long a statement waits for another connection's write lock.
    int busyMs = 5000;
    // PostgreSQL: the longest one statement may run or wait for a lock (statement_timeout).
    int statementMs = 30000;
    // PostgreSQL: the longest opening a connection may take, in whole seconds (connect_timeout).
    int connectSeconds = 10;
};

}  // namespace devserver
