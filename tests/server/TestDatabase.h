#pragma once

// The database of a server or store test. The suite runs twice: on SQLite in memory, and on the
// PostgreSQL server that scripts/test-postgres starts (VELLORO_TEST_POSTGRES names its state
// folder); there each test gets a schema of its own, so tests that run at once never meet.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "server/base/Crypto.h"
#include "server/storage/Database.h"

namespace devserver::testing {

// The suite's PostgreSQL server, when this run is on PostgreSQL and the server is up.
inline std::optional<std::string> testPostgresUrl() {
    const char* state = std::getenv("VELLORO_TEST_POSTGRES");
    if (state == nullptr || *state == '\0') {
        return std::nullopt;
    }
    std::ifstream file(std::string(state) + "/url");
    std::string url;
    if (!(file >> url)) {
        return std::nullopt;
    }
    return url;
}

// True when this run should be on PostgreSQL but there is no server (its programs are missing).
inline bool postgresMissing() {
    const char* state = std::getenv("VELLORO_TEST_POSTGRES");
    return state != nullptr && *state != '\0' && !testPostgresUrl();
}

// Whether this run is on PostgreSQL.
inline bool onPostgres() {
    return testPostgresUrl().has_value();
}

// A fresh, empty database: ":memory:", or a new schema of the suite's PostgreSQL server.
inline std::string testDatabase() {
    const auto url = testPostgresUrl();
    if (!url) {
        return ":memory:";
    }
    static std::atomic<int> counter{0};
    const std::string schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) +
                               "_" + randomToken().substr(0, 8);
    Database(*url).execute("CREATE SCHEMA " + schema);
    return *url + "?options=-csearch_path%3D" + schema;
}

// A database that several connections or servers open each: a new schema of the suite's
// PostgreSQL server, or a SQLite file in a folder of its own that goes at the end (an in-memory
// database would be each connection's own).
class SharedTestDatabase {
  public:
    SharedTestDatabase() {
        if (onPostgres()) {
            location_ = testDatabase();
            return;
        }
        folder_ = std::filesystem::temp_directory_path() / ("devserver-shared-" + randomToken());
        std::filesystem::create_directories(folder_);
        location_ = (folder_ / "shared.db").string();
    }
    ~SharedTestDatabase() {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }
    SharedTestDatabase(const SharedTestDatabase&) = delete;
    SharedTestDatabase& operator=(const SharedTestDatabase&) = delete;

    const std::string& location() const { return location_; }

  private:
    std::filesystem::path folder_;
    std::string location_;
};

// The number of rows in a table.
inline std::size_t rowsOf(Database& db, const std::string& table) {
    auto query = db.prepare("SELECT COUNT(*) FROM " + table);
    query.step();
    const auto count = static_cast<std::size_t>(query.int64(0));
    query.run();
    return count;
}

}  // namespace devserver::testing

// Skips a test of the PostgreSQL run on a machine without PostgreSQL.
#define SKIP_WITHOUT_TEST_DATABASE()                                               \
    if (::devserver::testing::postgresMissing()) {                                 \
        GTEST_SKIP() << "PostgreSQL is not installed (scripts/setup installs it)"; \
    }
