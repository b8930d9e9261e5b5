// Room servers of their own in one process, on one shared database and the manual clock: what
// their heartbeats write, and what a clean stop and a lapsed heartbeat leave behind.

#include "server/RoomServer.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/Clock.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/RoomSchema.h"
#include "server/rooms/SharedRoomCatalogue.h"
#include "server/storage/Storage.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/TestDatabase.h"

namespace devserver::testing {
namespace {

class RoomServers : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        clock->set(1'700'000'000'000.0);
        // Servers of their own open the database each: an in-memory one would be theirs.
        shared = std::make_unique<SharedTestDatabase>();
        database = shared->location();
        storage = std::make_unique<Storage>(database);
        directory = std::make_unique<RoomDirectory>(storage->database(), "zor-local");
    }
    void TearDown() override {
        servers.clear();
        directory.reset();
        storage.reset();
        shared.reset();
    }

    RoomServer& start(const std::string& id, const std::string& publicAddress = {},
                      int roomPort = 0, bool withMetrics = false,
                      std::size_t connectionsPerAddress = kConnectionsPerAddress) {
        RoomServerConfig config;
        config.maxConnectionsPerAddress = connectionsPerAddress;
        config.roomPort = roomPort;
        config.databasePath = database;
        config.clock = clock;
        config.serverId = id;
        config.publicAddress = publicAddress;
        config.heartbeatTimeoutMs = 3000;
        config.beatOnItsOwn = false;
        if (withMetrics) {
            config.metricsPort = 0;
        }
        servers.push_back(std::make_unique<RoomServer>());
        servers.back()->start(config);
        return *servers.back();
    }
    std::vector<std::string> live() {
        std::vector<std::string> ids;
        for (const auto& server : directory->liveServers(now())) {
            ids.push_back(server.serverId + "@" + server.address);
        }
        return ids;
    }
    std::int64_t now() const { return static_cast<std::int64_t>(clock->nowMs()); }
    std::size_t rowsOf(const std::string& table) {
        return devserver::testing::rowsOf(storage->database(), table);
    }

    std::shared_ptr<platform::runtime::ManualClock> clock =
        std::make_shared<platform::runtime::ManualClock>();
    std::unique_ptr<SharedTestDatabase> shared;
    std::string database;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<RoomDirectory> directory;
    std::vector<std::unique_ptr<RoomServer>> servers;
};

class Waiting final : public RoomPlayer {
  public:
    explicit Waiting(std::string user) : user_(std::move(user)) {}
    std::uint64_t connectionId() const override { return 1; }
    const std::string& userId() const override { return user_; }
    void send(const velloro::Message&) override {}
    void closeAfterSending() override { closing = true; }
    bool closing = false;

  private:
    std::string user_;
};

// Puts the player into the room on its server, with a key made for it.
void enter(RoomServer& server, const SharedRoom& room, Waiting& player, RoomDirectory& directory,
           std::int64_t nowMs) {
    const auto key = directory.issueKey(room, player.userId(), {}, nowMs, nowMs + 60000);
    ASSERT_TRUE(key);
    server.withRooms([&](RoomRegistry& rooms) {
        const auto ticket = rooms.redeemJoinKey(*key);
        ASSERT_TRUE(ticket);
        EXPECT_FALSE(rooms.enter(*ticket, player, nullptr));
    });
}

TEST_F(RoomServers, HeartbeatsKeepAServerLiveAndTheLiveOnesDropOneThatStopped) {
    RoomServer& a = start("rs-a", "[::1]");
    RoomServer& b = start("rs-b");
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-a@::1", "rs-b@127.0.0.1"}))
        << "registered at start, with the address clients connect to";
    EXPECT_NE(a.port(), b.port());

    // a hangs (it beats no more); b beats on. A player is in one of a's rooms.
    const SharedRoom placed{"lobby", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    const SharedRoom joined{"joined", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    ASSERT_EQ(directory->insertRoom(placed, now()), RoomDirectory::Insertion::Added);
    ASSERT_EQ(directory->insertRoom(joined, now()), RoomDirectory::Insertion::Added);
    Waiting ana("ana");
    enter(a, joined, ana, *directory, now());
    clock->advance(2000);
    b.beat();
    clock->advance(1001);
    b.beat();
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-b@127.0.0.1"}));
    EXPECT_FALSE(directory->findRoom("lobby")) << "dropped with its server";

    // a comes back to life: its next beat registers it again, with the room its player is
    // still in (and not the one nobody joined).
    a.beat();
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-a@::1", "rs-b@127.0.0.1"}));
    const auto restored = directory->overview(now());
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].id, "joined");
    EXPECT_EQ(restored[0].players, (std::vector<std::string>{"ana"}));
    EXPECT_EQ(restored[0].serverId, "rs-a");

    // A clean stop goes at once, before any timeout.
    b.stop();
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-a@::1"}));
    a.withRooms([&](RoomRegistry& rooms) { rooms.leave("joined", ana); });
}

