// Servers that share one database: several behind a load balancer, and one server answering on
// a pool of threads. Both see one truth: a player token from any server, an object's version.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Value.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/Converter.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

class SharedDatabaseTest : public ServerTest {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        auto shared = config();
        shared.databasePath = place.location();
        shared.httpThreads = 4;
        startServer(shared);
    }

    ApiAnswer callOn(std::uint16_t port, int method, const google::protobuf::Message& args,
                     const std::optional<std::string>& token) {
        std::map<std::string, std::string> headers;
        if (token) {
            headers["playertoken"] = *token;
        }
        return unframe(
            post(port, "/api/" + std::to_string(method), velloro::encodeRequestBody(args), headers)
                .body);
    }

    std::string signIn(std::uint16_t port, const std::string& userId) {
        return callOn(port, method::kConnect, connectArgs(userId), std::nullopt)
            .as<messages::ConnectOutput>()
            .token();
    }

    static messages::SaveObjectChangesArgs counterSave(const std::string& version, double value) {
        messages::SaveObjectChangesArgs args;
        auto* changeset = args.add_changesets();
        changeset->set_table("PlayerObjects");
        changeset->set_key("counter");
        changeset->set_only_if_version(version);
        *changeset->mutable_changes() =
            velloro::Converter::toNewBigDBObject("PlayerObjects", "counter", {{"n", value}})
                .properties();
        return args;
    }

    // The counter object's version and value, as a server loads it.
    std::pair<std::string, double> loadCounter(std::uint16_t port, const std::string& token) {
        messages::LoadObjectsArgs args;
        auto* id = args.add_object_ids();
        id->set_table("PlayerObjects");
        id->add_keys("counter");
        const auto output =
            callOn(port, method::kLoadObjects, args, token).as<messages::LoadObjectsOutput>();
        if (output.objects_size() != 1) {
            ADD_FAILURE() << "the counter is missing";
            return {};
        }
        const auto& object = output.objects(0);
        for (const auto& property : object.properties()) {
            if (property.name() == "n") {
                return {object.version(),
                        *velloro::Converter::deserializeValueObject(property.value()).number()};
            }
        }
        return {object.version(), 0};
    }

    SharedTestDatabase place;
};

TEST_F(SharedDatabaseTest, ServersOnOneDatabaseShareTokensAndVersions) {
    DevServer second;
    auto config = this->config();
    config.databasePath = place.location();
    const auto secondPorts = second.start(config);

    // Signed in through one server, the player's token works on the other; the counter is the
    // player's own object.
    const std::string token = signIn(ports.http, "counter");
    messages::CreateObjectsArgs create;
    *create.add_objects() =
        velloro::Converter::toNewBigDBObject("PlayerObjects", "counter", {{"n", 0}});
    ASSERT_TRUE(callOn(secondPorts.http, method::kCreateObjects, create, token).success);

    // A version read from one server is the one the other checks.
    const auto [version, value] = loadCounter(ports.http, token);
    EXPECT_EQ(value, 0);
    const auto saved =
        callOn(secondPorts.http, method::kSaveObjectChanges, counterSave(version, 1), token);
    ASSERT_TRUE(saved.success);
    EXPECT_EQ(saved.as<messages::SaveObjectChangesOutput>().versions_size(), 1);
    // The same version again is stale now, on either server.
    for (const std::uint16_t port : {ports.http, secondPorts.http}) {
        const auto stale = callOn(port, method::kSaveObjectChanges, counterSave(version, 9), token);
        ASSERT_TRUE(stale.success);
        EXPECT_EQ(stale.as<messages::SaveObjectChangesOutput>().versions_size(), 0);
    }
    EXPECT_EQ(loadCounter(secondPorts.http, token).second, 1);
    second.stop();
}

