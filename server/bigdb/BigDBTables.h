#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "server/base/BigDBConfig.h"
#include "server/storage/Database.h"

namespace devserver {

// Another server of the game runs on the database with other tables; the text names the first
// difference.
class TablesDiffer : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A running server's hold on its game's tables: while it lasts, no other server of the game
// changes them. It lets go when it is destroyed (on PostgreSQL, with the database's connections).
class TablesLease {
  public:
    virtual ~TablesLease() = default;
};

// Agrees a game's configured tables with the database before a server serves them, and returns
// the server's hold on them.
//
// When no other server of the game runs on the database, every index whose properties changed
// since the tables were last recorded (or that is new) is built again from the stored objects,
// the entries of indexes and tables no longer configured are dropped (their objects stay), and
// the tables are recorded, all in one transaction: nothing is lost, and the next start with the
// same tables rebuilds nothing. When other servers of the game run, this waits for any rebuild
// of theirs and then requires their tables to be these, or throws TablesDiffer.
//
// `location` is where the database is (its SQLite file's path, ":memory:" or a PostgreSQL URL):
// the servers of one SQLite file find each other through a lock file beside it.
std::unique_ptr<TablesLease> agreeTables(Database& db, const std::string& location,
                                         const std::string& gameId, const BigDBConfig& config);

}  // namespace devserver
