/*
 * Runs the storage layer against the database the test run provides, SQLite or PostgreSQL, and
 * expects the same answers from both. The first tests use one connection to check bound values,
 * SQL written in SQLite's dialect, byte order and rollback. The later ones share one database
 * between threads or between successive openings, to check locking, the rerun after a deadlock,
 * schema creation and reconnecting. Tests that hold for one database only skip themselves on the
 * other, and the fixture skips them all when no test database is set up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <latch>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/base/Crypto.h"
#include "server/storage/Database.h"
#include "server/storage/Schema.h"
#include "server/storage/Storage.h"
#include "tests/server/TestDatabase.h"

namespace devserver {
namespace {

using testing::onPostgres;
using testing::SharedTestDatabase;
using testing::testDatabase;

class DatabaseTest : public ::testing::Test {
  protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies below may use
    // testDatabase() without checking for it.
    void SetUp() override { SKIP_WITHOUT_TEST_DATABASE(); }
};

TEST_F(DatabaseTest, ValuesComeBackAsTheyWereBound) {
    Database db(testDatabase());
    db.execute("CREATE TABLE v (n INTEGER PRIMARY KEY, t TEXT, b BLOB, i INTEGER, r REAL)");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. The eight bytes are the four escapes, the space and "end".
    const std::string bytes("\0\x01\xff\x80 end", 8);
    struct Case {
        std::optional<std::string> text;
        std::string blob;
        std::int64_t integer;
        double real;
    };
    // The rows pair the edge values: empty text against null text, a blob of nothing but zero
    // bytes, both ends of the 64-bit range, and a fraction that needs every digit of a double.
    const Case cases[] = {
        {"plain", "", 0, 0.0},
        {"ünïcødé 😀", bytes, std::numeric_limits<std::int64_t>::max(), 1.0 / 3.0},
        {"", std::string(1000, '\0'), std::numeric_limits<std::int64_t>::min(), -1e300},
        {std::nullopt, "x", -1, 2.5},
    };
    std::int64_t row = 0;
    for (const Case& c : cases) {
        db.prepare("INSERT INTO v (n, t, b, i, r) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, ++row)
            .bind(2, c.text)
            .bindBlob(3, c.blob)
            .bind(4, c.integer)
            .bind(5, c.real)
            .run();
        // Parameters are numbered from 1 and result columns from 0, so ?1 is bound as 1 while t is
        // read as column 0.
        auto query = db.prepare("SELECT t, b, i, r FROM v WHERE n = ?1");
        query.bind(1, row);
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.optionalText(0), c.text);
        EXPECT_EQ(query.text(1), c.blob);
        EXPECT_EQ(query.int64(2), c.integer);
        EXPECT_DOUBLE_EQ(query.real(3), c.real);
        EXPECT_FALSE(query.step());
    }
}

TEST_F(DatabaseTest, SqliteForms) {
    Database db(testDatabase());
    migrateSchema(db);  // the case-insensitive collation
    db.execute(
        "CREATE TABLE f (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE, "
        "key BLOB NOT NULL, UNIQUE (name))");
    // "ann" equals "Ann" under NOCASE, so the UNIQUE constraint makes the second insert an ignored
    // one and two rows remain.
    for (const char* name : {"Ann", "ann", "Bob"}) {
        db.prepare("INSERT OR IGNORE INTO f (name, key) VALUES (?, ?)")
            .bind(1, name)
            .bindBlob(2, std::string(1, name[0]))
            .run();
    }
    auto bob = db.prepare("SELECT id FROM f WHERE name = 'Bob'");
    ASSERT_TRUE(bob.step());
    // Bob's id is read from the table rather than assumed to be 2, so the check holds whether or
    // not the ignored insert used up a number.
    EXPECT_EQ(db.lastInsertRowId(), bob.int64(0));
    bob.run();
    db.prepare("UPDATE f SET key = ?1").bindBlob(1, std::string("\x80", 1)).run();
    EXPECT_EQ(db.changes(), 2);  // "ann" was the same name and inserted nothing
    auto byName = db.prepare("SELECT id FROM f WHERE name = ?1");
    byName.bind(1, "ANN");
    ASSERT_TRUE(byName.step());
    EXPECT_EQ(byName.int64(0), 1);
    // The lower-case pattern has to find "Bob", and the result of IS NOT NULL has to be readable
    // as the integer 1 whichever type the database gives it.
    auto like = db.prepare("SELECT COUNT(*), MAX(id) IS NOT NULL FROM f WHERE name LIKE 'b%'");
    ASSERT_TRUE(like.step());
    EXPECT_EQ(like.int64(0), 1);
    EXPECT_EQ(like.int64(1), 1);
}

TEST_F(DatabaseTest, TextAndBlobsSortByTheirBytes) {
    Database db(testDatabase());
    db.execute("CREATE TABLE s (t TEXT NOT NULL, b BLOB NOT NULL)");
    // The order is by byte value, not by any language's rules: "B" (0x42) comes before "a" (0x61),
    // and the two-byte letter starting with 0xc3 comes after both.
    const std::vector<std::string> sorted{"", "A", "B", "a", "b", "\xc3\xa9", "\xff"};
    // Inserting from last to first means that rows returned in insertion order would fail the
    // comparison.
    for (auto at = sorted.rbegin(); at != sorted.rend(); ++at) {
        // The byte 0xff is not valid UTF-8, so the text column gets a four-byte character instead.
        // It starts with 0xf0, which still sorts after 0xc3 and keeps the row last.
        db.prepare("INSERT INTO s (t, b) VALUES (?1, ?2)")
            .bind(1, at->find('\xff') == std::string::npos ? *at : std::string("\xf0\x9f\x98\x80"))
            .bindBlob(2, *at)
            .run();
    }
    std::vector<std::string> blobs;
    auto query = db.prepare("SELECT b FROM s ORDER BY b");
    while (query.step()) {
        blobs.push_back(query.text(0));
    }
    EXPECT_EQ(blobs, sorted);
    std::vector<std::string> texts;
    auto byText = db.prepare("SELECT t FROM s ORDER BY t");
    while (byText.step()) {
        texts.push_back(byText.text(0));
    }
    const std::vector<std::string> expected{"", "A", "B", "a", "b", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    EXPECT_EQ(texts, expected);
}

TEST_F(DatabaseTest, TransactionsRollBackUnlessCommitted) {
    Database db(testDatabase());
    db.execute("CREATE TABLE r (n INTEGER NOT NULL)");
    {
        // The block ends without a commit, so the transaction's destructor has to take row 1 back.
        Transaction transaction(db);
        db.prepare("INSERT INTO r (n) VALUES (1)").run();
    }
    // Row 2 is inserted successfully before the statement on the missing table throws. The
    // exception leaves the block ahead of commit(), so row 2 must vanish with it.
    EXPECT_THROW(
        {
            Transaction transaction(db);
            db.prepare("INSERT INTO r (n) VALUES (2)").run();
            db.prepare("INSERT INTO no_such_table (n) VALUES (3)").run();
            transaction.commit();
        },
        StorageError);
    {
        Transaction transaction(db);
        db.prepare("INSERT INTO r (n) VALUES (4)").run();
        transaction.commit();
    }
    auto query = db.prepare("SELECT n FROM r");
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.int64(0), 4);
    EXPECT_FALSE(query.step());
}

// Each thread has a connection of its own; write transactions that name one lock take turns, so
// one that reads and then writes is never interleaved with another and no increment is lost.
TEST_F(DatabaseTest, WritersThatNameOneLockTakeTurns) {
    SharedTestDatabase shared;
    Database db(shared.location());
    db.execute("CREATE TABLE c (n INTEGER NOT NULL)");
    db.prepare("INSERT INTO c (n) VALUES (0)").run();
    constexpr int kThreads = 4;
    constexpr int kIncrements = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&db] {
            for (int i = 0; i < kIncrements; ++i) {
                Transaction transaction(db);
                // The lock is taken before the read. Without it two threads could both read 7 and
                // both write 8, and the total would fall short of 4 * 25 = 100.
                transaction.lockKey("counter");
                auto read = db.prepare("SELECT n FROM c");
                read.step();
                const std::int64_t n = read.int64(0);
                read.run();
                db.prepare("UPDATE c SET n = ?1").bind(1, n + 1).run();
                transaction.commit();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto total = db.prepare("SELECT n FROM c");
    ASSERT_TRUE(total.step());
    EXPECT_EQ(total.int64(0), kThreads * kIncrements);
}

// On PostgreSQL a write transaction locks only the rows it touches: another one that writes
// another row commits while the first is still open.
TEST_F(DatabaseTest, WritersOfOtherRowsDoNotWait) {
    if (!onPostgres()) {
        GTEST_SKIP() << "SQLite has one writer at a time";
    }
    SharedTestDatabase shared;
    Database db(shared.location());
    db.execute("CREATE TABLE w (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");
    db.prepare("INSERT INTO w (id, n) VALUES (1, 0), (2, 0)").run();
    // This transaction stays open, with row 1 changed and uncommitted, until the other thread has
    // finished.
    Transaction first(db);
    db.prepare("UPDATE w SET n = n + 1 WHERE id = 1").run();
    auto other = std::async(std::launch::async, [&db] {
        Transaction second(db);
        db.prepare("UPDATE w SET n = n + 1 WHERE id = 2").run();
        second.commit();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the second writer waited for the first";
    // get() rethrows whatever the second writer threw, so a failure there is not mistaken for a
    // commit.
    other.get();
    first.commit();
    auto total = db.prepare("SELECT SUM(n) FROM w");
    ASSERT_TRUE(total.step());
    EXPECT_EQ(total.int64(0), 2);
}

// Two transactions that lock two rows in opposite orders deadlock; the database rolls one back,
// and inWriteTransaction runs it again, so both changes land.
TEST_F(DatabaseTest, AWriteThatMetADeadlockRunsAgain) {
    if (!onPostgres()) {
        GTEST_SKIP() << "SQLite has one writer at a time";
    }
    SharedTestDatabase shared;
    Database db(shared.location());
    db.execute("CREATE TABLE d (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");
    db.prepare("INSERT INTO d (id, n) VALUES (1, 0), (2, 0)").run();
    // The latch makes the deadlock certain: neither thread asks for its second row until both have
    // updated their first.
    std::latch bothHoldOne(2);
    std::atomic<int> attempts{0};
    const auto increment = [&](int firstId, int secondId) {
        bool firstAttempt = true;
        inWriteTransaction(db, [&](Transaction& transaction) {
            ++attempts;
            db.prepare("UPDATE d SET n = n + 1 WHERE id = ?1")
                .bind(1, static_cast<std::int64_t>(firstId))
                .run();
            // Only a thread's first attempt arrives at the latch. It counts to two, so a rerun
            // that arrived again would take it below zero, which the standard does not allow.
            if (firstAttempt) {
                firstAttempt = false;
                bothHoldOne.arrive_and_wait();
            }
            db.prepare("UPDATE d SET n = n + 1 WHERE id = ?1")
                .bind(1, static_cast<std::int64_t>(secondId))
                .run();
            // The commit comes last inside the function, so an attempt that is rolled back leaves
            // neither of its increments and the rerun starts from clean rows.
            transaction.commit();
        });
    };
    // One thread takes row 1 then row 2, the other row 2 then row 1. Each ends up waiting for the
    // row the other holds.
    auto one = std::async(std::launch::async, increment, 1, 2);
    auto two = std::async(std::launch::async, increment, 2, 1);
    one.get();
    two.get();
    // One of the two ran again; on a loaded machine the two may meet more than once before
    // one gets through, never more often than they may run.
    EXPECT_GE(attempts.load(), 3) << "one of the two ran again";
    EXPECT_LE(attempts.load(), 2 * kWriteAttempts);
    auto total = db.prepare("SELECT n FROM d ORDER BY id");
    for (int id = 1; id <= 2; ++id) {
        ASSERT_TRUE(total.step());
        EXPECT_EQ(total.int64(0), 2) << "row " << id;
    }
}

TEST_F(DatabaseTest, SchemaIsCreatedOnceAndSharedByEveryServer) {
    SharedTestDatabase shared;
    {
        // The first storage is closed at the end of this block, so the secret has to be found in
        // the database itself by those opened later.
        Storage first(shared.location());
        first.games().setConnectionSecret("g", "public", "s");
    }
    // Two servers opening one database at once find it at the newest version, data kept.
    std::vector<std::thread> servers;
    for (int i = 0; i < 2; ++i) {
        servers.emplace_back([&shared] { Storage again(shared.location()); });
    }
    for (auto& server : servers) {
        server.join();
    }
    Storage storage(shared.location());
    // Exactly one row is expected, so a start that added its own version row, instead of finding
    // the existing one, would fail the second step().
    auto version = storage.database().prepare("SELECT version FROM schema_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), latestSchemaVersion());
    EXPECT_FALSE(version.step());
    EXPECT_EQ(storage.games().connectionSecret("g", "public"), "s");
}

// A PostgreSQL server that drops a connection (a restart, a proxy's timeout) fails the call
// that meets the broken connection; the next call connects again, with its statements prepared
// anew.
TEST_F(DatabaseTest, LostPostgresConnectionIsOpenedAgain) {
    if (!onPostgres()) {
        GTEST_SKIP() << "a PostgreSQL connection";
    }
    const std::string location = testDatabase();
    Database db(location);
    db.execute("CREATE TABLE p (n INTEGER NOT NULL)");
    db.prepare("INSERT INTO p (n) VALUES (?1)").bind(1, std::int64_t{1}).run();
    auto pid = db.prepare("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.step());
    const std::int64_t backend = pid.int64(0);
    pid.run();
    // Untyped, the number takes the type of the function's parameter (numbers bind as 64 bits).
    Database(location)
        .prepare("SELECT pg_terminate_backend(?1)")
        .bind(1, std::to_string(backend))
        .run();

    const auto count = [&db] {
        auto query = db.prepare("SELECT COUNT(*) FROM p");
        return query.step() ? query.int64(0) : -1;
    };
    // The first count meets the closed connection and throws; the error reaches the caller instead
    // of being retried silently.
    EXPECT_THROW(count(), StorageError);
    EXPECT_EQ(count(), 1);
    // The same INSERT text was already prepared on the lost connection, so this also shows that
    // the new one does not rely on the old statement.
    db.prepare("INSERT INTO p (n) VALUES (?1)").bind(1, std::int64_t{2}).run();
    EXPECT_EQ(count(), 2);
}

TEST_F(DatabaseTest, SqliteFileOfAnEarlierServerKeepsItsVersion) {
    if (onPostgres()) {
        GTEST_SKIP() << "a SQLite file of an earlier server";
    }
    SharedTestDatabase shared;
    {
        // A file of a server that kept its version in the file's header. A table left out shows
        // that no step runs again.
        Storage storage(shared.location());
        storage.games().setConnectionSecret("g", "public", "kept");
        // This turns a current file into an older-looking one: the version table goes and the
        // header's user_version takes over its number. Dropping captchas leaves a gap that a
        // repeated schema step would fill.
        storage.database().execute(
            "DROP TABLE schema_version; DROP TABLE captchas; PRAGMA user_version=" +
            std::to_string(latestSchemaVersion()));
    }
    Storage storage(shared.location());
    EXPECT_EQ(storage.games().connectionSecret("g", "public"), "kept");
    auto version = storage.database().prepare("SELECT version FROM schema_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), latestSchemaVersion());
    version.run();
    // SQLite resolves table names while preparing, so prepare() itself throws. Had the steps run
    // again from the start, the table would be back.
    EXPECT_THROW(storage.database().prepare("SELECT COUNT(*) FROM captchas"), StorageError);
}

}  // namespace
}  // namespace devserver
