/*
 * Runs BigDB loads, saves, deletes and range queries from real client sessions against a devserver
 * that uses a test database. The fixture turns the callback API into blocking helpers: each starts
 * a request and then waits until a callback has set a flag. Requests pass through a counting
 * transport, so tests can check how many saves went out as well as what was stored. Stored state
 * is checked by loading the object again, not by looking at the copy that was saved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/helpers/ChangeSet.h"
#include "bridge/utils/HttpTransport.h"
#include "platform/runtime/EventLoop.h"
#include "server/DevServer.h"
#include "tests/server/TestDatabase.h"
#include "tests/support/LiveBackend.h"

namespace {

using velloro::DatabaseObject;
using velloro::Value;
using velloro::ValueArray;
using velloro::ValueMap;
using velloro::VelloroError;
using Object = std::shared_ptr<DatabaseObject>;

// Counts the calls of each API method on their way to the real transport.
class CountingTransport : public velloro::HttpTransport {
  public:
    explicit CountingTransport(std::shared_ptr<velloro::HttpTransport> inner)
        : inner_(std::move(inner)) {}

    void post(std::string url, std::string body, platform::runtime::HttpHeaders headers,
              OnResponse onResponse, OnFailure onFailure) override {
        // The method number is the last path segment: for a URL ending in "/88", substr leaves
        // "88" and calls[88] goes up by one. This has to happen before url is moved into the inner
        // transport. A last segment that does not start with a number makes stoi throw.
        ++calls[std::stoi(url.substr(url.rfind('/') + 1))];
        inner_->post(std::move(url), std::move(body), std::move(headers), std::move(onResponse),
                     std::move(onFailure));
    }

    std::map<int, int> calls;

  private:
    std::shared_ptr<velloro::HttpTransport> inner_;
};

class LiveBigDB : public testsupport::LiveBackendTest {
  protected:
    void SetUp() override {
        // Comes first so that a skipped test does not go through the base class setup.
        SKIP_WITHOUT_TEST_DATABASE();
        LiveBackendTest::SetUp();
    }
    void configure(devserver::DevServerConfig& config) override {
        config.databasePath = devserver::testing::testDatabase();
    }
    testsupport::BackendClient::TransportWrap wrapTransport() override {
        // The wrapper is stored in the fixture and also returned, so the test reads its counts
        // from the same object the requests pass through. If the function runs again, the fixture
        // keeps the wrapper made last.
        return [this](std::shared_ptr<velloro::HttpTransport> inner) {
            transport = std::make_shared<CountingTransport>(std::move(inner));
            return transport;
        };
    }

    // A session of a simple user, registered on first use.
    std::shared_ptr<velloro::Client> signIn(const std::string& username) {
        return backend->signIn(username);
    }

    // A load error is recorded as a test failure but still sets done, so the wait ends at once and
    // the caller gets a null object.
    Object loadMine(velloro::Client& client) {
        Object object;
        bool done = false;
        client.bigDB().loadMyPlayerObject([&](Object loaded) { object = loaded, done = true; },
                                          [&](const VelloroError& error) {
                                              ADD_FAILURE() << error.message();
                                              done = true;
                                          });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return object;
    }

    // Saves and waits; the error's code, or none on success.
    std::optional<int> save(DatabaseObject& object, bool optimistic = false) {
        // A refused save is not recorded as a failure here, so tests can expect one, such as code
        // 31 for a foreign object.
        std::optional<int> code;
        bool done = false;
        object.save(
            optimistic, false, [&] { done = true; },
            [&](const VelloroError& error) { code = error.code(), done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return code;
    }

    std::shared_ptr<CountingTransport> transport;
};

// Random edits of a property tree: nested objects, arrays with holes, removals, dates.
class RandomEdits {
  public:
    // The same seed replays the same edits with one standard library. The distributions may give
    // other values with another library, so a failing step number may not carry over.
    explicit RandomEdits(unsigned seed) : random_(seed) {}

    void apply(ValueMap& properties) { editObject(properties, 0); }

  private:
    // Uniform from 0 to n - 1, both included. n must be at least 1, or the distribution has an
    // empty range.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    Value leaf() {
        switch (below(9)) {
            case 0:
                return below(1000) - 500;
            case 1:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 2:
                return "text" + std::to_string(below(100));
            case 3:
                return below(2) == 0;
            case 4:
                return Value::null();
            case 5:
                return Value::date(1'600'000'000'000 + below(1'000'000));
            case 6:
                // The zero in the middle would cut the data short if it were handled as a C
                // string.
                return Value::bytes({static_cast<std::uint8_t>(below(256)), 0, 7});
            case 7:
                // Multiples of 2 to the power of 32, from 0 to 17,179,869,184: whole numbers held
                // as doubles that, apart from 0, do not fit into 32 bits.
                return 4'294'967'296.0 * below(5);
            default:
                // Quarters from 0 to 9.75 are exact in binary, so an equality check after the
                // reload is fair.
                return 0.25 * below(40);
        }
    }

    Value fresh(int depth) {
        // From depth 3 on only leaves are made, which ends the recursion. Above that, kinds 0 and
        // 3 both give a leaf, so about half of the values are leaves, a quarter objects and a
        // quarter arrays.
        const int kind = depth >= 3 ? 0 : below(4);
        if (kind == 1) {
            ValueMap object;
            // Runs zero to three times, so empty objects occur too.
            for (int i = below(4); i > 0; --i) {
                object.set("m" + std::to_string(below(6)), fresh(depth + 1));
            }
            return object;
        }
        if (kind == 2) {
            ValueArray array(below(6));
            for (auto& element : array) {
                // About one element in three keeps its default Value and so becomes a hole.
                if (below(3) != 0) {
                    element = fresh(depth + 1);
                }
            }
            return array;
        }
        return leaf();
    }

    void editValue(Value& value, int depth) {
        // Two times in three a container is edited in place. Otherwise, and for leaves and empty
        // arrays, the whole value is replaced, possibly by one of another type. Empty arrays must
        // not reach editArray, which computes size() - 1.
        if (auto* object = value.object(); object && below(3) != 0) {
            editObject(*object, depth + 1);
        } else if (auto* array = value.array(); array && !array->empty() && below(3) != 0) {
            editArray(*array, depth + 1);
        } else {
            value = fresh(depth);
        }
    }

    void editArray(ValueArray& array, int depth) {
        // Ranges from 0 to size() inclusive; the value one past the end means "append" in the
        // default case.
        const int at = below(static_cast<int>(array.size()) + 1);
        switch (below(4)) {
            case 0:
                // Clamped because at may be one past the end: with three elements, at 3 clears
                // element 2. The slot stays as a hole and the array keeps its length.
                array[std::min<std::size_t>(at, array.size() - 1)] = Value();
                break;
            case 1:
                // Keeps the first at elements: 0 empties the array, and size() leaves it as it
                // was.
                array.resize(at);
                break;
            default:
                if (at == static_cast<int>(array.size())) {
                    array.push_back(fresh(depth));
                } else {
                    editValue(array[at], depth);
                }
        }
    }

    void editObject(ValueMap& object, int depth) {
        // Few names, p0 to p9 at the root and p0 to p4 below, make edits hit existing properties
        // often, so changes and removals occur besides additions.
        const std::string name = "p" + std::to_string(below(depth == 0 ? 10 : 5));
        if (object.contains(name) && below(4) == 0) {
            object.remove(name);
        } else if (Value* existing = object.find(name)) {
            editValue(*existing, depth);
        } else {
            object.set(name, fresh(depth));
        }
    }

    std::mt19937 random_;
};

// One local object lives through all 80 saves, so the stored tree is the result of many successive
// saves, and a property lost in one step shows up in that step's comparison.
TEST_F(LiveBigDB, RandomChangesSurviveSaveAndReload) {
    auto client = signIn("randomuser");
    auto object = loadMine(*client);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->properties().empty());
    RandomEdits edits(20240611);
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Gives 1, 2, 3, 1 and so on, so one save may cover several edits, even of the same
        // property.
        for (int i = 1 + step % 3; i > 0; --i) {
            edits.apply(object->properties());
        }
        ASSERT_EQ(save(*object), std::nullopt);
        const auto reloaded = loadMine(*client);
        ASSERT_EQ(reloaded->properties(), velloro::snapshotOf(object->properties()))
            << reloaded->toString() << "\n"
            << object->toString();
        EXPECT_EQ(reloaded->version(), object->version());
    }
}

// The first save is sent at once. The three that follow without a wait share the second request,
// hence four callbacks but two calls of method 88. The callbacks must still come in the order of
// the saves.
TEST_F(LiveBigDB, SavesInFlightMergeIntoOneRequest) {
    auto client = signIn("merger");
    auto object = loadMine(*client);
    std::vector<int> order;
    object->set("score", 1);
    object->save(false, false, [&] { order.push_back(0); });
    for (int i = 1; i <= 3; ++i) {
        object->set("p" + std::to_string(i), i);
        // i is captured by value because the loop variable is gone by the time the callback runs.
        object->save(false, false, [&order, i] { order.push_back(i); });
    }
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }, "an answer from the devserver"));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(transport->calls[88], 2);
    EXPECT_EQ(loadMine(*client)->properties(),
              (ValueMap{{"score", 1}, {"p1", 1}, {"p2", 2}, {"p3", 3}}));
}

TEST_F(LiveBigDB, MixedOptionsQueueOneRequestEach) {
    auto client = signIn("mixer");
    auto object = loadMine(*client);
    int done = 0;
    const auto count = [&] { ++done; };
    const auto fail = [](const VelloroError& error) { ADD_FAILURE() << error.message(); };
    object->set("a", 1);
    object->save(false, false, count, fail);
    object->set("a", 2);
    object->save(false, false, count, fail);
    object->set("a", 3);
    object->save(true, false, count, fail);
    object->set("a", 4);
    object->save(false, false, count, fail);
    // The first save is already in flight and not counted. The other three stay separate because
    // neighbours differ in the optimistic flag; the second and fourth have equal options, but the
    // third stands between them.
    EXPECT_EQ(object->queuedSaves(), 3u);
    ASSERT_TRUE(waitFor([&] { return done == 4; }, "an answer from the devserver"));
    EXPECT_EQ(transport->calls[88], 4);
    EXPECT_EQ(loadMine(*client)->get("a"), Value(4));
}

TEST_F(LiveBigDB, OptimisticSavesOfTwoSessionsConflict) {
    auto first = signIn("twosessions");
    auto second = signIn("twosessions");
    auto mine = loadMine(*first);
    mine->set("score", 1);
    ASSERT_EQ(save(*mine), std::nullopt);

    // Both sessions load the same version, so whichever saves second holds an outdated one.
    auto a = loadMine(*first);
    auto b = loadMine(*second);
    a->set("score", 10);
    b->set("score", 20);
    EXPECT_EQ(save(*a, true), std::nullopt);
    const VelloroError* stale = nullptr;
    bool done = false;
    b->save(
        true, false, [&] { done = true; },
        [&](const VelloroError& error) { stale = &error, done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, "an answer from the devserver"));
    // Compares addresses: the callback must receive the StaleVersion constant itself, not an equal
    // copy. That also lets the pointer be read after the callback has returned.
    EXPECT_EQ(stale, &VelloroError::StaleVersion());
    EXPECT_EQ(loadMine(*second)->get("score"), Value(10));

    // No new set is needed: the refused save left the score of 20 pending in b, and it now
    // replaces the 10.
    EXPECT_EQ(save(*b), std::nullopt) << "a save without the lock goes through";
    EXPECT_EQ(loadMine(*first)->get("score"), Value(20));
}

TEST_F(LiveBigDB, NobodyOverwritesAnotherPlayersObject) {
    auto owner = signIn("owner");
    auto mine = loadMine(*owner);
    mine->set("username", "owner");
    mine->set("score", 5);
    ASSERT_EQ(save(*mine), std::nullopt);

    auto intruder = signIn("intruder");
    Object theirs;
    bool loaded = false;
    intruder->bigDB().load("PlayerObjects", mine->key(),
                           [&](Object found) { theirs = found, loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }, "an answer from the devserver"));
    ASSERT_TRUE(theirs) << "reading is open to every player";
    theirs->set("score", 1'000'000);
    // The local change is accepted; the refusal comes with the save. As the save is not
    // optimistic, an outdated version cannot be the cause.
    EXPECT_EQ(save(*theirs), 31);

    std::optional<int> code;
    intruder->bigDB().deleteKeys("PlayerObjects", {mine->key()}, {},
                                 [&](const VelloroError& error) { code = error.code(); });
    ASSERT_TRUE(waitFor([&] { return code.has_value(); }, "an answer from the devserver"));
    EXPECT_EQ(code, 31);
    EXPECT_EQ(loadMine(*owner)->get("score"), Value(5));
}

TEST_F(LiveBigDB, LeaderboardQueriesOfTheGame) {
    for (int i = 0; i < 4; ++i) {
        auto client = signIn("player" + std::to_string(i));
        auto object = loadMine(*client);
        object->set("username", "fb" + std::to_string(i));
        object->set("score", 100 * i);
        ASSERT_EQ(save(*object), std::nullopt);
    }
    auto viewer = signIn("viewer");
    // The optional tells "no answer yet" apart from an answer with no objects.
    std::optional<std::vector<Object>> top;
    // With both bounds empty and a limit of 90, all four players come back, highest score first.
    viewer->bigDB().loadRange("PlayerObjects", "ByScore", {}, Value(), Value(), 90,
                              [&](std::vector<Object> found) { top = std::move(found); });
    ASSERT_TRUE(waitFor([&] { return top.has_value(); }, "an answer from the devserver"));
    ASSERT_EQ(top->size(), 4u);
    EXPECT_EQ((*top)[0]->get("score"), Value(300));
    EXPECT_EQ((*top)[3]->get("score"), Value(0));

    std::optional<std::vector<Object>> friendRow;
    // Looks up the username property set above, "fb2", not the sign-in name "player2"; its score
    // is 100 * 2.
    viewer->bigDB().loadRange("PlayerObjects", "ByUsername", {"fb2"}, Value(), Value(), 1,
                              [&](std::vector<Object> found) { friendRow = std::move(found); });
    ASSERT_TRUE(waitFor([&] { return friendRow.has_value(); }, "an answer from the devserver"));
    ASSERT_EQ(friendRow->size(), 1u);
    EXPECT_EQ((*friendRow)[0]->get("score"), Value(200));
}

}  // namespace