// A port on loopback that nothing listens on now.
int freeLoopbackPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

TEST_F(RoomServers, AServerStartedWhereOneDiedTakesItsPlaceAtOnce) {
    // A server died on this port without a clean stop: its row, a room and a key stay for its
    // heartbeat timeout. Rows at the same address on another port, or at another address on
    // this port, are other servers'.
    const int port = freeLoopbackPort();
    const int elsewhere = port == 65535 ? port - 1 : port + 1;
    directory->registerServer("rs-dead", "127.0.0.1", port, now(), 3000);
    directory->registerServer("rs-other-port", "127.0.0.1", elsewhere, now(), 3000);
    directory->registerServer("rs-other-host", "10.0.0.7", port, now(), 3000);
    const SharedRoom lobby{"lobby", "Relay", "rs-dead", true, false, {}, std::nullopt, "", 0, {}};
    ASSERT_EQ(directory->insertRoom(lobby, now()), RoomDirectory::Insertion::Added);
    ASSERT_TRUE(directory->issueKey(lobby, "ana", {}, now(), now() + 60000));

    RoomServer& restarted = start("rs-new", {}, port);
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-new@127.0.0.1", "rs-other-host@10.0.0.7",
                                                "rs-other-port@127.0.0.1"}));
    EXPECT_FALSE(directory->findRoom("lobby")) << "the dead server's rooms go with it";
    EXPECT_EQ(rowsOf("room_join_keys"), 0u) << "and the keys into them";

    // Registering again after a stall leaves the rows of others at its address alone.
    directory->registerServer("rs-twin", "127.0.0.1", port, now(), 3000);
    directory->unregisterServer("rs-new");
    restarted.beat();
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-new@127.0.0.1", "rs-other-host@10.0.0.7",
                                                "rs-other-port@127.0.0.1", "rs-twin@127.0.0.1"}));
}

