// One API server that runs no room port, two room servers of their own and the shared database
// (a SQLite file, or the suite's PostgreSQL server), all real processes on loopback ports, and
// players of the client library: they meet in the matchmaking room and play in a match room on
// the other server; then the server of the matchmaking room is killed, and the next players
// meet and play on the one left.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/Multiplayer.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomDirectory.h"
#include "server/storage/Storage.h"
#include "tests/server/TestDatabase.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "tests/support/ScriptedPlayer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kDevServer = fs::path(BINARY_DIR) / "server" / "velloro-devserver";
// Every wait of this test is for something that the processes make happen; this only bounds a
// broken run.
constexpr auto kPatience = 60s;

// A child process of the devserver binary. Its standard output is read line by line; its
// standard error (the log) is drained by a thread of its own, so the child never blocks on it,
// and a test may wait for a line there.
class Child {
  public:
    explicit Child(std::vector<std::string> args) {
        int out[2];
        int err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        args.insert(args.begin(), kDevServer.string());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, kDevServer.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        drain_ = std::thread([this] { drainLog(); });
    }

    ~Child() {
        kill(SIGKILL);
        close(out_);
        drain_.join();
        close(err_);
    }

    // The next line of its standard output, or empty once it has ended or after the patience.
    std::string readLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            if (read(out_, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    // Whether a line of its log holding `text` has come (or comes within the patience).
    bool waitForLog(const std::string& text) {
        std::unique_lock lock(mutex_);
        return logged_.wait_for(lock, kPatience,
                                [&] { return log_.find(text) != std::string::npos; });
    }
    std::string log() {
        const std::lock_guard lock(mutex_);
        return log_;
    }

    // Sends the signal and waits for the end: the exit code, or -1 when the signal ended it.
    int kill(int signal) {
        if (pid_ <= 0) {
            return -1;
        }
        ::kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    void drainLog() {
        char chunk[4096];
        ssize_t n = 0;
        while ((n = read(err_, chunk, sizeof chunk)) > 0) {
            const std::lock_guard lock(mutex_);
            log_.append(chunk, static_cast<std::size_t>(n));
            logged_.notify_all();
        }
    }

    pid_t pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    std::thread drain_;
    std::mutex mutex_;
    std::condition_variable logged_;
    std::string log_;
};

// The number at the end of a line ("... port 4711").
std::uint16_t lastNumber(const std::string& line) {
    const auto at = line.find_last_not_of("0123456789");
    return static_cast<std::uint16_t>(std::stoi(line.substr(at + 1)));
}

struct RoomServerProcess {
    std::unique_ptr<Child> child;
    std::string serverId;
    std::uint16_t port = 0;
};

// A player of the client library, with what reached it.
using Player = testsupport::ScriptedPlayer;

class RoomServerProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        if (!fs::exists(kDevServer)) {
            GTEST_SKIP() << "velloro-devserver is not built";
        }
        folder = fs::temp_directory_path() / ("room-servers-" + devserver::randomToken());
        fs::create_directories(folder);
        database = devserver::testing::onPostgres() ? devserver::testing::testDatabase()
                                                    : (folder / "shared.db").string();
        // The schema is made once, before the servers start at the same time.
        devserver::Storage prepared(database);

        api = std::make_unique<Child>(std::vector<std::string>{"--no-rooms", "--http-port", "0",
                                                               "--no-console", "--db", database,
                                                               "--log-level", "warning"});
        const std::string listening = api->readLine();
        ASSERT_TRUE(listening.starts_with("listening on http://127.0.0.1:")) << listening;
        apiBaseUrl = "http://127.0.0.1:" + std::to_string(lastNumber(listening)) + "/api";
        backend = std::make_unique<testsupport::BackendClient>(loop, apiBaseUrl);
        for (int i = 0; i < 2; ++i) {
            servers.push_back(startRoomServer());
            ASSERT_NE(servers.back().port, 0) << servers.back().child->log();
        }
    }
    void TearDown() override {
        players.clear();
        backend.reset();
        servers.clear();
        api.reset();
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    RoomServerProcess startRoomServer() {
        RoomServerProcess server;
        server.child = std::make_unique<Child>(
            std::vector<std::string>{"rooms", "--db", database, "--room-port", "0",
                                     "--heartbeat-timeout", "3000", "--log-level", "info"});
        const std::string line = server.child->readLine();
        // "room server ID on room port P"
        const auto start = std::string("room server ").size();
        const auto end = line.find(' ', start);
        if (!line.starts_with("room server ") || end == std::string::npos) {
            ADD_FAILURE() << "the room server said: " << line;
            return server;
        }
        server.serverId = line.substr(start, end - start);
        server.port = lastNumber(line);
        return server;
    }

    Player& signIn(const std::string& username) {
        players.push_back(std::make_unique<Player>());
        players.back()->client = backend->signIn(username);
        return *players.back();
    }

    // Where the shared database says a room lives.
    std::string serverOf(const std::string& roomId) {
        devserver::Database db(database);
        devserver::RoomDirectory directory(db, "zor-local");
        const auto room = directory.findRoom(roomId);
        return room ? room->serverId : std::string();
    }

    struct Meeting {
        std::string matchId;
        // The servers of the matchmaking room and of the match room.
        std::string matchmaker;
        std::string matchServer;
    };

    // Two players meet in the matchmaking room, join the match room it names and exchange a
    // hand.
    Meeting meetAndPlay(const std::string& first, const std::string& second) {
        Meeting meeting;
        Player& ana = signIn(first);
        Player& bia = signIn(second);
        ana.createJoin("$service-room$", "MatchClassic");
        EXPECT_TRUE(
            testsupport::waitFor(loop, [&] { return ana.joins == 1 || !ana.errors.empty(); }));
        meeting.matchmaker = serverOf("$service-room$");
        bia.createJoin("$service-room$", "MatchClassic");
        EXPECT_TRUE(testsupport::waitFor(loop, [&] {
            return (ana.find("gameFound") && bia.find("gameFound")) || !ana.errors.empty() ||
                   !bia.errors.empty();
        }));
        if (!ana.find("gameFound") || !bia.find("gameFound")) {
            ADD_FAILURE() << "no gameFound; errors " << ana.errors.size() << "+"
                          << bia.errors.size()
                          << (ana.errors.empty() ? "" : ": " + ana.errors[0].message());
            return meeting;
        }
        const std::string matchId = ana.find("gameFound")->getString(0);
        meeting.matchId = matchId;
        meeting.matchServer = serverOf(matchId);
        EXPECT_EQ(bia.find("gameFound")->getString(0), matchId);

        ana.received.clear();
        bia.received.clear();
        ana.createJoin(matchId, "Play");
        bia.createJoin(matchId, "Play");
        EXPECT_TRUE(testsupport::waitFor(loop, [&] {
            return (ana.joins == 2 && bia.joins == 2) || !ana.errors.empty() || !bia.errors.empty();
        }));
        ana.connection->send("hand", "102");
        EXPECT_TRUE(testsupport::waitFor(loop, [&] { return bia.find("hand") != nullptr; }));
        EXPECT_EQ(bia.received.at(0), velloro::Message("hand", "102"));
        EXPECT_TRUE(ana.errors.empty()) << ana.errors.at(0).message();
        EXPECT_TRUE(bia.errors.empty()) << bia.errors.at(0).message();
        return meeting;
    }

    fs::path folder;
    std::string database;
    std::unique_ptr<Child> api;
    std::vector<RoomServerProcess> servers;
    std::string apiBaseUrl;

    std::shared_ptr<platform::runtime::ManualClock> clientClock =
        std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::EventLoop loop{clientClock};
    std::unique_ptr<testsupport::BackendClient> backend;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(RoomServerProcesses, PlayersMeetAndPlayAcrossServersAndALostServerHandsItsRoomsOn) {
    const Meeting first = meetAndPlay("ana", "bia");
    ASSERT_FALSE(first.matchId.empty());
    const std::vector<std::string> ids = {servers[0].serverId, servers[1].serverId};
    ASSERT_NE(std::find(ids.begin(), ids.end(), first.matchmaker), ids.end());
    // The matchmaking room's server held it and its two players when the match room was
    // placed, so the match went to the other, less loaded server.
    EXPECT_NE(first.matchServer, first.matchmaker);
    ASSERT_NE(std::find(ids.begin(), ids.end(), first.matchServer), ids.end());
    RoomServerProcess& doomed = servers[0].serverId == first.matchmaker ? servers[0] : servers[1];
    RoomServerProcess& survivor = &doomed == &servers[0] ? servers[1] : servers[0];

    // A player waits in the matchmaking room, on the same server as before (the stable rule).
    Player& eve = signIn("eve");
    eve.createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return eve.joins == 1 || !eve.errors.empty(); }));
    EXPECT_EQ(serverOf("$service-room$"), doomed.serverId);