// A guesser who moves to another server of the database still waits there, and the owner,
// who signs in on it, clears the count for both.
TEST_F(SharedDatabaseTest, ServersOnOneDatabaseSlowDownTheSameGuesser) {
    DevServer second;
    auto config = this->config();
    config.databasePath = place.location();
    const auto secondPorts = second.start(config);
    const auto connectCode = [&](std::uint16_t port, const std::string& password) {
        const auto answer =
            callOn(port, method::kSimpleConnect, simpleConnectArgs("bob", password), std::nullopt);
        return answer.success ? 0 : errorOf(answer).code;
    };
    ASSERT_TRUE(
        callOn(ports.http, method::kSimpleRegister, registerArgs("bob", "correct horse"), {})
            .success);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(connectCode(ports.http, "guess"), 23);
    }
    for (const std::uint16_t port : {ports.http, secondPorts.http}) {
        EXPECT_EQ(connectCode(port, "correct horse"), 1) << "the wait holds on every server";
    }
    advanceClock(1000);
    EXPECT_EQ(connectCode(secondPorts.http, "correct horse"), 0);
    EXPECT_EQ(connectCode(ports.http, "guess"), 23) << "the success cleared the count everywhere";
    EXPECT_EQ(connectCode(ports.http, "correct horse"), 0);
    second.stop();
}

// Clients at once on the pool's threads, each adding one to a counter by an optimistic save and
// trying again when another came first: no addition is lost.
TEST_F(SharedDatabaseTest, OptimisticSavesFromManyConnectionsLoseNothing) {
    const std::string token = signIn(ports.http, "counter");
    messages::CreateObjectsArgs create;
    *create.add_objects() =
        velloro::Converter::toNewBigDBObject("PlayerObjects", "counter", {{"n", 0}});
    ASSERT_TRUE(call(method::kCreateObjects, create, token).success);

    constexpr int kClients = 6;
    constexpr int kAdditions = 8;
    std::atomic<int> conflicts{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int added = 0; added < kAdditions;) {
                const auto [version, value] = loadCounter(ports.http, token);
                const auto saved = callOn(ports.http, method::kSaveObjectChanges,
                                          counterSave(version, value + 1), token);
                if (saved.as<messages::SaveObjectChangesOutput>().versions_size() == 1) {
                    ++added;
                } else {
                    ++conflicts;
                }
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(loadCounter(ports.http, token).second, kClients * kAdditions)
        << conflicts << " conflicts";
}

// Clients of two servers save to one object that none of them has made yet, each asking for it to
// be made if missing and setting a property of its own: whichever makes it, the others' changes
// are applied to what it made, and none is lost.
TEST_F(SharedDatabaseTest, SavesThatMakeAMissingObjectAtOnceLoseNothing) {
    DevServer second;
    auto config = this->config();
    config.databasePath = place.location();
    config.httpThreads = 4;
    const auto secondPorts = second.start(config);
    constexpr int kClients = 8;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string userId = "maker" + std::to_string(round);
        const std::string token = signIn(ports.http, userId);
        std::vector<std::thread> clients;
        std::atomic<int> failed{0};
        std::latch allReady(kClients);
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                messages::SaveObjectChangesArgs args;
                args.set_create_if_missing(true);
                auto* changeset = args.add_changesets();
                changeset->set_table("PlayerObjects");
                changeset->set_key(userId);
                *changeset->mutable_changes() =
                    velloro::Converter::toNewBigDBObject("PlayerObjects", userId,
                                                         {{"p" + std::to_string(c), c}})
                        .properties();
                const std::uint16_t port = c % 2 == 0 ? ports.http : secondPorts.http;
                allReady.arrive_and_wait();
                const auto saved = callOn(port, method::kSaveObjectChanges, args, token);
                if (!saved.success ||
                    saved.as<messages::SaveObjectChangesOutput>().versions_size() != 1) {
                    ++failed;
                }
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        EXPECT_EQ(failed.load(), 0) << "round " << round;
        messages::LoadObjectsArgs load;
        auto* id = load.add_object_ids();
        id->set_table("PlayerObjects");
        id->add_keys(userId);
        const auto output = callOn(secondPorts.http, method::kLoadObjects, load, token)
                                .as<messages::LoadObjectsOutput>();
        ASSERT_EQ(output.objects_size(), 1);
        EXPECT_EQ(output.objects(0).properties_size(), kClients) << "round " << round;
    }
    second.stop();
}

}  // namespace
}  // namespace devserver::testing
