/*
 * Drives a real client and its BigDB over a transport that records posts, so the tests can read
 * each request's method number and protobuf arguments and then play the server. Nothing is
 * answered until a test calls succeed() or fail() with the index of a post, and the client's
 * callbacks run inside that call, so an error without a handler surfaces there as an exception.
 * Indexes count from the first post since the list was last cleared. The tests cover what is sent,
 * what loaded objects look like and where failures end up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/helpers/FieldToBeRemoved.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/HttpTransport.h"

namespace {

namespace messages = velloro::messages;
using velloro::DatabaseObject;
using velloro::Value;
using velloro::ValueMap;
using velloro::VelloroError;

// Records every POST and answers it when the test says so.
class ScriptedTransport : public velloro::HttpTransport {
  public:
    // One recorded request. Its completion is moved out when the post is answered, so a post can
    // be answered once; the URL and body stay readable afterwards.
    struct Post {
        std::string url;
        std::string body;
        OnResponse onResponse;
    };

    // Headers and the failure callback are dropped: these tests produce failures through the
    // reply's status byte or an unreadable body, not through a broken connection.
    void post(std::string url, std::string body, platform::runtime::HttpHeaders,
              OnResponse onResponse, OnFailure) override {
        posts.push_back(Post{std::move(url), std::move(body), std::move(onResponse)});
    }

    // The number after the last slash of the URL, so an address ending in "/103" gives 103. An
    // index past the recorded posts throws from at().
    int method(std::size_t i) const {
        return std::stoi(posts.at(i).url.substr(posts.at(i).url.rfind('/') + 1));
    }
    // Parses the recorded body as the given message type. The caller must name the type that fits
    // the method; a body that does not parse fails the test but still returns the message.
    template <typename Args>
    Args args(std::size_t i) const {
        Args parsed;
        EXPECT_TRUE(parsed.ParseFromString(posts.at(i).body));
        return parsed;
    }
    // Answers a call with status 1 and the output message.
    void succeed(std::size_t i, const google::protobuf::Message& output) {
        answer(i, '\1', output.SerializeAsString());
    }
    // Answers a call with status 0 and an error message of that code.
    void fail(std::size_t i, int code) {
        // This one error type stands in for the error of whichever method was called; the tests
        // use it for a save and for a delete too.
        messages::LoadObjectsError error;
        error.set_error_code(code);
        error.set_message("refused");
        answer(i, '\0', error.SerializeAsString());
    }

    std::vector<Post> posts;

  private:
    void answer(std::size_t i, char status, const std::string& message) {
        platform::runtime::HttpResponse response;
        response.status = 200;
        // The reply is a zero byte, the status byte, then the serialized message. The zero byte is
        // built with a count because a "\0" literal would convert to an empty string.
        response.body = std::string(1, '\0') + status + message;
        // Taken out of the list before it runs: the callback may post again, as a reported
        // callback error does, and growing the vector would move the function while it executes.
        auto onResponse = std::move(posts.at(i).onResponse);
        onResponse(std::move(response));
    }
};

// Builds the server's copy of an object with the client's own converter, so the properties have
// the same encoding that a save would give them.
messages::BigDBObject storedObject(const std::string& key, const std::string& version,
                                   const ValueMap& properties) {
    messages::BigDBObject object;
    object.set_key(key);
    object.set_version(version);
    *object.mutable_properties() =
        velloro::Converter::toNewBigDBObject("", key, properties).properties();
    return object;
}

// Gives each test a fresh client on its own transport. Opening the client posts nothing, which is
// why the tests find their first call at index 0.
class BigDBTest : public ::testing::Test {
  protected:
    BigDBTest() {
        velloro::ClientSettings settings;
        settings.apiBaseUrl = "http://127.0.0.1:9/api";
        settings.transport = transport;
        client = velloro::Client::open(velloro::SessionValues{"token", "u1", "", "", {}}, nullptr,
                                       settings);
    }

    // The recorded posts hold their completions, which hold the channel and its transport.
    ~BigDBTest() override { transport->posts.clear(); }

    velloro::BigDB& bigDB() { return client->bigDB(); }

    // Initialized before the constructor body runs, which hands it to the settings, and declared
    // before the client, so the client is destroyed first.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<velloro::Client> client;
};

// Follows the player object through load, plain save and optimistic save. It is loaded with
// create-if-missing set, and that flag must reach the save request although the caller passes only
// the two false arguments.
TEST_F(BigDBTest, ThePlayerObjectSavesWithCreateIfMissing) {
    std::shared_ptr<DatabaseObject> object;
    bigDB().loadMyPlayerObject([&](auto loaded) { object = loaded; });
    ASSERT_EQ(transport->posts.size(), 1u);
    EXPECT_EQ(transport->method(0), 103);
    // The length is given because the second byte is zero; without it the string would end after
    // the first byte and the comparison would be wrong.
    EXPECT_EQ(transport->posts[0].body, std::string("\x08\x00", 2));
    messages::LoadMyPlayerObjectOutput output;
    *output.mutable_player_object() = storedObject("u1", "v1", {{"score", 3}, {"name", "Ann"}});
    transport->succeed(0, output);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->table(), "PlayerObjects");
    EXPECT_EQ(object->get("score"), Value(3));

    object->set("score", 4);
    object->remove("name");
    bool saved = false;
    object->save(false, false, [&] { saved = true; });
    ASSERT_EQ(transport->posts.size(), 2u);
    EXPECT_EQ(transport->method(1), 88);
    const auto args = transport->args<messages::SaveObjectChangesArgs>(1);
    EXPECT_EQ(args.lock_type(), messages::LOCKALL);
    EXPECT_TRUE(args.create_if_missing());
    ASSERT_EQ(args.changesets_size(), 1);
    const auto& changeset = args.changesets(0);
    EXPECT_EQ(changeset.table(), "PlayerObjects");
    EXPECT_EQ(changeset.key(), "u1");
    // A save without the optimistic lock must leave the version out altogether, while the
    // overwrite flag below must be present and false. Checking presence apart from value tells the
    // two cases apart.
    EXPECT_FALSE(changeset.has_only_if_version());
    EXPECT_TRUE(changeset.has_full_overwrite());
    EXPECT_FALSE(changeset.full_overwrite());
    ASSERT_EQ(changeset.changes_size(), 2);
    EXPECT_EQ(changeset.changes(0).name(), "score");
    EXPECT_EQ(changeset.changes(0).value().int32(), 4);
    EXPECT_EQ(changeset.changes(1).name(), "name");
    // A removal travels as a change that has a name and no value.
    EXPECT_FALSE(changeset.changes(1).has_value());

    messages::SaveObjectChangesOutput versions;
    versions.add_versions("v2");
    transport->succeed(1, versions);
    EXPECT_TRUE(saved);
    // The new version comes from the save's reply, and the optimistic save below must send this
    // "v2" rather than the loaded "v1".
    EXPECT_EQ(object->version(), "v2");

    object->set("score", 5);
    object->save(true);
    // `auto` copies the changeset here; a reference would dangle, since the parsed message is a
    // temporary that ends with the statement.
    const auto optimistic = transport->args<messages::SaveObjectChangesArgs>(2).changesets(0);
    EXPECT_EQ(optimistic.only_if_version(), "v2");
}

// Both bounds start with the path, and a start or stop value is appended to its own bound. Path
// {"a"} with start "s" and no stop gives {"a", "s"} and {"a"}. Absent and null ends append
// nothing, but 0 is a real value and must be sent.
TEST_F(BigDBTest, RangeBoundsCarryThePath) {
    struct Case {
        const char* name;
        std::vector<Value> path;
        Value start;
        Value stop;
        std::vector<Value> expectedStart;
        std::vector<Value> expectedStop;
    };
    const Case cases[] = {
        {"leaderboard", {}, Value(), Value(), {}, {}},
        {"friend lookup", {"fb42"}, Value(), Value(), {"fb42"}, {"fb42"}},
        {"path and start", {"a"}, "s", Value(), {"a", "s"}, {"a"}},
        {"a start of 0 is sent", {}, 0, 10, {0}, {10}},
        {"a null end is an open end", {"a"}, Value::null(), Value::null(), {"a"}, {"a"}},
        {"a null start beside a stop", {}, Value::null(), 7, {}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing makes this case's request index 0 again; the unanswered request of the previous
        // case is dropped.
        transport->posts.clear();
        bigDB().loadRange("PlayerObjects", "ByScore", c.path, c.start, c.stop, 90);
        ASSERT_EQ(transport->method(0), 97);
        const auto args = transport->args<messages::LoadIndexRangeArgs>(0);
        EXPECT_EQ(args.table(), "PlayerObjects");
        EXPECT_EQ(args.index(), "ByScore");
        EXPECT_EQ(args.limit(), 90);
        // The sizes are asserted before the loops so that these never read past the values in the
        // message.
        ASSERT_EQ(args.start_index_value_size(), static_cast<int>(c.expectedStart.size()));
        ASSERT_EQ(args.stop_index_value_size(), static_cast<int>(c.expectedStop.size()));
        for (std::size_t i = 0; i < c.expectedStart.size(); ++i) {
            EXPECT_EQ(velloro::Converter::deserializeValueObject(args.start_index_value(i)),
                      c.expectedStart[i]);
        }
        for (std::size_t i = 0; i < c.expectedStop.size(); ++i) {
            EXPECT_EQ(velloro::Converter::deserializeValueObject(args.stop_index_value(i)),
                      c.expectedStop[i]);
        }
    }
}

// Checks how replies turn into objects: an empty range, a missing single object, a load-or-create
// of several keys, and a single lookup by index.
TEST_F(BigDBTest, ResultsBecomeDatabaseObjects) {
    // Starts with one element so that an empty list afterwards proves the callback ran.
    std::vector<std::shared_ptr<DatabaseObject>> range = {nullptr};
    bigDB().loadRange("PlayerObjects", "ByScore", {}, Value(), Value(), 90,
                      [&](auto objects) { range = std::move(objects); });
    transport->succeed(0, messages::LoadIndexRangeOutput());
    EXPECT_TRUE(range.empty());

    // Starts non-null for the same reason: a reply without objects must set it to null, not leave
    // it alone.
    std::shared_ptr<DatabaseObject> single = DatabaseObject::create("x", "x", "", 0, false);
    bigDB().load("T", "k", [&](auto object) { single = object; });
    EXPECT_EQ(transport->method(1), 85);
    transport->succeed(1, messages::LoadObjectsOutput());
    EXPECT_EQ(single, nullptr);

    std::vector<std::shared_ptr<DatabaseObject>> keys;
    bigDB().loadKeysOrCreate("T", {"b", "a"}, [&](auto objects) { keys = std::move(objects); });
    EXPECT_EQ(transport->method(2), 82);
    const auto create = transport->args<messages::CreateObjectsArgs>(2);
    // Loading or creating uses the create call with load_existing set, with no properties, and
    // keeps the keys in the caller's order, "b" before "a".
    EXPECT_TRUE(create.load_existing());
    ASSERT_EQ(create.objects_size(), 2);
    EXPECT_EQ(create.objects(0).key(), "b");
    EXPECT_EQ(create.objects(0).properties_size(), 0);
    messages::CreateObjectsOutput created;
    *created.add_objects() = storedObject("b", "v1", {{"n", 1}});
    *created.add_objects() = storedObject("a", "v2", {});
    transport->succeed(2, created);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->key(), "b");
    EXPECT_EQ(keys[0]->table(), "T");
    EXPECT_FALSE(keys[0]->createIfMissing());
    // Nothing has changed since the load, so the count stays at the three posts made so far.
    keys[0]->save();
    EXPECT_EQ(transport->posts.size(), 3u) << "the loaded state is the baseline";

    bigDB().loadSingle("PlayerObjects", "ByUsername", {"ann"});
    const auto matching = transport->args<messages::LoadMatchingObjectsArgs>(3);
    EXPECT_EQ(transport->method(3), 94);
    EXPECT_EQ(matching.limit(), 1);
    EXPECT_EQ(matching.index_value(0).string(), "ann");
}

// The created object takes its version from the reply but its properties from the caller: the
// reply's "echo" must not show up. The later save then sends only the date, as "a" still equals
// what was created.
TEST_F(BigDBTest, CreateObjectHoldsTheDataAsSent) {
    std::shared_ptr<DatabaseObject> object;
    bigDB().createObject("T", "k", {{"a", 1}, {"when", Value::date(9)}},
                         [&](auto made) { object = made; });
    const auto args = transport->args<messages::CreateObjectsArgs>(0);
    EXPECT_FALSE(args.load_existing());
    ASSERT_EQ(args.objects(0).properties_size(), 2);
    messages::CreateObjectsOutput output;
    *output.add_objects() = storedObject("k", "v7", {{"echo", "ignored"}});
    transport->succeed(0, output);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->version(), "v7");
    EXPECT_EQ(object->properties(), (ValueMap{{"a", 1}, {"when", Value::date(9)}}));
    object->save();
    ASSERT_EQ(transport->posts.size(), 2u) << "a date goes with every save";
    const auto save = transport->args<messages::SaveObjectChangesArgs>(1);
    ASSERT_EQ(save.changesets(0).changes_size(), 1);
    EXPECT_EQ(save.changesets(0).changes(0).name(), "when");
}

// Follows one object through a stale save and a refused save, then a delete that has no error
// handler.
TEST_F(BigDBTest, FailuresReachTheErrorHandler) {
    std::shared_ptr<DatabaseObject> object;
    bigDB().load("T", "k", [&](auto loaded) { object = loaded; });
    messages::LoadObjectsOutput output;
    *output.add_objects() = storedObject("k", "v1", {});
    transport->succeed(0, output);

    object->set("a", 1);
    const VelloroError* stale = nullptr;
    object->save(true, false, {}, [&](const VelloroError& error) { stale = &error; });
    // An optimistic save answered without any version means the stored version had moved on. The
    // handler gets the shared constant itself, hence the comparison by address.
    transport->succeed(1, messages::SaveObjectChangesOutput());
    EXPECT_EQ(stale, &VelloroError::StaleVersion());

    std::optional<int> code;
    // The change to "a" is still unsaved after the stale answer, so this save posts again, at
    // index 2. The code 31 in the server's message must reach the handler unchanged.
    object->save(false, false, {}, [&](const VelloroError& error) { code = error.code(); });
    transport->fail(2, 31);
    EXPECT_EQ(code, 31);

    bigDB().deleteKeys("T", {"k"});
    EXPECT_EQ(transport->method(3), 91);
    EXPECT_THROW(transport->fail(3, 31), VelloroError) << "raised without an error handler";
}

// A stored object whose array names indexes spread far apart, more holes than a client accepts.
messages::BigDBObject unreadableObject() {
    messages::BigDBObject object = storedObject("k", "v1", {});
    auto* property = object.add_properties();
    property->set_name("spread");
    messages::ValueObject* array = property->mutable_value();
    array->set_value_type(messages::ARRAY);
    // Only three elements are sent, but an array reaching index 800000000 would need 800000001
    // slots.
    for (const int index : {0, 400000000, 800000000}) {
        auto* element = array->add_array_properties();
        element->set_index(index);
        element->mutable_value()->set_string("x");
    }
    return object;
}

// Each kind of load gets a reply whose status says success but whose object cannot be converted.
// That must count as a failure of the call: the success callback stays silent and the error goes
// to the handler, or is raised when there is none.
TEST_F(BigDBTest, AReturnedObjectThatCannotBeReadEndsInTheErrorHandler) {
    messages::LoadIndexRangeOutput range;
    *range.add_objects() = unreadableObject();
    messages::LoadObjectsOutput loaded;
    *loaded.add_objects() = unreadableObject();
    messages::LoadMyPlayerObjectOutput mine;
    *mine.mutable_player_object() = unreadableObject();

    using Start = std::function<void(velloro::BigDB&, const velloro::ErrorCallback&, int& calls)>;
    struct Case {
        const char* name;
        Start start;
        // Held by reference, so the output messages are declared before the table and outlive it.
        const google::protobuf::Message& output;
    };
    const Case cases[] = {
        {"loadRange",
         [](velloro::BigDB& db, const velloro::ErrorCallback& onError, int& calls) {
             db.loadRange(
                 "PlayerObjects", "ByScore", {}, Value(), Value(), 10, [&calls](auto) { ++calls; },
                 onError);
         },
         range},
        {"load",
         [](velloro::BigDB& db, const velloro::ErrorCallback& onError, int& calls) {
             db.load(
                 "T", "k", [&calls](auto) { ++calls; }, onError);
         },
         loaded},
        {"loadMyPlayerObject",
         [](velloro::BigDB& db, const velloro::ErrorCallback& onError, int& calls) {
             db.loadMyPlayerObject([&calls](auto) { ++calls; }, onError);
         },
         mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport->posts.clear();
        int calls = 0;
        std::vector<VelloroError> errors;
        c.start(
            bigDB(), [&](const VelloroError& error) { errors.push_back(error); }, calls);
        EXPECT_NO_THROW(transport->succeed(0, c.output));
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code(), 0);
        // A throwing success callback would add an error record as a second post; a conversion
        // failure must not be reported that way.
        EXPECT_EQ(transport->posts.size(), 1u) << "a failure of the call, not of a callback";

        // Without an error handler the failure is raised, as every other one is.
        transport->posts.clear();
        c.start(bigDB(), {}, calls);
        EXPECT_THROW(transport->succeed(0, c.output), VelloroError);
        EXPECT_EQ(calls, 0);
    }
}

// An exception from the application's callback is first posted to the backend's error log, then
// leaves through the response handler with its own type. The record names the underlying call,
// loadIndexRange, although the test called loadRange.
TEST_F(BigDBTest, ACallbackThatThrowsIsReportedAndRaisedAgain) {
    bigDB().loadRange("PlayerObjects", "ByScore", {}, Value(), Value(), 90,
                      [](auto) { throw std::runtime_error("leaderboard fault"); });
    EXPECT_THROW(transport->succeed(0, messages::LoadIndexRangeOutput()), std::runtime_error);
    ASSERT_EQ(transport->posts.size(), 2u);
    EXPECT_EQ(transport->method(1), 50);
    const auto record = transport->args<messages::WriteErrorArgs>(1);
    EXPECT_EQ(record.details(), "leaderboard fault");
    EXPECT_TRUE(record.stacktrace().ends_with("callback handler for BigDB.loadIndexRange"));
}

}  // namespace
