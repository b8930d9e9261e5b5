/*
 * Tests how a database object works out and sends its changes, with the service replaced by a
 * recorder. Saving compares the properties with a baseline, the state last known to be stored, and
 * hands the difference to a save function; the test then ends that request by calling its `done`
 * with a new version, `done` with no version for a stale one, or `failed`. Until then the object
 * counts as saving and later saves wait in a queue. The last tests cover the text form and the
 * conversion from a loaded message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/DatabaseObject.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/helpers/FieldToBeRemoved.h"

namespace {

using velloro::DatabaseObject;
using velloro::FieldToBeRemoved;
using velloro::Value;
using velloro::ValueArray;
using velloro::ValueMap;
using velloro::VelloroError;

// Stands in for the database service: records every save request and lets the test end it.
class FakeSaves {
  public:
    // One save as the object asked for it, with the two callbacks that can end it. The test
    // decides when, and whether, either of them is called.
    struct Request {
        std::string version;
        ValueMap changes;
        bool useOptimisticLock = false;
        bool createIfMissing = false;
        DatabaseObject::SaveDone done;
        DatabaseObject::SaveFailed failed;
    };

    // The function only records and returns, so a save stays in flight until the test ends it. It
    // captures `this`, so the recorder must still exist when the object saves. Table and key are
    // not recorded.
    DatabaseObject::SaveFunction function() {
        return [this](const std::string&, const std::string&, const std::string& version,
                      const ValueMap& changes, bool useOptimisticLock, bool createIfMissing,
                      DatabaseObject::SaveDone done, DatabaseObject::SaveFailed failed) {
            requests.push_back(Request{version, changes, useOptimisticLock, createIfMissing,
                                       std::move(done), std::move(failed)});
        };
    }

    // A loaded object whose baseline is `properties`.
    std::shared_ptr<DatabaseObject> load(const ValueMap& properties = {}) {
        auto object = DatabaseObject::create("PlayerObjects", "k1", "v1", 7, false, function());
        for (const auto& [name, value] : properties) {
            object->set(name, value);
        }
        // Turns the properties just set into the baseline. Without it the first save of a test
        // would send them all as changes.
        object->commit();
        return object;
    }

    Request& last() { return requests.back(); }

    std::vector<Request> requests;
};

// With nothing to send, the callback runs before save() returns, and the object never enters the
// saving state.
TEST(DatabaseObjectSave, UnchangedObjectCallsBackAtOnceWithoutARequest) {
    FakeSaves saves;
    auto object = saves.load({{"name", "Ann"}, {"tags", ValueArray{"a", "b"}}});
    bool called = false;
    object->save(false, false, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_TRUE(saves.requests.empty());
    EXPECT_FALSE(object->saveInProgress());
}

// Each case loads `before` as the baseline, applies `edit`, saves, and compares the one request's
// changes with `expected`.
TEST(DatabaseObjectSave, ChangeSetsHoldOnlyWhatChanged) {
    // Two cases use this array: one writes into it behind the object's back and expects no
    // request, the other sets a new array and expects that to be sent.
    const auto bytes = std::make_shared<velloro::ByteArray>(velloro::ByteArray{1, 2});
    struct Case {
        const char* name;
        ValueMap before;
        std::function<void(DatabaseObject&)> edit;
        ValueMap expected;
    };
    // In an array's change set the position is the index, an absent element means no change there,
    // and a marker means removal. Emptying index 2 of {1, 2, 3, 4} gives {absent, absent,
    // removed}, and the unchanged tail is left off. Shortening {1, 2, 3} to {1} gives {absent,
    // removed, removed}. NaN counts as 0: no change over a stored 0, a change to 0 over a 5.
    const Case cases[] = {
        {"removed property",
         {{"a", 1}, {"b", 2}},
         [](auto& o) { o.remove("a"); },
         {{"a", FieldToBeRemoved::value()}}},
        {"property set to absent",
         {{"a", 1}},
         [](auto& o) { o.set("a", Value()); },
         {{"a", FieldToBeRemoved::value()}}},
        {"one key of a nested object",
         {{"n", ValueMap{{"x", 1}, {"y", 2}}}},
         [](auto& o) { o.properties().find("n")->object()->set("y", 3); },
         {{"n", ValueMap{{"y", 3}}}}},
        {"text replaced by an object",
         {{"a", "t"}},
         [](auto& o) {
             // The old value was text, so there is nothing to compare key by key and the new
             // object goes whole.
             o.set("a", ValueMap{{"x", 1}, {"y", 2}});
         },
         {{"a", ValueMap{{"x", 1}, {"y", 2}}}}},
        {"emptied array index",
         {{"arr", ValueArray{1, 2, 3, 4}}},
         [](auto& o) { (*o.properties().find("arr")->array())[2] = Value(); },
         {{"arr", ValueArray{Value(), Value(), FieldToBeRemoved::value()}}}},
        {"shortened array",
         {{"arr", ValueArray{1, 2, 3}}},
         // Value(1), not a bare 1: inside a generic lambda clang reads ValueArray{1} as one
         // empty element.
         [](auto& o) { o.set("arr", ValueArray{Value(1)}); },
         {{"arr", ValueArray{Value(), FieldToBeRemoved::value(), FieldToBeRemoved::value()}}}},
        {"element of a nested array in an object",
         {{"n", ValueMap{{"list", ValueArray{ValueMap{{"p", 1}, {"q", 1}}}}}}},
         [](auto& o) {
             // The comparison goes down through the list into its element: p changed from 1 to 2,
             // and q is missing now, so it is marked for removal.
             o.set("n", ValueMap{{"list", ValueArray{ValueMap{{"p", 2}}}}});
         },
         {{"n",
           ValueMap{{"list", ValueArray{ValueMap{{"p", 2}, {"q", FieldToBeRemoved::value()}}}}}}}},
        {"NaN over a stored 0 is no change",
         {{"a", 0}},
         [](auto& o) { o.set("a", std::nan("")); },
         {}},
        {"NaN is saved as 0", {{"a", 5}}, [](auto& o) { o.set("a", std::nan("")); }, {{"a", 0}}},
        {"same byte array changed in place is not seen",
         {{"b", Value(bytes)}},
         [&](auto&) { (*bytes)[0] = 9; },
         {}},
        {"new byte array is seen",
         {{"b", Value(bytes)}},
         [](auto& o) {
             o.set("b", Value::bytes({1, 2}));
         },
         {{"b", Value::bytes({1, 2})}}},
        {"another class's object goes as null",
         {},
         [](auto& o) { o.set("o", Value::other(std::make_shared<int>(3))); },
         {{"o", Value::null()}}},
        {"a date goes with every save",
         {{"d", Value::date(5)}, {"x", 1}},
         [](auto&) {},
         {{"d", Value::date(5)}}},
        {"a date deep inside goes too",
         {{"n", ValueMap{{"d", Value::date(5)}, {"x", 1}}}},
         [](auto&) {},
         {{"n", ValueMap{{"d", Value::date(5)}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case, so that a request count of one means this case's save.
        FakeSaves saves;
        auto object = saves.load(c.before);
        c.edit(*object);
        object->save();
        if (c.expected.empty()) {
            // An empty difference must lead to no request at all, not to a request with no
            // changes.
            EXPECT_TRUE(saves.requests.empty());
        } else {
            ASSERT_EQ(saves.requests.size(), 1u);
            EXPECT_EQ(saves.last().changes, c.expected);
        }
    }
}

// Version, baseline and callback wait for the outcome: right after save() the object is still in
// progress, and `done` moves all three together.
TEST(DatabaseObjectSave, SuccessMovesVersionAndBaseline) {
    FakeSaves saves;
    auto object = saves.load({{"score", 1}});
    object->set("score", 2);
    bool called = false;
    object->save(false, false, [&] { called = true; });
    ASSERT_EQ(saves.requests.size(), 1u);
    EXPECT_EQ(saves.last().version, "v1");
    EXPECT_TRUE(object->saveInProgress());
    EXPECT_FALSE(called);
    saves.last().done("v2");
    EXPECT_TRUE(called);
    EXPECT_EQ(object->version(), "v2");
    EXPECT_FALSE(object->saveInProgress());
    object->save();
    EXPECT_EQ(saves.requests.size(), 1u) << "the saved state is the new baseline";
}

// A save looks only at the properties changed since the baseline; what changed while a save
// was in flight, what a failed save did not get across, and what was changed in place all still
// go with the next save, and what is back at its saved value goes nowhere.
TEST(DatabaseObjectSave, EveryChangeSinceTheBaselineGoesWithTheNextSave) {
    FakeSaves saves;
    auto object = saves.load({{"a", 1}, {"b", 2}, {"c", 3}});

    object->set("a", 10);
    object->save();
    object->set("b", 20);  // while the save of a is in flight
    // The baseline takes in what this save carried, a = 10, and not the state at this moment;
    // otherwise b = 20, set in between, would never be sent.
    saves.last().done("v2");
    object->save();
    ASSERT_EQ(saves.requests.size(), 2u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"b", 20}}));
    saves.last().done("v3");

    object->set("c", 30);
    object->save();
    // No error handler was passed, so the error is raised here. The baseline keeps c = 3, which is
    // why c = 30 goes out again together with a = 11.
    EXPECT_THROW(saves.last().failed(VelloroError("lost", 0)), VelloroError);
    object->set("a", 11);
    object->save();
    ASSERT_EQ(saves.requests.size(), 4u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"a", 11}, {"c", 30}}));
    saves.last().done("v4");

    object->set("a", 12);
    object->set("a", 11);  // back to what the database holds
    object->remove("zz");  // never there
    bool called = false;
    // Setting 12 and then 11 ends at the stored value, and removing an unknown name changes
    // nothing, so the callback runs without a fifth request.
    object->save(false, false, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(saves.requests.size(), 4u);

    // Writes through this reference do not pass through the object's own set(). The object must
    // therefore still find them on later saves, including one made after a save has already
    // succeeded.
    ValueMap& inPlace = object->properties();
    inPlace.set("b", 21);
    object->save();
    ASSERT_EQ(saves.requests.size(), 5u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"b", 21}}));
    saves.last().done("v5");
    inPlace.set("c", 31);  // the same reference, after that save
    object->save();
    ASSERT_EQ(saves.requests.size(), 6u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"c", 31}}));
}

// The first save is in flight while three more with the same lock setting are made. These become
// one queued item whose request carries their combined changes and whose success calls their
// callbacks in the order of the saves.
TEST(DatabaseObjectSave, ThreeSavesInFlightMergeIntoOneRequest) {
    FakeSaves saves;
    auto object = saves.load({{"a", 0}});
    std::vector<int> order;
    object->set("a", 1);
    object->save();
    object->set("b", 1);
    object->save(false, false, [&] { order.push_back(1); });
    object->set("c", 1);
    object->save(false, false, [&] { order.push_back(2); });
    object->remove("a");
    object->save(false, false, [&] { order.push_back(3); });
    EXPECT_EQ(object->queuedSaves(), 1u);
    ASSERT_EQ(saves.requests.size(), 1u);
    // Ending the first request sends the merged one at once, with the version just received. The
    // callbacks still wait, since their own request has not ended.
    saves.requests[0].done("v2");
    ASSERT_EQ(saves.requests.size(), 2u);
    EXPECT_EQ(saves.requests[1].version, "v2");
    EXPECT_EQ(saves.requests[1].changes,
              (ValueMap{{"b", 1}, {"c", 1}, {"a", FieldToBeRemoved::value()}}));
    EXPECT_TRUE(order.empty());
    saves.requests[1].done("v3");
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(object->saveInProgress());
}

// Saves merge only with the last item waiting, and only when the lock setting is the same. After
// the one in flight, the settings false, true, false make three items: the last cannot join the
// first, because the locked save stands between them.
TEST(DatabaseObjectSave, OnlyTheLastQueueItemMerges) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    object->save();
    object->set("a", 2);
    object->save(false);
    object->set("a", 3);
    object->save(true);
    object->set("a", 4);
    object->save(false);
    EXPECT_EQ(object->queuedSaves(), 3u);
    const bool expectedLocks[] = {false, false, true, false};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(saves.requests.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(saves.requests[i].useOptimisticLock, expectedLocks[i]);
        // The property is already 4 when the first request ends, yet the requests carry 1, 2, 3
        // and 4 in turn: a queued save keeps the values from when it was made.
        EXPECT_EQ(saves.requests[i].changes, (ValueMap{{"a", i + 1}}));
        saves.requests[i].done("v" + std::to_string(i + 2));
    }
    EXPECT_EQ(object->version(), "v5");
}

// A stale answer hands over the shared constant itself and leaves version and baseline alone, so
// the same change goes again with the next save, still against "v1".
TEST(DatabaseObjectSave, StaleVersionIsTheTypeConstantAndKeepsState) {
    FakeSaves saves;
    auto object = saves.load({{"a", 1}});
    object->set("a", 2);
    const VelloroError* received = nullptr;
    object->save(true, false, {}, [&](const VelloroError& error) { received = &error; });
    saves.last().done(std::nullopt);
    EXPECT_EQ(received, &VelloroError::StaleVersion());
    EXPECT_EQ(object->version(), "v1");
    EXPECT_FALSE(object->saveInProgress());
    object->save(true);
    ASSERT_EQ(saves.requests.size(), 2u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"a", 2}})) << "the baseline stayed";
    EXPECT_EQ(saves.last().version, "v1");
}

// Raising the error must not strand the queue: the waiting save is sent first, and only then does
// the exception leave `done`.
TEST(DatabaseObjectSave, StaleVersionWithoutHandlerIsRaisedAfterTheQueueMovesOn) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    object->save(true);
    object->set("b", 1);
    object->save(false);
    // Caught by hand so that the error can be compared. Throwing makes a copy, so the comparison
    // is by value here and not by address.
    try {
        saves.requests[0].done(std::nullopt);
        FAIL() << "no error raised";
    } catch (const VelloroError& error) {
        EXPECT_TRUE(error == VelloroError::StaleVersion());
    }
    ASSERT_EQ(saves.requests.size(), 2u) << "the queued save ran before the error left";
    // The refused change to "a" is not lost; it travels with the queued save of "b".
    EXPECT_EQ(saves.requests[1].changes, (ValueMap{{"a", 1}, {"b", 1}}));
}

// A failed save with a handler reports its code and leaves the version at "v1". The unsaved a = 2
// then goes out beside the new b = 3.
TEST(DatabaseObjectSave, FailedChangesGoAgainWithTheNextSave) {
    FakeSaves saves;
    auto object = saves.load({{"a", 1}});
    object->set("a", 2);
    std::optional<int> code;
    object->save(false, false, {}, [&](const VelloroError& error) { code = error.code(); });
    saves.last().failed(VelloroError("[VelloroError] connection refused", 0));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(object->version(), "v1");
    object->set("b", 3);
    object->save();
    ASSERT_EQ(saves.requests.size(), 2u);
    EXPECT_EQ(saves.last().changes, (ValueMap{{"a", 2}, {"b", 3}}));
}

// Three merged saves share one failure, and their handlers run in order. The first is called, the
// second save has none and so the error is raised, and the third handler is never reached: the
// calls are {1}.
TEST(DatabaseObjectSave, MergedErrorHandlersStopAtTheFirstMissingOne) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    object->save();
    object->set("a", 2);
    std::vector<int> calls;
    object->save(false, false, {}, [&](const VelloroError&) { calls.push_back(1); });
    object->save(false, false, {}, {});
    object->save(false, false, {}, [&](const VelloroError&) { calls.push_back(3); });
    saves.requests[0].done("v2");
    ASSERT_EQ(saves.requests.size(), 2u);
    EXPECT_THROW(saves.requests[1].failed(VelloroError("refused", 31)), VelloroError);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_FALSE(object->saveInProgress());
}

// The exception from the application's callback passes through `done`, but the next save has been
// sent by then. The object is in progress because of that second request, not the first.
TEST(DatabaseObjectSave, ACallbackThatThrowsStillEndsTheSave) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    object->save(false, false, [] { throw std::runtime_error("app fault"); });
    object->set("a", 2);
    object->save();
    EXPECT_THROW(saves.requests[0].done("v2"), std::runtime_error);
    EXPECT_EQ(saves.requests.size(), 2u);
    EXPECT_TRUE(object->saveInProgress());
    saves.requests[1].done("v3");
    EXPECT_FALSE(object->saveInProgress());
}

// The first outcome settles a request. A second `done` must not move the version to "v3" or call
// back again, and a late `failed` must not raise, though no error handler was given.
TEST(DatabaseObjectSave, LateOrRepeatedOutcomesAreIgnored) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    int calls = 0;
    object->save(false, false, [&] { ++calls; });
    saves.last().done("v2");
    saves.last().done("v3");
    saves.last().failed(VelloroError("late", 0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(object->version(), "v2");
}

// The refusal is thrown from save() itself, before anything is sent or queued, so the object is
// left as if save() had not been called.
TEST(DatabaseObjectSave, FullOverwriteIsRefusedAtOnce) {
    FakeSaves saves;
    auto object = saves.load();
    object->set("a", 1);
    // The first handler fails the test on a VelloroError, so that only a std::runtime_error of
    // another kind passes.
    try {
        object->save(false, true);
        FAIL() << "no error raised";
    } catch (const VelloroError&) {
        FAIL() << "a plain error was expected";
    } catch (const std::runtime_error& error) {
        // rfind() with position 0 can match only at the start, which makes this a prefix check.
        // Prefix and ending are checked; the text between them is not.
        EXPECT_EQ(std::string(error.what())
                      .rfind("FullOverwrite is not yet supported by BigDB - Stay tuned at ", 0),
                  0u);
        EXPECT_TRUE(std::string(error.what()).ends_with(" for updates!"));
    }
    EXPECT_TRUE(saves.requests.empty());
    EXPECT_FALSE(object->saveInProgress());
    EXPECT_EQ(object->queuedSaves(), 0u);
}

// The test's only pointer to the object goes out of scope while the save is in flight. The save
// must keep the object alive long enough for its success callback to run.
TEST(DatabaseObjectSave, TheObjectLivesUntilItsSaveEnds) {
    FakeSaves saves;
    bool called = false;
    {
        auto object = saves.load();
        object->set("a", 1);
        object->save(false, false, [&] { called = true; });
    }
    saves.last().done("v2");
    EXPECT_TRUE(called);
}

// Properties are written by name, "name" before "tags" although they were set the other way round.
// The absent array element is left out, and the one after it keeps its index 2.
TEST(DatabaseObjectText, WritesPropertiesSortedAndIndented) {
    auto object = DatabaseObject::create("PlayerObjects", "k1", "v9", 0, false);
    object->set("tags", ValueArray{"a", Value(), "b"});
    object->set("name", "Ann");
    EXPECT_EQ(object->toString(),
              "[velloro.DatabaseObject]\n"
              "PlayerObjects[\"k1\"] = {\n"
              "    name:\"Ann\"\n"
              "    tags:[\n"
              "        0:\"a\"\n"
              "        2:\"b\"\n"
              "    ]\n"
              "} (Version:v9)");
}

// An absent property is written as undefined, unlike an absent array element, which is skipped. A
// nested database object is written as its properties alone, without the table, key and version
// around them.
TEST(DatabaseObjectText, WritesEveryKind) {
    auto inner = DatabaseObject::create("T", "i", "", 0, false);
    inner->set("z", 1);
    auto object = DatabaseObject::create("T", "k", "1", 0, false);
    object->set("n", Value::null());
    object->set("u", Value());
    object->set("b", true);
    object->set("x", 0.5);
    // One day is 86400000 milliseconds, so this is one millisecond into the second day, and the
    // text must keep that millisecond.
    object->set("d", Value::date(86400001));
    object->set("r", FieldToBeRemoved::value());
    object->set("o", ValueMap{{"B", 1}, {"A", 2}});
    object->set("i", Value::other(inner));
    EXPECT_EQ(object->toString(),
              "[velloro.DatabaseObject]\n"
              "T[\"k\"] = {\n"
              "    b:true\n"
              "    d:1970-01-02T00:00:00.001Z\n"
              "    i:{\n"
              "        z:1\n"
              "    }\n"
              "    n:null\n"
              "    o:{\n"
              "        A:2\n"
              "        B:1\n"
              "    }\n"
              "    r:[FieldToBeRemoved]\n"
              "    u:undefined\n"
              "    x:0.5\n"
              "} (Version:1)");
}

// An object converted from a message starts with nothing to save; its first real change is sent
// with the create-if-missing flag given at the conversion.
TEST(DatabaseObjectConversion, LoadedStateIsTheBaseline) {
    velloro::messages::BigDBObject message;
    message.set_key("k");
    message.set_version("v1");
    message.set_creator(12);
    auto* score = message.add_properties();
    score->set_name("score");
    score->mutable_value()->set_value_type(velloro::messages::INT);
    score->mutable_value()->set_int32(40);
    // A property that has a name but no value must be dropped, so that only "score" appears in the
    // object.
    message.add_properties()->set_name("valueless");
    FakeSaves saves;
    auto object = velloro::toDatabaseObject("PlayerObjects", &message, true, saves.function());
    ASSERT_TRUE(object);
    EXPECT_EQ(object->key(), "k");
    EXPECT_EQ(object->version(), "v1");
    EXPECT_EQ(object->creator(), 12u);
    EXPECT_TRUE(object->createIfMissing());
    EXPECT_EQ(object->properties(), (ValueMap{{"score", 40}}));
    object->save();
    EXPECT_TRUE(saves.requests.empty());
    object->set("score", 41);
    object->save();
    ASSERT_EQ(saves.requests.size(), 1u);
    EXPECT_TRUE(saves.last().createIfMissing);
    // No message gives no object, which is how a load can report that nothing was found.
    EXPECT_EQ(velloro::toDatabaseObject("T", nullptr, false, {}), nullptr);
}

}  // namespace