TEST_F(RoomServers, ABeatSweepsExpiredKeysAndRoomsNobodyJoined) {
    RoomServer& a = start("rs-a");
    const SharedRoom waiting{"waiting", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    const SharedRoom awaited{"awaited", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    ASSERT_EQ(directory->insertRoom(waiting, now()), RoomDirectory::Insertion::Added);
    ASSERT_EQ(directory->insertRoom(awaited, now()), RoomDirectory::Insertion::Added);
    const RoomServiceLimits limits;
    clock->advance(limits.unjoinedRoomLifetimeMs - 1000);
    const auto key = directory->issueKey(
        awaited, "ana", {}, now(), now() + static_cast<std::int64_t>(limits.joinKeyLifetimeMs));
    ASSERT_TRUE(key);
    clock->advance(2000);
    a.beat();
    EXPECT_FALSE(directory->findRoom("waiting")) << "nobody came within its lifetime";
    EXPECT_TRUE(directory->findRoom("awaited")) << "a key still leads into it";
    clock->advance(limits.joinKeyLifetimeMs);
    a.beat();
    EXPECT_FALSE(directory->findRoom("awaited"));
    EXPECT_EQ(directory->pendingKeysOf("ana", now() - 1000000), 0u) << "the expired key went";
}

TEST_F(RoomServers, ARoomThatAnOperatorClosesEndsItsPlayersConnectionsAtTheNextBeat) {
    RoomServer& a = start("rs-a");
    const SharedRoom lobby{"lobby", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    const SharedRoom empty{"empty", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    ASSERT_EQ(directory->insertRoom(lobby, now()), RoomDirectory::Insertion::Added);
    ASSERT_EQ(directory->insertRoom(empty, now()), RoomDirectory::Insertion::Added);
    Waiting ana("ana");
    enter(a, lobby, ana, *directory, now());
    const auto overview = directory->overview(now());
    ASSERT_EQ(overview.size(), 2u);
    EXPECT_EQ(overview[0].id, "empty");
    EXPECT_TRUE(overview[0].players.empty());
    EXPECT_EQ(overview[1].players, (std::vector<std::string>{"ana"}));

    EXPECT_TRUE(directory->requestClose("lobby"));
    EXPECT_TRUE(directory->requestClose("empty"));
    EXPECT_FALSE(directory->requestClose("no-such-room"));
    EXPECT_FALSE(ana.closing) << "nothing happens before the server beats";
    a.beat();
    EXPECT_TRUE(ana.closing);
    EXPECT_FALSE(directory->findRoom("empty")) << "a room nobody joined goes at once";
    a.withRooms([&](RoomRegistry& rooms) { rooms.leave("lobby", ana); });
    EXPECT_FALSE(directory->findRoom("lobby")) << "and the other with its last player";
}

// Several API servers, each on a connection of its own, make rooms and keys for one user at the
// same moment: each limit is counted under the database's write lock, so together they reach it
// exactly, never past it.
// An API server of its own on the shared database: its connection, directory and catalogue.
struct ApiServer {
    Storage storage;
    RoomDirectory directory;
    SharedRoomCatalogue catalogue;
    ApiServer(const std::string& database, const platform::runtime::Clock& clock,
              const RoomServiceLimits& limits)
        : storage(database),
          directory(storage.database(), "zor-local"),
          catalogue(directory, clock, limits) {}
};

TEST_F(RoomServers, ThePerUserLimitsHoldWhenApiServersAskAtOnce) {
    directory->registerServer("rs-a", "127.0.0.1", 7001, now(), 24ll * 60 * 60 * 1000);
    const RoomServiceLimits limits;
    constexpr int kServers = 4;
    std::vector<std::unique_ptr<ApiServer>> api;
    for (int i = 0; i < kServers; ++i) {
        api.push_back(std::make_unique<ApiServer>(database, *clock, limits));
    }
    const auto open = api[0]->catalogue.createRoom("open", "Relay", true, {}, false, "ana");
    ASSERT_FALSE(open.second);

    const auto atOnce = [&](const std::function<bool(SharedRoomCatalogue&)>& ask) {
        std::atomic<std::size_t> granted{0};
        std::vector<std::thread> threads;
        for (const auto& server : api) {
            threads.emplace_back([&, raw = server.get()] {
                for (std::size_t i = 0; i < limits.maxRoomsPerUser; ++i) {
                    if (ask(raw->catalogue)) {
                        ++granted;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        return granted.load();
    };
    EXPECT_EQ(atOnce([](SharedRoomCatalogue& rooms) {
                  return !rooms.createRoom("", "Relay", true, {}, false, "mallory").second;
              }),
              limits.maxRoomsPerUser);
    EXPECT_EQ(atOnce([](SharedRoomCatalogue& rooms) {
                  return !rooms.issueJoinKey("open", "mallory", {}).second;
              }),
              limits.maxPendingKeysPerUser);
    EXPECT_EQ(directory->pendingKeysOf("mallory", now()), limits.maxPendingKeysPerUser);
}

// Accounts cost nothing, so the rooms of one client address are counted whatever accounts it
// uses, in the database, by every API server together; a room that goes gives its place back.
TEST_F(RoomServers, ThePerAddressLimitHoldsWhenApiServersAskAtOnce) {
    directory->registerServer("rs-a", "127.0.0.1", 7001, now(), 24ll * 60 * 60 * 1000);
    RoomServiceLimits limits;
    limits.maxRoomsPerAddress = 6;
    std::vector<std::unique_ptr<ApiServer>> api;
    for (int i = 0; i < 4; ++i) {
        api.push_back(std::make_unique<ApiServer>(database, *clock, limits));
    }
    std::atomic<int> made{0};
    std::atomic<int> refusedForTheAddress{0};
    std::vector<std::thread> threads;
    for (std::size_t server = 0; server < api.size(); ++server) {
        threads.emplace_back([&, server] {
            for (int i = 0; i < 4; ++i) {
                const std::string user = "free" + std::to_string(server) + "-" + std::to_string(i);
                const auto [id, refused] = api[server]->catalogue.createRoom(
                    "", "Relay", true, {}, false, user, "203.0.113.5");
                if (!refused) {
                    ++made;
                } else if (refused->message.find("this address") != std::string::npos) {
                    ++refusedForTheAddress;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), 6);
    EXPECT_EQ(refusedForTheAddress.load(), 10);
    const auto fromElsewhere =
        api[0]->catalogue.createRoom("elsewhere", "Relay", true, {}, false, "ana", "198.51.100.7");
    EXPECT_FALSE(fromElsewhere.second) << "another address is not held up";

    std::string oneOfThem;
    auto rows = storage->database().prepare(
        "SELECT room_id, creator_address FROM shared_rooms WHERE room_id <> 'elsewhere'");
    while (rows.step()) {
        EXPECT_EQ(rows.text(1).find("203.0.113"), std::string::npos)
            << "only a digest of the address is stored";
        oneOfThem = rows.text(0);
    }
    directory->dropRoom(oneOfThem, "rs-a");
    EXPECT_FALSE(
        api[1]->catalogue.createRoom("", "Relay", true, {}, false, "late", "203.0.113.5").second)
        << "a room that went gave its place back";
}

// A room server of its own keeps each client address to its share of connections too.
TEST_F(RoomServers, OneAddressHoldsItsShareOfARoomServersConnections) {
    const RoomServer& server = start("rs-a", {}, 0, false, 2);
    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint port(boost::asio::ip::make_address("127.0.0.1"),
                                              server.port());
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        held.back()->connect(port);
    }
    // Bounds a broken run only: the server closes the third at once.
    const timeval patience{30, 0};
    setsockopt(held.back()->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char byte = 0;
    boost::system::error_code error;
    held.back()->read_some(boost::asio::buffer(&byte, 1), error);
    EXPECT_TRUE(error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
        << error.message();
}

// The database failed for a moment as the last player left, so the room's row stayed behind
// with its player; the server's next beat drops the rows of rooms it no longer holds, which would
// otherwise count against their creator and its load while it lives.
TEST_F(RoomServers, ABeatDropsTheRowOfARoomThatWentWhileTheDatabaseFailed) {
    RoomServer& a = start("rs-a");
    const SharedRoom lobby{"lobby", "Relay", "rs-a", true, false, {}, std::nullopt, "ana", 0, {}};
    const SharedRoom kept{"kept", "Relay", "rs-a", true, false, {}, std::nullopt, "ana", 0, {}};
    ASSERT_EQ(directory->insertRoom(lobby, now()), RoomDirectory::Insertion::Added);
    ASSERT_EQ(directory->insertRoom(kept, now()), RoomDirectory::Insertion::Added);
    Waiting ana("ana");
    Waiting bia("bia");
    enter(a, lobby, ana, *directory, now());
    enter(a, kept, bia, *directory, now());

    storage->database().execute("DROP TABLE room_join_keys");
    a.withRooms([&](RoomRegistry& rooms) { rooms.leave("lobby", ana); });
    storage->database().execute(kSharedRoomSchema);
    ASSERT_TRUE(directory->findRoom("lobby")) << "the failed write left the row";

    a.beat();
    EXPECT_FALSE(directory->findRoom("lobby"));
    ASSERT_TRUE(directory->findRoom("kept")) << "a room with players keeps its row";
    EXPECT_EQ(directory->findRoom("kept")->onlineUsers, 1u);
    a.withRooms([&](RoomRegistry& rooms) { rooms.leave("kept", bia); });
}

// A room server of its own shows, at /metrics of its own port, its rooms with their players
// and the database's failures that its beats met.
TEST_F(RoomServers, ItsMetricsShowItsRoomsPlayersAndDatabaseFailures) {
    RoomServer& a = start("rs-a", {}, 0, true);
    ASSERT_NE(a.metricsPort(), 0);
    EXPECT_EQ(start("rs-b").metricsPort(), 0) << "none unless asked for";
    const SharedRoom joined{"joined", "Relay", "rs-a", true, false, {}, std::nullopt, "", 0, {}};
    ASSERT_EQ(directory->insertRoom(joined, now()), RoomDirectory::Insertion::Added);
    Waiting ana("ana");
    enter(a, joined, ana, *directory, now());
    const auto scrape = [&a] {
        const HttpAnswer answer = get(a.metricsPort(), "/metrics");
        EXPECT_EQ(answer.status, 200);
        return answer.body;
    };
    const std::string before = scrape();
    for (const char* line : {"\nvelloro_rooms 1\n", "\nvelloro_room_players 1\n",
                             "\nvelloro_database_errors_total 0\n"}) {
        EXPECT_NE(before.find(line), std::string::npos) << line << before;
    }

    storage->database().execute("DROP TABLE room_join_keys");
    a.beat();
    const std::string after = scrape();
    EXPECT_NE(after.find("\nvelloro_database_errors_total 1\n"), std::string::npos) << after;
    EXPECT_EQ(get(a.metricsPort(), "/health").body, "ok\n");
    EXPECT_EQ(get(a.metricsPort(), "/api/85").status, 404) << "it serves no API";
    a.withRooms([&](RoomRegistry& rooms) { rooms.leave("joined", ana); });
}

}  // namespace
}  // namespace devserver::testing
