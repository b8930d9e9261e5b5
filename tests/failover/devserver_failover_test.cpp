// The devserver on PostgreSQL with a standby and automatic failover (scripts/pg-ha: a monitor,
// a primary and a synchronous standby of pg_auto_failover), through the multi-host URL with
// target_session_attrs=read-write. Players save without pause; the primary's node is killed
// (SIGKILL of its keeper and its PostgreSQL) in the middle. Every save that the server
// acknowledged is there afterwards, on the standby that took over, and saves are acknowledged
// again within 15 s. Outside the default test run: `ctest -C Failover -L failover` or
// scripts/failover (it needs pg_auto_failover, which scripts/setup installs).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/Converter.h"
#include "server/base/Crypto.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 4;
constexpr auto kBeforeKill = std::chrono::seconds(3);
constexpr auto kAfterRecovery = std::chrono::seconds(3);
constexpr auto kRecoveryLimit = std::chrono::seconds(15);
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

std::string haScript() {
    return std::string(SOURCE_DIR) + "/scripts/pg-ha";
}

// Runs the command; its exit status, and its output in `output`.
int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[4096];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
    }
    if (output != nullptr) {
        *output = text;
    }
    return pclose(pipe);
}

// A player saving its own object over and over: attempt k sets "n" to k. `acknowledged` is the
// last attempt the server answered with a version.
struct Player {
    std::string userId;
    std::string token;
    std::atomic<long> acknowledged{0};
    std::atomic<long> attempted{0};
};

class FailoverTest : public ServerTest {
  protected:
    void SetUp() override {
        state = std::filesystem::temp_directory_path() / ("velloro-failover-" + randomToken());
        std::string output;
        if (run(haScript() + " start " + state.string(), &output) != 0) {
            FAIL() << "scripts/pg-ha did not start: " << output;
        }
        std::ifstream file(state / "url");
        ASSERT_TRUE(std::getline(file, url)) << "no URL";
        auto shared = config();
        shared.databasePath = url;
        shared.httpThreads = 4;
        startServer(shared);
    }
    void TearDown() override {
        server.stop();
        run(haScript() + " stop " + state.string());
        std::filesystem::remove_all(state);
    }

    ApiAnswer callOn(int method, const google::protobuf::Message& args,
                     const std::optional<std::string>& token) {
        std::map<std::string, std::string> headers;
        if (token) {
            headers["playertoken"] = *token;
        }
        try {
            return unframe(post(ports.http, "/api/" + std::to_string(method),
                                velloro::encodeRequestBody(args), headers)
                               .body);
        } catch (const std::exception&) {
            return {};
        }
    }

    bool save(const Player& player, long n) {
        messages::SaveObjectChangesArgs args;
        args.set_create_if_missing(true);
        auto* changeset = args.add_changesets();
        changeset->set_table("PlayerObjects");
        changeset->set_key(player.userId);
        *changeset->mutable_changes() =
            velloro::Converter::toNewBigDBObject("PlayerObjects", player.userId,
                                                 {{"n", static_cast<double>(n)}})
                .properties();
        const ApiAnswer answer = callOn(method::kSaveObjectChanges, args, player.token);
        return answer.success &&
               answer.as<messages::SaveObjectChangesOutput>().versions_size() == 1;
    }

    // The stored "n" of the player's object, or -1 when it cannot be read.
    long stored(const Player& player) {
        messages::LoadObjectsArgs args;
        auto* id = args.add_object_ids();
        id->set_table("PlayerObjects");
        id->add_keys(player.userId);
        const ApiAnswer answer = callOn(method::kLoadObjects, args, player.token);
        if (!answer.success) {
            return -1;
        }
        const auto output = answer.as<messages::LoadObjectsOutput>();
        if (output.objects_size() != 1) {
            return -1;
        }
        for (const auto& property : output.objects(0).properties()) {
            if (property.name() == "n") {
                return static_cast<long>(
                    *velloro::Converter::deserializeValueObject(property.value()).number());
            }
        }
        return -1;
    }

    std::filesystem::path state;
    std::string url;
};

TEST_F(FailoverTest, AcknowledgedSavesOutliveThePrimaryAndSavesGoOnWithinFifteenSeconds) {
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto player = std::make_unique<Player>();
        player->userId = "saver" + std::to_string(i);
        const ApiAnswer signedIn =
            callOn(method::kConnect, connectArgs(player->userId), std::nullopt);
        ASSERT_TRUE(signedIn.success);
        player->token = signedIn.as<messages::ConnectOutput>().token();
        players.push_back(std::move(player));
    }

    std::atomic<bool> stop{false};
    std::atomic<Clock::rep> killedAt{0};
    std::atomic<Clock::rep> backAt{0};
    std::atomic<long> failures{0};
    std::vector<std::thread> savers;
    for (auto& player : players) {
        savers.emplace_back([&, p = player.get()] {
            while (!stop.load()) {
                const long n = ++p->attempted;
                const auto started = Clock::now().time_since_epoch().count();
                if (save(*p, n)) {
                    p->acknowledged = n;
                    const auto killed = killedAt.load();
                    Clock::rep expected = 0;
                    if (killed != 0 && started > killed) {
                        backAt.compare_exchange_strong(expected,
                                                       Clock::now().time_since_epoch().count());
                    }
                } else {
                    ++failures;
                }
            }
        });
    }

    std::this_thread::sleep_for(kBeforeKill);
    const long beforeKill = players.front()->acknowledged.load();
    std::string killed;
    ASSERT_EQ(run(haScript() + " kill-primary " + state.string(), &killed), 0) << killed;
    // Timed from the kill's end: saves that began before it may still have reached the old
    // primary.
    killedAt = Clock::now().time_since_epoch().count();
    const auto deadline = Clock::now() + kGiveUpAfter;
    while (backAt.load() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(kAfterRecovery);
    stop = true;
    for (auto& saver : savers) {
        saver.join();
    }

    std::string cluster;
    run(haScript() + " state " + state.string(), &cluster);
    ASSERT_NE(backAt.load(), 0) << "no save was acknowledged within a minute of the kill; "
                                << cluster;
    const auto recovery = Clock::duration(backAt.load() - killedAt.load());
    std::cout << "killed " << killed << "acknowledged saves again after "
              << std::chrono::duration<double>(recovery).count() << " s; " << failures.load()
              << " calls failed meanwhile; " << beforeKill << " saves of the first player before"
              << std::endl;
    EXPECT_LE(recovery, kRecoveryLimit);
    EXPECT_GT(beforeKill, 0) << "no save was acknowledged before the kill";
    for (const auto& player : players) {
        const long n = stored(*player);
        EXPECT_GE(n, player->acknowledged.load()) << player->userId << ": a save was lost";
        EXPECT_LE(n, player->attempted.load()) << player->userId;
    }
}

}  // namespace
}  // namespace devserver::testing