    // Its server is killed: the waiting player loses the connection, and the other server
    // drops the killed one, with its rooms, once its heartbeat is past the timeout.
    doomed.child->kill(SIGKILL);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !eve.connection->connected(); }));
    ASSERT_TRUE(survivor.child->waitForLog("dropped 1 room servers")) << survivor.child->log();
    EXPECT_EQ(serverOf("$service-room$"), "") << "the matchmaking room went with its server";

    // The next players meet on the server left, and play there.
    const Meeting second = meetAndPlay("cid", "dan");
    ASSERT_FALSE(second.matchId.empty());
    EXPECT_EQ(second.matchmaker, survivor.serverId);
    EXPECT_EQ(second.matchServer, survivor.serverId);

    // The first match was on the server left, and goes on.
    Player& ana = *players[0];
    Player& bia = *players[1];
    ana.connection->send("hand", "104");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return bia.received.size() >= 2; }));
    EXPECT_EQ(bia.received.back(), velloro::Message("hand", "104"));

    // A clean stop takes the server out of the database at once, with its rooms, and ends
    // well (under the leak checker too).
    EXPECT_EQ(survivor.child->kill(SIGTERM), 0) << survivor.child->log();
    EXPECT_EQ(api->kill(SIGTERM), 0) << api->log();
    devserver::Database db(database);
    for (const char* table : {"room_servers", "shared_rooms"}) {
        auto rows = db.prepare(std::string("SELECT COUNT(*) FROM ") + table);
        ASSERT_TRUE(rows.step());
        EXPECT_EQ(rows.int64(0), 0) << table;
        rows.run();
    }
}

}  // namespace
