/*
 * Checks how the BigDB tables behave when servers with the same or different table settings meet
 * on one shared database, and how a table's rights bind its players. Every test opens Server
 * objects on the location of the fixture's shared database. Where settings matter, a server first
 * agrees its tables and holds the lease it gets; a lease still held is what makes another set of
 * tables unacceptable. Objects are written and read through the store as the player alice of the
 * game "g", with the settings passed along in each call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/Value.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/BigDBStore.h"
#include "server/bigdb/BigDBTables.h"
#include "server/storage/Schema.h"
#include "tests/platform/runtime/LogCapture.h"
#include "tests/server/TestDatabase.h"

namespace {

namespace messages = velloro::messages;
using devserver::BigDBCaller;
using devserver::BigDBConfig;
using devserver::BigDBRefusal;
using devserver::BigDBStore;
using devserver::Database;
using devserver::ErrorCode;
using devserver::IndexConfig;
using devserver::IndexValueType;
using devserver::PlayerRights;
using devserver::TableConfig;
using devserver::TablesDiffer;
using velloro::Converter;
using velloro::Value;
using velloro::ValueMap;

// The flag after the type means descending: the highest points come first, and equal points are
// ordered by name from A on. Points 30, 10 and 20 therefore come back as 30, 20, 10.
const IndexConfig kByPoints{
    "ByPoints", {{"points", IndexValueType::Number, true}, {"name", IndexValueType::Text, false}}};

// The game's tables with a second one, Scores, of the given indexes and rights.
BigDBConfig withScores(std::vector<IndexConfig> indexes, PlayerRights rights = {}) {
    // Rights left out take their defaults, which let players load, create, save and delete; the
    // refusal test below relies on that in its expected text.
    BigDBConfig config;
    config.tables.push_back(TableConfig{"Scores", std::move(indexes), rights});
    return config;
}

// A server's view of one shared database: its own connections, as another process has.
struct Server {
    // The schema is migrated in the constructor, so the tables exist before agree or the store
    // touches them.
    explicit Server(const std::string& location) : db(location) { devserver::migrateSchema(db); }

    // The server counts as running for as long as the returned lease lives, so callers keep it in
    // a variable. A result that is not kept ends its lease with that statement. Throws
    // TablesDiffer when a running server has other tables.
    std::unique_ptr<devserver::TablesLease> agree(const std::string& location,
                                                  const BigDBConfig& config) {
        return devserver::agreeTables(db, location, "g", config);
    }

    // Must stay declared before store: members are built in this order, and store is built on db.
    Database db;
    BigDBStore store{db};
};

class BigDBTablesTest : public ::testing::Test {
  protected:
    // A skip raised in SetUp keeps the test body from running.
    void SetUp() override { SKIP_WITHOUT_TEST_DATABASE(); }

    // Goes through the store as a player, so the given settings must allow players to create.
    void create(Server& server, const BigDBConfig& config, const std::string& key,
                const ValueMap& data) {
        BigDBStore::Repeated<messages::NewBigDBObject> objects;
        *objects.Add() = Converter::toNewBigDBObject("Scores", key, data);
        server.store.createObjects(BigDBCaller{config, "g", "alice"}, objects, false);
    }

    // Returns the keys in the order the store gave them, with both bounds left empty, so a
    // comparison checks the sorting as well as which objects are in the index.
    std::vector<std::string> range(Server& server, const BigDBConfig& config,
                                   const std::string& index) {
        std::vector<std::string> keys;
        for (const auto& object : server.store.loadRange(BigDBCaller{config, "g", "alice"},
                                                         "Scores", index, {}, {}, 100)) {
            keys.push_back(object.key());
        }
        return keys;
    }

    // All servers of a test open this one location, which is how they come to share objects and
    // leases.
    devserver::testing::SharedTestDatabase shared;
};

// Changing an index rebuilds it from the objects at the next start, once; a new index is built,
// a dropped one leaves no entries, and every object is still there.
TEST_F(BigDBTablesTest, ChangedIndexesAreRebuiltOnceAndNothingIsLost) {
    const BigDBConfig before =
        withScores({kByPoints, IndexConfig{"ByName", {{"name", IndexValueType::Text, false}}}});
    {
        // The enclosing block stands for one run of a server: at its end the lease goes first,
        // then the server, so the next block starts with none running.
        Server server(shared.location());
        const auto lease = server.agree(shared.location(), before);
        create(server, before, "ann", {{"points", 30}, {"name", "Ann"}});
        create(server, before, "ben", {{"points", 10}, {"name", "Ben"}});
        create(server, before, "cid", {{"points", 20}, {"name", "Cid"}});
        create(server, before, "dot", {{"name", "Dot"}});  // in no points index
        EXPECT_EQ(range(server, before, "ByPoints"),
                  (std::vector<std::string>{"ann", "cid", "ben"}));
    }
    // Same name and same properties, only the direction flipped: the index must be recognised as
    // changed by its definition, not by its name.
    IndexConfig lowestFirst = kByPoints;
    lowestFirst.properties[0].descending = false;
    // ByLength is new and ByName is left out, so one start covers a changed, a new and a dropped
    // index.
    const BigDBConfig after =
        withScores({lowestFirst, IndexConfig{"ByLength", {{"length", IndexValueType::Number}}}});
    {
        // Has to exist before agree is called, since the rebuilding is logged there.
        platform::runtime::LogCapture log;
        Server server(shared.location());
        const auto lease = server.agree(shared.location(), after);
        EXPECT_TRUE(log.contains("rebuilding the index Scores.ByPoints")) << "changed";
        EXPECT_TRUE(log.contains("rebuilding the index Scores.ByLength")) << "new";
        EXPECT_TRUE(log.contains("dropping the entries of the index Scores.ByName"));
        EXPECT_FALSE(log.contains("PlayerObjects.")) << "the player table did not change";
        // Nothing was created in this block, so the order 10, 20, 30 can only come from objects
        // stored by the first run.
        EXPECT_EQ(range(server, after, "ByPoints"),
                  (std::vector<std::string>{"ben", "cid", "ann"}));
        // No object has a length, so the new index is built but stays empty.
        EXPECT_EQ(range(server, after, "ByLength"), std::vector<std::string>{});
        // Asks the entries table directly, because the new settings no longer name ByName.
        auto left = server.db.prepare(
            "SELECT COUNT(*) FROM bigdb_index_entries WHERE index_name = 'ByName'");
        ASSERT_TRUE(left.step());
        EXPECT_EQ(left.int64(0), 0);
        // Counts dot too, which has no points and so would not be missed in the ByPoints range.
        EXPECT_EQ(devserver::testing::rowsOf(server.db, "bigdb_objects"), 4u);
    }
    {
        platform::runtime::LogCapture log;
        Server server(shared.location());
        const auto lease = server.agree(shared.location(), after);
        EXPECT_FALSE(log.contains("rebuilding")) << "the rebuild was recorded";
        EXPECT_EQ(range(server, after, "ByPoints"),
                  (std::vector<std::string>{"ben", "cid", "ann"}));
    }
}

// While a server runs, another with other tables does not start, and says what differs; one
// with the same tables starts beside it; once the first has stopped, the other tables may come.
TEST_F(BigDBTablesTest, ASecondServerWithOtherTablesIsRefusedAndNamesTheDifference) {
    const BigDBConfig running = withScores({kByPoints});
    IndexConfig otherOrder = kByPoints;
    otherOrder.properties[1].descending = true;
    // Each case differs from the running tables in one way. The expected text is a part of the
    // refusal, where "its" speaks of the running server and "here" of the one being refused.
    const struct {
        const char* what;
        BigDBConfig config;
        std::string named;
    } others[] = {
        {"another order", withScores({otherOrder}),
         "its index Scores.ByPoints is (points number descending, name string ascending), here "
         "(points number descending, name string descending)"},
        {"an index fewer", withScores({}), "it has the index Scores.ByPoints"},
        {"other rights", withScores({kByPoints}, PlayerRights{true, false, false, false}),
         "in Scores its players may load, create, save, delete, here load"},
        {"no second table", BigDBConfig{}, "it serves the table Scores"},
    };
    // Stays up through the whole loop; without its lease the other settings would have nothing to
    // differ from.
    Server first(shared.location());
    auto firstLease = first.agree(shared.location(), running);
    for (const auto& other : others) {
        Server second(shared.location());
        try {
            second.agree(shared.location(), other.config);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << other.what << ": started beside the first";
        } catch (const TablesDiffer& refused) {
            EXPECT_NE(std::string(refused.what()).find(other.named), std::string::npos)
                << other.what << ": " << refused.what();
        }
    }
    {
        Server same(shared.location());
        EXPECT_NO_THROW(same.agree(shared.location(), running));
    }
    // Only the lease is given up, while first and its connections live on: the lease decides, not
    // an open connection.
    firstLease.reset();
    Server later(shared.location());
    // The very settings refused in the first case are now accepted.
    EXPECT_NO_THROW(later.agree(shared.location(), others[0].config));
}

// A table lets players do what its rights say, and refuses the rest with AccessDenied.
TEST_F(BigDBTablesTest, ATableLetsPlayersDoOnlyWhatItsRightsSay) {
    // No tables are agreed here: the rights are read from the settings in each BigDBCaller, so one
    // server can be called with open and closed tables in turn.
    Server server(shared.location());
    const BigDBConfig open = withScores({kByPoints});
    create(server, open, "ann", {{"points", 30}, {"name", "Ann"}});
    const auto ids = [] {
        BigDBStore::Repeated<messages::BigDBObjectId> ids;
        ids.Add()->set_table("Scores");
        ids.Mutable(0)->add_keys("ann");
        return ids;
    }();
    const auto changes = [](const std::string& key) {
        BigDBStore::Repeated<messages::BigDBChangeset> changesets;
        auto* changeset = changesets.Add();
        changeset->set_table("Scores");
        changeset->set_key(key);
        *changeset->mutable_changes() =
            Converter::toNewBigDBObject("Scores", key, ValueMap{{"points", 40}}).properties();
        return changesets;
    };
    using Call = std::function<void(const BigDBCaller&)>;
    // The rights stand in the order load, create, save, delete, and each case takes away just the
    // one its call needs. Delete comes last because the loads and the save use ann.
    const struct {
        const char* what;
        PlayerRights without;
        Call call;
    } uses[] = {
        {"load",
         {false, true, true, true},
         [&](const BigDBCaller& c) { server.store.loadObjects(c, ids); }},
        {"load a range",
         {false, true, true, true},
         [&](const BigDBCaller& c) { server.store.loadRange(c, "Scores", "ByPoints", {}, {}, 9); }},
        {"create",
         {true, false, true, true},
         [&](const BigDBCaller& c) { server.store.saveChanges(c, changes("new"), true); }},
        {"save",
         {true, true, false, true},
         [&](const BigDBCaller& c) { server.store.saveChanges(c, changes("ann"), false); }},
        {"delete",
         {true, true, true, false},
         [&](const BigDBCaller& c) { server.store.deleteObjects(c, ids); }},
    };
    for (const auto& use : uses) {
        const BigDBConfig closed = withScores({kByPoints}, use.without);
        try {
            use.call(BigDBCaller{closed, "g", "alice"});
            ADD_FAILURE() << use.what << " was let through";
        } catch (const BigDBRefusal& refused) {
            EXPECT_EQ(refused.code(), ErrorCode::AccessDenied) << use.what;
        }
        // The same call with full rights must pass, which shows that the missing right caused the
        // refusal and not a malformed call.
        EXPECT_NO_THROW(use.call(BigDBCaller{open, "g", "alice"})) << use.what;
    }
}

}  // namespace
