#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

// A storage failure: the file cannot be opened, a statement fails, the disk is full.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One prepared statement. Values reach SQL only through its bind calls, never through the text.
class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the 1-based parameter; each returns *this so binds chain.
    Statement& bind(int index, std::string_view text);
    // Strings would otherwise match both the text and the optional-text overloads.
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t number);
    Statement& bind(int index, double number);
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindNull(int index);
    // Binds the text, or NULL when there is none.
    Statement& bind(int index, const std::optional<std::string>& text);

    // Advances to the next row: true while a row is there, false when done; throws on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    // Column values of the current row (0-based).
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    bool isNull(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// An open SQLite database in WAL mode (a file, or ":memory:"). Not shared between threads: the
// server touches it only from its one I/O thread.
class Database {
  public:
    // Opens or creates the file (its folder must exist); throws StorageError.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A statement on this database.
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // Runs fixed SQL text with no parameters (schema statements only).
    void execute(const char* sql);
    // Row id of the last insert.
    std::int64_t lastInsertRowId() const;
    // Rows touched by the last statement.
    int changes() const;

  private:
    sqlite3* db_ = nullptr;
};

// Begins a transaction that rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Makes the changes durable.
    void commit();

  private:
    Database& db_;
    bool done_ = false;
};

}  // namespace devserver
