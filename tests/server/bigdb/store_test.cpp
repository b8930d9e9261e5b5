/*
 * Runs BigDBStore against a real test database and checks what its creates, saves, loads, range
 * queries and deletes return, store and refuse. The fixture's helpers turn plain value maps into
 * API messages and back, so a test states objects before and after a call instead of protobuf.
 * Refused calls are run through a helper that gives back the error code, and a load usually
 * follows to show what the call left stored. The last test stands outside the fixture, because it
 * must stop the schema halfway, write rows by hand and then finish the migration.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/Value.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/helpers/ChangeSet.h"
#include "bridge/utils/Converter.h"
#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/BigDBStore.h"
#include "server/bigdb/IndexKey.h"
#include "server/storage/Schema.h"
#include "tests/server/TestDatabase.h"

namespace {

namespace messages = velloro::messages;
using devserver::BigDBCaller;
using devserver::BigDBConfig;
using devserver::BigDBRefusal;
using devserver::BigDBStore;
using devserver::ErrorCode;
using devserver::IndexValueType;
using velloro::Converter;
using velloro::Value;
using velloro::ValueArray;
using velloro::ValueMap;

// Adds one table to those a default BigDBConfig brings, so tests use both Scores and
// PlayerObjects. The flag after a column's type reverses its order: in ByGroupAndPoints groups
// rise while points fall, so ("a", 30) comes before ("a", 20), and both come before ("b", 5).
BigDBConfig testConfig() {
    BigDBConfig config;
    config.tables.push_back(
        {"Scores",
         {{"ByGroupAndPoints",
           {{"group", IndexValueType::Text, false}, {"points", IndexValueType::Number, true}}},
          {"ByWhen", {{"when", IndexValueType::Date, false}}}}});
    // Small enough that a few thousand characters cross it, yet large enough for the
    // 3000-character values other tests store. Lowering it below that breaks those tests.
    config.maxObjectBytes = 4000;
    return config;
}

// Members are built in the order they are declared: the store needs the open database, and both
// callers are made from config. alice and bob share the game "g", so they see the same objects and
// differ in ownership only.
class BigDBStoreTest : public ::testing::Test {
  protected:
    // The body runs after the members are built, so db is already open here. The tables must exist
    // before a test makes its first call on the store.
    BigDBStoreTest() { devserver::migrateSchema(db); }
    void SetUp() override { SKIP_WITHOUT_TEST_DATABASE(); }

    // Runs a call that is expected to fail and returns the code it was refused with, for the test
    // to compare. Other exceptions pass through and fail the test on their own.
    ErrorCode refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const BigDBRefusal& refused) {
            return refused.code();
        }
        // ADD_FAILURE does not leave the function, so a code still has to be returned. The failure
        // is recorded even if a test were to expect GeneralError.
        ADD_FAILURE() << "the call was not refused";
        return ErrorCode::GeneralError;
    }

    // Creates one object and returns its version. The false passed to createObjects makes a key in
    // use a refusal; with true the stored object would be returned instead. A refusal leaves as an
    // exception, which is why tests wrap this call in refusal().
    std::string create(const BigDBCaller& caller, const std::string& table, const std::string& key,
                       const ValueMap& data) {
        BigDBStore::Repeated<messages::NewBigDBObject> objects;
        *objects.Add() = Converter::toNewBigDBObject(table, key, data);
        return store.createObjects(caller, objects, false).at(0).version();
    }

    // Saves the change set that a database object makes from `before` to `after`.
    std::vector<std::string> save(const BigDBCaller& caller, const std::string& table,
                                  const std::string& key, const ValueMap& before,
                                  const ValueMap& after, bool createIfMissing = false,
                                  const std::string* onlyIfVersion = nullptr) {
        // The difference is computed from the caller's `before`, not from what is stored. Tests
        // use this: an empty `before` gives a change set that only adds or sets properties,
        // whatever the object already holds.
        const ValueMap changes =
            velloro::changeSet(velloro::snapshotOf(before), velloro::snapshotOf(after));
        BigDBStore::Repeated<messages::BigDBChangeset> changesets;
        auto* changeset = changesets.Add();
        changeset->set_table(table);
        changeset->set_key(key);
        // Without a version the field stays unset and the save is unconditional. With one, the
        // save goes through only if the stored object still has that version.
        if (onlyIfVersion) {
            changeset->set_only_if_version(*onlyIfVersion);
        }
        *changeset->mutable_changes() =
            Converter::toNewBigDBObject(table, key, changes).properties();
        // Gives one version for the saved change set, or an empty list when the version did not
        // match. A stale version is therefore a normal result, while missing objects and wrong
        // owners are refusals.
        return store.saveChanges(caller, changesets, createIfMissing);
    }

    // Loads as alice, whoever owns the objects. Missing keys are left out of the result, so
    // positions in it match the request only when the keys exist.
    std::vector<messages::BigDBObject> load(const std::string& table,
                                            const std::vector<std::string>& keys) {
        BigDBStore::Repeated<messages::BigDBObjectId> ids;
        auto* id = ids.Add();
        id->set_table(table);
        for (const auto& key : keys) {
            id->add_keys(key);
        }
        return store.loadObjects(alice, ids);
    }

    // Turns the wire properties back into a ValueMap, so that tests compare whole objects by
    // value, without regard to how they were encoded.
    static ValueMap propertiesOf(const messages::BigDBObject& object) {
        ValueMap properties;
        for (const auto& property : object.properties()) {
            properties.set(property.name(), Converter::deserializeValueObject(property.value()));
        }
        return properties;
    }

    static BigDBStore::IndexValues values(const std::vector<Value>& list) {
        return Converter::toValueObjectArray(list);
    }

    // Reduces a range to its keys, in the order the store gave them, which is what the tests
    // check. An empty bound leaves that end open, and a bound with fewer values than the index has
    // columns covers the whole group it names.
    std::vector<std::string> rangeKeys(const std::string& table, const std::string& index,
                                       const std::vector<Value>& start,
                                       const std::vector<Value>& stop, int limit = 100) {
        std::vector<std::string> keys;
        for (const auto& object :
             store.loadRange(alice, table, index, values(start), values(stop), limit)) {
            keys.push_back(object.key());
        }
        return keys;
    }

    devserver::Database db{devserver::testing::testDatabase()};
    BigDBStore store{db};
    BigDBConfig config = testConfig();
    BigDBCaller alice{config, "g", "alice"};
    BigDBCaller bob{config, "g", "bob"};
};

// For each case, stores `before`, saves the difference a client would send and expects the stored
// object to equal `after`. The cases cover what a difference can get wrong: removed members, holes
// and cut tails in arrays, and a property that changes from one kind of value to another.
TEST_F(BigDBStoreTest, ChangeSetsOfTheClientReproduceItsState) {
    const Value date = Value::date(1700000000123);
    struct Case {
        const char* name;
        ValueMap before;
        ValueMap after;
    };
    const Case cases[] = {
        {"scalars of every kind",
         {{"a", 1}},
         {{"a", 2.5},
          {"t", "text"},
          {"b", false},
          {"n", Value::null()},
          {"d", date},
          {"big", 4294967296.0},
          {"bytes", Value::bytes({0, 1, 255})}}},
        {"removed and added", {{"a", 1}, {"b", 2}}, {{"b", 2}, {"c", 3}}},
        {"nested object members",
         {{"o", ValueMap{{"x", 1}, {"y", ValueMap{{"z", 1}}}}}},
         {{"o", ValueMap{{"y", ValueMap{{"z", 2}, {"w", "new"}}}}}}},
        {"array with holes",
         {{"arr", ValueArray{1, 2, 3, 4}}},
         {{"arr", ValueArray{1, Value(), 3, Value(), 5}}}},
        {"shortened array", {{"arr", ValueArray{1, 2, 3}}}, {{"arr", ValueArray{1}}}},
        {"objects inside arrays",
         {{"arr", ValueArray{ValueMap{{"p", 1}, {"q", 2}}}}},
         {{"arr", ValueArray{ValueMap{{"p", 3}}, ValueMap{{"r", ValueArray{Value(), 1}}}}}}},
        {"kinds swapped",
         {{"a", "text"}, {"b", ValueMap{{"x", 1}}}, {"c", ValueArray{1}}},
         {{"a", ValueMap{{"x", 1}}}, {"b", ValueArray{1}}, {"c", "text"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's position in the array makes its key, k0 to k6. The objects stay in the same
        // database throughout the test, so a repeated key would be refused by create.
        const std::string key = "k" + std::to_string(&c - cases);
        create(alice, "Scores", key, c.before);
        ASSERT_EQ(save(alice, "Scores", key, c.before, c.after).size(), 1u);
        // Compared with the snapshot of `after`, the same form the change set was computed from,
        // rather than with the raw map.
        EXPECT_EQ(propertiesOf(load("Scores", {key}).at(0)), velloro::snapshotOf(c.after));
    }
}

TEST_F(BigDBStoreTest, CreateLoadAndKeys) {
    const std::string version = create(alice, "Scores", "k1", {{"a", 1}});
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(refusal([&] { create(bob, "Scores", "k1", {}); }), ErrorCode::KeyAlreadyUsed);

    // Bob names alice's k1 and a new k2 in one call that loads what exists. k1 must come back as
    // alice stored it, with its version and a = 1, although bob sent no properties; k2 is created
    // as his own, hence the different creators.
    BigDBStore::Repeated<messages::NewBigDBObject> again;
    *again.Add() = Converter::toNewBigDBObject("Scores", "k1", {});
    *again.Add() = Converter::toNewBigDBObject("Scores", "k2", {});
    const auto loaded = store.createObjects(bob, again, true);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].version(), version);
    EXPECT_EQ(propertiesOf(loaded[0]), (ValueMap{{"a", 1}}));
    EXPECT_NE(loaded[0].creator(), loaded[1].creator());

    // Results follow the order of the request, not of creation: k2 is asked for before k1, and the
    // missing key is skipped without an error.
    const auto found = load("Scores", {"missing", "k2", "k1"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key(), "k2");
    EXPECT_EQ(found[1].key(), "k1");

    // One example for each way a key is refused: empty, one character over the limit of 50, a
    // space, a dash and a letter outside ASCII. The key of exactly 50 characters below shows that
    // the limit itself is allowed.
    for (const std::string& bad :
         std::vector<std::string>{"", std::string(51, 'a'), "with space", "dash-key", "ü"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(refusal([&] { create(alice, "Scores", bad, {}); }), ErrorCode::InvalidBigDBKey);
    }
    create(alice, "Scores", std::string(50, 'Z'), {});
    // A user id may hold characters that "dash-key" was just refused for. In the player table it
    // still works as the key of that user's own object, or such users could store nothing there.
    const BigDBCaller dashed{config, "g", "simpleann-e.x"};
    EXPECT_EQ(save(dashed, "PlayerObjects", "simpleann-e.x", {}, {{"score", 1}}, true).size(), 1u);
    EXPECT_EQ(refusal([&] { create(alice, "NoSuchTable", "k", {}); }), ErrorCode::UnknownTable);
}

TEST_F(BigDBStoreTest, OptimisticSavesNeedTheStoredVersion) {
    const std::string v1 = create(alice, "Scores", "k", {{"a", 1}});
    const std::string stale = "not-the-version";
    EXPECT_TRUE(save(alice, "Scores", "k", {{"a", 1}}, {{"a", 2}}, false, &stale).empty());
    EXPECT_EQ(load("Scores", {"k"}).at(0).version(), v1);
    // The stored version is accepted once and replaced by a new one. The second save with v1 below
    // therefore returns nothing and the object stays at a = 2, not 3.
    const auto v2 = save(alice, "Scores", "k", {{"a", 1}}, {{"a", 2}}, false, &v1);
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_NE(v2[0], v1);
    EXPECT_TRUE(save(alice, "Scores", "k", {{"a", 2}}, {{"a", 3}}, false, &v1).empty());
    EXPECT_EQ(propertiesOf(load("Scores", {"k"}).at(0)), (ValueMap{{"a", 2}}));

    // One stale change set keeps the others of the call from being applied.
    create(alice, "Scores", "other", {{"a", 1}});
    BigDBStore::Repeated<messages::BigDBChangeset> both;
    auto* first = both.Add();
    first->set_table("Scores");
    first->set_key("other");
    *first->mutable_changes() = Converter::toNewBigDBObject("", "", {{"a", 9}}).properties();
    auto* second = both.Add();
    second->set_table("Scores");
    second->set_key("k");
    // This change set changes nothing and only carries a version that is out of date, as k has
    // moved on from v1. It still stops the first one, which has no version condition of its own,
    // so "other" keeps a = 1 instead of 9.
    second->set_only_if_version(v1);
    EXPECT_TRUE(store.saveChanges(alice, both, false).empty());
    EXPECT_EQ(propertiesOf(load("Scores", {"other"}).at(0)), (ValueMap{{"a", 1}}));
}

// Without the flag, a save to a missing key is a refusal and not an empty result, so a caller can
// tell a missing object from a version conflict.
TEST_F(BigDBStoreTest, MissingObjectsAreCreatedOnlyWhenAsked) {
    EXPECT_EQ(refusal([&] {
                  save(alice, "Scores", "new", {}, {{"a", 1}});
              }),
              ErrorCode::BigDBObjectDoesNotExist);
    EXPECT_EQ(save(alice, "Scores", "new", {}, {{"a", 1}}, true).size(), 1u);
    EXPECT_EQ(propertiesOf(load("Scores", {"new"}).at(0)), (ValueMap{{"a", 1}}));
}

// Tries the three ways an object can come into being: create, a save that creates if missing, and
// load-or-create. A check left out of just one of them would let a player occupy another's id,
// even that of a user yet to come.
TEST_F(BigDBStoreTest, PlayersCreateOnlyTheirOwnPlayerObject) {
    // Another player's id, and one that nobody has been given yet.
    for (const std::string key : {"bob", "carol"}) {
        EXPECT_EQ(refusal([&] {
                      create(alice, "PlayerObjects", key, {{"score", 1}});
                  }),
                  ErrorCode::AccessDenied)
            << key;
        EXPECT_EQ(refusal([&] {
                      save(alice, "PlayerObjects", key, {}, {{"score", 1}}, true);
                  }),
                  ErrorCode::AccessDenied)
            << key;
        BigDBStore::Repeated<messages::NewBigDBObject> loadOrCreate;
        *loadOrCreate.Add() = Converter::toNewBigDBObject("PlayerObjects", key, {});
        EXPECT_EQ(refusal([&] { store.createObjects(alice, loadOrCreate, true); }),
                  ErrorCode::AccessDenied)
            << key;
    }
    // Shows that the refused calls above also stored nothing, before alice and bob each make their
    // own object.
    EXPECT_TRUE(load("PlayerObjects", {"bob", "carol"}).empty());
    EXPECT_EQ(save(alice, "PlayerObjects", "alice", {}, {{"score", 1}}, true).size(), 1u);
    create(bob, "PlayerObjects", "bob", {{"score", 2}});

    // An object that someone else put under a player's id before the rule held is the
    // player's to save.
    BigDBConfig older = config;
    // With another name for the player table, PlayerObjects is an ordinary table to mallory, so
    // the rule does not apply and the object under dave's id can be created.
    older.playerTable = "NoPlayerTable";
    const BigDBCaller mallory{older, "g", "mallory"};
    create(mallory, "PlayerObjects", "dave", {{"score", 99}});
    const BigDBCaller dave{config, "g", "dave"};
    EXPECT_EQ(save(dave, "PlayerObjects", "dave", {{"score", 99}}, {{"score", 3}}).size(), 1u);
    // The roles are now turned round: mallory made the object, but once dave has saved it mallory
    // counts as someone other than its creator, even under the older config.
    EXPECT_EQ(refusal([&] {
                  save(mallory, "PlayerObjects", "dave", {}, {{"score", 1}});
              }),
              ErrorCode::NotObjectCreator);
}

// The same object can be named repeatedly, so a short request could ask for a very long answer.
// Both the number of keys and the size of the answer are limited, and the cases are chosen so that
// one limit at a time is crossed.
TEST_F(BigDBStoreTest, ASmallCallCannotAskForAHugeAnswer) {
    config.maxKeysPerCall = 50;
    // Each object below holds a little over 3000 bytes, so three fit into 10000 and four do not.
    // The 4000 bytes allowed per object let them be stored in the first place.
    config.maxAnswerBytes = 10000;
    const std::string big(3000, 'x');
    for (const std::string key : {"b1", "b2", "b3", "b4", "b5"}) {
        create(alice, "Scores", key, {{"group", "g"}, {"points", 1}, {"blob", big}});
    }
    const auto same = [](const std::string& key, int times) {
        return std::vector<std::string>(static_cast<std::size_t>(times), key);
    };
    BigDBStore::Repeated<messages::NewBigDBObject> existing;
    // 40 is below the 50 keys allowed, so only the size of the answer, some 120000 bytes, can
    // cause the refusal. The same holds for the load of b1 named 40 times.
    for (int i = 0; i < 40; ++i) {
        *existing.Add() = Converter::toNewBigDBObject("Scores", "b1", {});
    }
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // "nothing" is not stored, so 51 times that key adds no bytes and tests the key limit alone.
    // The ranges find just five objects despite the limit of 100, but five of 3000 bytes already
    // exceed 10000.
    const std::vector<Case> refused = {
        {"one object named many times", [&] { load("Scores", same("b1", 40)); }},
        {"more keys than a call may name", [&] { load("Scores", same("nothing", 51)); }},
        {"a range of large objects",
         [&] { rangeKeys("Scores", "ByGroupAndPoints", {"g"}, {"g"}, 100); }},
        {"a range of large objects, answered from the stored encoding",
         [&] {
             store.loadRangeEncoded(alice, "Scores", "ByGroupAndPoints", values({"g"}),
                                    values({"g"}), 100);
         }},
        {"loading existing objects through create",
         [&] { store.createObjects(alice, existing, true); }},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(refusal(c.call), ErrorCode::ArgumentOutOfRange) << c.what;
    }
    // Answers within the limits are served as before.
    EXPECT_EQ(load("Scores", same("b1", 3)).size(), 3u);
    // Exactly 50 keys are still allowed, and keys without an object yield an empty answer rather
    // than an error.
    EXPECT_TRUE(load("Scores", same("nothing", 50)).empty());
    EXPECT_EQ(rangeKeys("Scores", "ByGroupAndPoints", {"g"}, {"g"}, 3).size(), 3u);
}

// The leaderboard's answer is copied from the stored bytes; it must be, byte for byte, what
// encoding the loaded objects gives, for objects stored now and for those stored before objects
// kept their API encoding.
TEST_F(BigDBStoreTest, RangeAnswersFromStoredBytesMatchTheEncodedObjects) {
    const ValueMap kinds{{"group", "g"},
                         {"points", 7},
                         {"t", "tëxt"},
                         {"zero", 0},
                         {"empty", ""},
                         {"b", false},
                         {"n", Value::null()},
                         {"d", Value::date(1700000000123)},
                         {"big", 4294967296.0},
                         {"half", -0.5},
                         {"bytes", Value::bytes({0, 1, 255})},
                         {"arr", ValueArray{1, Value(), "x", ValueArray{2}}},
                         {"obj", ValueMap{{"inner", ValueMap{{"deep", true}}}, {"e", ValueMap{}}}}};
    create(alice, "Scores", "k1", kinds);
    create(bob, "Scores", "k2", {{"group", "g"}, {"points", 3}});
    create(alice, "Scores", "k3", {{"group", "g"}, {"points", 5}, {"only", "this"}});
    // k3 as an earlier server stored it: plain protobuf, its defaults left out.
    messages::ValueObject plain;
    plain.set_value_type(messages::OBJ);
    *plain.mutable_object_properties() =
        Converter::toNewBigDBObject("Scores", "k3",
                                    {{"group", "g"}, {"points", 5}, {"only", "this"}})
            .properties();
    // Rewrites only the stored bytes and the flag that says they are complete. Nothing else in the
    // row changes, so the range still finds k3, and the store must encode it anew instead of
    // copying its bytes.
    db.prepare(
          "UPDATE bigdb_objects SET properties = ?1, complete_encoding = 0 WHERE object_key = 'k3'")
        .bindBlob(1, plain.SerializeAsString())
        .run();

    struct Case {
        std::vector<Value> start;
        std::vector<Value> stop;
        int limit;
    };
    // In index order the objects are k1 (7), k3 (5) and k2 (3). The first range returns them all,
    // the second stops after k1 and k3 and so mixes both stored forms, and the third finds
    // nothing, as an empty answer must match too.
    const Case cases[] = {{{"g"}, {"g"}, 10}, {{}, {}, 2}, {{"h"}, {}, 10}};
    for (const Case& c : cases) {
        messages::LoadIndexRangeOutput expected;
        for (auto& object : store.loadRange(alice, "Scores", "ByGroupAndPoints", values(c.start),
                                            values(c.stop), c.limit)) {
            *expected.add_objects() = std::move(object);
        }
        EXPECT_EQ(store.loadRangeEncoded(alice, "Scores", "ByGroupAndPoints", values(c.start),
                                         values(c.stop), c.limit),
                  velloro::encodeApiMessage(expected))
            << expected.objects_size() << " objects";
    }
}

// Bob is refused each way of changing alice's object, by key and through an index range. Being
// allowed to create missing objects does not help him, because the object exists.
TEST_F(BigDBStoreTest, OnlyTheCreatorChangesOrDeletes) {
    create(alice, "Scores", "mine", {{"group", "g"}, {"points", 5}});
    EXPECT_EQ(refusal([&] {
                  save(bob, "Scores", "mine", {}, {{"x", 1}});
              }),
              ErrorCode::NotObjectCreator);
    EXPECT_EQ(refusal([&] {
                  save(bob, "Scores", "mine", {}, {{"x", 1}}, true);
              }),
              ErrorCode::NotObjectCreator);
    BigDBStore::Repeated<messages::BigDBObjectId> ids;
    ids.Add()->set_table("Scores");
    ids[0].add_keys("mine");
    EXPECT_EQ(refusal([&] { store.deleteObjects(bob, ids); }), ErrorCode::NotObjectCreator);
    EXPECT_EQ(refusal([&] {
                  store.deleteRange(bob, "Scores", "ByGroupAndPoints", values({"g"}),
                                    values({"g"}));
              }),
              ErrorCode::NotObjectCreator);
    EXPECT_EQ(store.loadObjects(bob, ids).size(), 1u) << "reading is open to everyone";
    store.deleteObjects(alice, ids);
    EXPECT_TRUE(store.loadObjects(bob, ids).empty());
    // Deleting the object must also take it out of the index; the open range would otherwise still
    // find it.
    EXPECT_TRUE(rangeKeys("Scores", "ByGroupAndPoints", {}, {}).empty());
}

// Uses one set of rows to check order, limits and bounds. Both bounds are inclusive and follow the
// index order, so with falling points a start of 20 means 20 and lower.
TEST_F(BigDBStoreTest, RangesFollowTheIndexOrderAndBounds) {
    const std::vector<std::tuple<std::string, std::string, double>> rows = {
        {"a1", "a", 10}, {"a2", "a", 30}, {"a3", "a", 20}, {"b1", "b", 5},
        {"b2", "b", -1}, {"c1", "c", 7},  {"a4", "a", 20},
    };
    for (const auto& [key, group, points] : rows) {
        create(alice, "Scores", key, {{"group", group}, {"points", points}});
    }
    // Neither of these two objects may appear in the ranges below: one lacks an indexed property,
    // the other has text where the index wants a number. Creating them is not an error; they are
    // just not indexed.
    create(alice, "Scores", "nogroup", {{"points", 100}});
    create(alice, "Scores", "textpoints", {{"group", "a"}, {"points", "many"}});

    using Keys = std::vector<std::string>;
    const std::string index = "ByGroupAndPoints";
    EXPECT_EQ(rangeKeys("Scores", index, {}, {}), (Keys{"a2", "a3", "a4", "a1", "b1", "b2", "c1"}));
    EXPECT_EQ(rangeKeys("Scores", index, {}, {}, 3), (Keys{"a2", "a3", "a4"}));
    EXPECT_EQ(rangeKeys("Scores", index, {"b"}, {"b"}), (Keys{"b1", "b2"}));
    EXPECT_EQ(rangeKeys("Scores", index, {"a", 20}, {"a"}), (Keys{"a3", "a4", "a1"}));
    EXPECT_EQ(rangeKeys("Scores", index, {"a", 20}, {"a", 20}), (Keys{"a3", "a4"}));
    // No row has 25 points, so the range starts at the next one in falling order, a3 with 20. It
    // runs past the end of group a and includes b1, which equals the stop bound.
    EXPECT_EQ(rangeKeys("Scores", index, {"a", 25}, {"b", 5}), (Keys{"a3", "a4", "a1", "b1"}));
    EXPECT_EQ(rangeKeys("Scores", index, {"b"}, {}), (Keys{"b1", "b2", "c1"}));
    EXPECT_TRUE(rangeKeys("Scores", index, {"zzz"}, {}).empty());

    // A save that changes indexed properties has to move the object in the index: b2 goes from
    // near the end of group b to the head of group a, with 99 ahead of a2's 30.
    save(alice, "Scores", "b2", {{"group", "b"}, {"points", -1}}, {{"group", "a"}, {"points", 99}});
    EXPECT_EQ(rangeKeys("Scores", index, {"a"}, {"a"}, 2), (Keys{"b2", "a2"}));
}

// testConfig defines no indexes for PlayerObjects, so these come with the default config. Each
// player saves under their own id, as the player table demands, with scores from 0 to 40.
TEST_F(BigDBStoreTest, TheDefaultIndexesServeTheLeaderboards) {
    for (int i = 0; i < 5; ++i) {
        const std::string user = "u" + std::to_string(i);
        const BigDBCaller player{config, "g", user};
        save(player, "PlayerObjects", user, {},
             {{"username", "name" + std::to_string(i)}, {"score", i * 10}}, true);
    }
    using Keys = std::vector<std::string>;
    EXPECT_EQ(rangeKeys("PlayerObjects", "ByScore", {}, {}, 3), (Keys{"u4", "u3", "u2"}));
    EXPECT_EQ(rangeKeys("PlayerObjects", "ByUsername", {"name2"}, {"name2"}, 1), (Keys{"u2"}));
    // Scores fall along this index, so starting at 25 skips 40 and 30 and goes on with 20, 10 and
    // 0.
    EXPECT_EQ(rangeKeys("PlayerObjects", "ByScore", {25}, {}, 10), (Keys{"u2", "u1", "u0"}));
}

TEST_F(BigDBStoreTest, QueriesAreChecked) {
    // Builds the query without running it, so that refusal() can. The closure copies its
    // arguments, since the parameters refer to temporaries that do not outlive the calling
    // statement.
    const auto range = [&](const std::string& table, const std::string& index,
                           const std::vector<Value>& start, int limit = 10) {
        return
            [=, this] { store.loadRange(alice, table, index, values(start), values({}), limit); };
    };
    EXPECT_EQ(refusal(range("Nope", "ByScore", {})), ErrorCode::UnknownTable);
    EXPECT_EQ(refusal(range("PlayerObjects", "Nope", {})), ErrorCode::UnknownIndex);
    EXPECT_EQ(refusal(range("PlayerObjects", "ByScore", {"text"})), ErrorCode::InvalidIndexValue);
    EXPECT_EQ(refusal(range("PlayerObjects", "ByUsername", {5})), ErrorCode::InvalidIndexValue);
    EXPECT_EQ(refusal(range("PlayerObjects", "ByUsername", {Value::null()})),
              ErrorCode::InvalidIndexValue);
    // ByScore has a single column, so a second bound value has nothing to be compared with and is
    // refused rather than ignored.
    EXPECT_EQ(refusal(range("PlayerObjects", "ByScore", {1, 2})), ErrorCode::InvalidIndexValue);
    EXPECT_EQ(refusal(range("Scores", "ByWhen", {5})), ErrorCode::InvalidIndexValue);
    EXPECT_EQ(refusal(range("PlayerObjects", "ByScore", {}, 0)), ErrorCode::ArgumentOutOfRange);
    // Run directly, not through refusal(): a date is valid for a date column, and an exception
    // here would fail the test.
    range("Scores", "ByWhen", {Value::date(5)})();
}

TEST_F(BigDBStoreTest, ObjectsHaveABoundedSize) {
    const std::string large(5000, 'x');
    EXPECT_EQ(refusal([&] {
                  create(alice, "Scores", "big", {{"t", large}});
              }),
              ErrorCode::BigDBObjectTooLarge);
    // 3000 characters fit under the limit of 4000, and so does the change set that follows.
    // Together they make about 6000, so the size has to be measured on the merged object. The one
    // property left afterwards shows that the refused save changed nothing.
    create(alice, "Scores", "grows", {{"t", std::string(3000, 'x')}});
    EXPECT_EQ(refusal([&] {
                  save(alice, "Scores", "grows", {}, {{"u", std::string(3000, 'y')}});
              }),
              ErrorCode::BigDBObjectTooLarge);
    EXPECT_EQ(load("Scores", {"grows"}).at(0).properties_size(), 1);
}

// A user without a stored object gets an empty one with an empty version, which is how it can be
// told from a saved one. The creator is already the one that the first save will store.
TEST_F(BigDBStoreTest, ThePlayerObjectExistsForEverySignedInUser) {
    const auto fresh = store.loadPlayerObject(alice);
    EXPECT_EQ(fresh.key(), "alice");
    EXPECT_EQ(fresh.version(), "");
    EXPECT_EQ(fresh.properties_size(), 0);
    EXPECT_TRUE(load("PlayerObjects", {"alice"}).empty()) << "loading it stores nothing";
    const auto versions = save(alice, "PlayerObjects", "alice", {}, {{"name", "Alice"}}, true);
    const auto saved = store.loadPlayerObject(alice);
    EXPECT_EQ(saved.version(), versions.at(0));
    EXPECT_EQ(saved.creator(), fresh.creator());
    EXPECT_EQ(propertiesOf(saved), (ValueMap{{"name", "Alice"}}));
    EXPECT_EQ(store.loadPlayerObject(bob).properties_size(), 0);
}

}  // namespace

// A database of a server from before objects had numbers, its objects and index entries written
// as that server wrote them, is upgraded in place: ranges find the objects there were, in order,
// and saves and new objects go on from there.
TEST(BigDBStoreUpgrade, ObjectsOfAnEarlierServerGetNumbersInPlace) {
    // The skip comes first here, since this test has no fixture and opens the database itself on
    // the next line.
    SKIP_WITHOUT_TEST_DATABASE();
    devserver::Database db(devserver::testing::testDatabase());
    // Every step before the one that numbers the objects (later steps come after it).
    constexpr int kBeforeObjectNumbers = 8;
    // Stops the schema after this step, so the rows below are written to the tables as they were
    // before objects had numbers. The second migrateSchema call then runs the remaining steps over
    // existing data.
    devserver::migrateSchema(db, kBeforeObjectNumbers);
    const BigDBConfig config = testConfig();
    const auto& indexes = config.findTable("Scores")->indexes;
    const std::vector<std::pair<std::string, double>> earlier = {
        {"e1", 10}, {"e2", 30}, {"e3", 20}};
    for (const auto& [key, points] : earlier) {
        const auto properties = velloro::Converter::toNewBigDBObject(
                                    "Scores", key, {{"group", "a"}, {"points", points}})
                                    .properties();
        messages::ValueObject object;
        object.set_value_type(messages::OBJ);
        *object.mutable_object_properties() = properties;
        // alice is entered as the owner because she saves e1 after the upgrade; with another owner
        // that save would be refused.
        db.prepare(
              "INSERT INTO bigdb_objects (game_id, table_name, object_key, version, owner_user_id, "
              "creator, properties, complete_encoding) VALUES ('g', 'Scores', ?1, 'v', 'alice', 1, "
              "?2, 1)")
            .bind(1, key)
            .bindBlob(2, velloro::encodeApiMessage(object))
            .run();
        for (const auto& index : indexes) {
            // An object without the property an index needs gives no sort key and gets no entry.
            // These have no "when", so only ByGroupAndPoints receives rows.
            if (auto sortKey = devserver::IndexKey::ofObject(index, object)) {
                db.prepare(
                      "INSERT INTO bigdb_index_entries (game_id, table_name, index_name, "
                      "sort_key, object_key) VALUES ('g', 'Scores', ?1, ?2, ?3)")
                    .bind(1, index.name)
                    .bindBlob(2, *sortKey)
                    .bind(3, key)
                    .run();
            }
        }
    }
    devserver::migrateSchema(db);

    BigDBStore store(db);
    const BigDBCaller alice{config, "g", "alice"};
    const auto keysInRange = [&] {
        std::vector<std::string> keys;
        for (const auto& object :
             store.loadRange(alice, "Scores", "ByGroupAndPoints", {}, {}, 10)) {
            keys.push_back(object.key());
        }
        return keys;
    };
    using Keys = std::vector<std::string>;
    // Points fall from 30 to 20 to 10: the upgraded entries kept their order and still lead to
    // their objects.
    EXPECT_EQ(keysInRange(), (Keys{"e2", "e3", "e1"}));

    BigDBStore::Repeated<messages::NewBigDBObject> fresh;
    *fresh.Add() = Converter::toNewBigDBObject("Scores", "n1", {{"group", "a"}, {"points", 25}});
    store.createObjects(alice, fresh, false);
    BigDBStore::Repeated<messages::BigDBChangeset> changesets;
    auto* changeset = changesets.Add();
    changeset->set_table("Scores");
    // The change set holds points alone, so the group "a" stored before the upgrade has to survive
    // the merge for e1 to stay in the range.
    changeset->set_key("e1");
    *changeset->mutable_changes() =
        Converter::toNewBigDBObject("Scores", "e1", {{"points", 40}}).properties();
    ASSERT_EQ(store.saveChanges(alice, changesets, false).size(), 1U);
    // e1 leads with 40, and n1 with 25 falls between e2 (30) and e3 (20). That e1 appears once
    // shows that the save replaced the entry written before the upgrade instead of adding a
    // second.
    EXPECT_EQ(keysInRange(), (Keys{"e1", "e2", "n1", "e3"}));
}
