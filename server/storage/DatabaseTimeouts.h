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
    // PostgreSQL: how much longer than statementMs the server may leave a request unanswered (a
    // frozen server, a network that lost the connection) before the connection is given up and
    // the call fails. The server's own statement_timeout ends a slow statement first and keeps
    // the connection; this only bounds the wait for a server that cannot answer at all.
    int answerGraceMs = 5000;

    // The longest the client waits for one answer of PostgreSQL.
    int answerDeadlineMs() const { return statementMs + answerGraceMs; }
};

}  // namespace devserver
