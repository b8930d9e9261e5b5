// The rooms of room servers that run as processes of their own, as the shared database holds
// them: heartbeats and their expiry, the stable choice of the matchmaking room's server, the
// least loaded choice of the others, key redemption and the per-user limits, on SQLite and on
// PostgreSQL, with the manual clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/RoomTypes.h"
#include "platform/runtime/Clock.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/SharedRoomCatalogue.h"
#include "server/storage/Storage.h"
#include "tests/server/TestDatabase.h"

namespace devserver::testing {
namespace {

// Handed to each registration and beat in this file. A server is live while the clock is at most
// this far past its last beat: after 3000 ms it still counts, at 3001 ms it does not, which is why
// the tests step by this value plus one.
constexpr std::int64_t kTimeoutMs = 3000;
const std::string kService(velloro::rooms::kServiceRoomId);

// Stands in for a client's connection. It keeps what it is sent and only notes a request to close,
// so a player told to go stays in its room until the test calls leave for it, as a real
// connection's end would.
class Player final : public RoomPlayer {
  public:
    Player(std::uint64_t id, std::string user) : id_(id), user_(std::move(user)) {}
    std::uint64_t connectionId() const override { return id_; }
    const std::string& userId() const override { return user_; }
    void send(const velloro::Message& message) override { sent.push_back(message); }
    void closeAfterSending() override { closing = true; }

    std::vector<velloro::Message> sent;
    bool closing = false;

  private:
    std::uint64_t id_;
    std::string user_;
};

// The catalogue works through the directory, and the directory through the storage's connection.
// Members are destroyed in reverse order of declaration, so each goes before what it was built on,
// and the clock goes last.
class SharedRooms : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        // Every time in a test is this start plus the test's own advances, so the expiry edges can
        // be hit to the millisecond.
        clock.set(1'700'000'000'000.0);
        url = testDatabase();
        storage = std::make_unique<Storage>(url);
        directory = std::make_unique<RoomDirectory>(storage->database(), "zor-local");
        api = std::make_unique<SharedRoomCatalogue>(*directory, clock);
    }

    std::int64_t now() const { return static_cast<std::int64_t>(clock.nowMs()); }
    // Writes a server's row and nothing more: no process or socket stands behind the port, and the
    // row lapses unless the test calls heartbeat for it.
    void start(const std::string& id, int port) {
        directory->registerServer(id, "127.0.0.1", port, now(), kTimeoutMs);
    }
    std::vector<std::string> live() {
        std::vector<std::string> ids;
        for (const auto& server : directory->liveServers(now())) {
            ids.push_back(server.serverId);
        }
        return ids;
    }
    // An absent room gives an empty string, so a comparison with a server's id fails as an
    // ordinary expectation instead of reading an empty optional.
    std::string serverOf(const std::string& roomId) {
        const auto room = directory->findRoom(roomId);
        return room ? room->serverId : std::string();
    }
    // The message is read only when the expectation fails, which is when there is a refusal to
    // read it from. The test then goes on with an empty id.
    std::string made(RoomCatalogue::Result<std::string> result) {
        EXPECT_FALSE(result.second) << result.second->message;
        return result.first.value_or("");
    }
    // Asks for a new key at each call, and that key counts as pending for the user until it is
    // redeemed or expires. A refusal fails the test and yields an empty grant.
    JoinGrant granted(const std::string& roomId, const std::string& userId) {
        auto [grant, refused] = api->issueJoinKey(roomId, userId, {});
        EXPECT_FALSE(refused) << refused->message;
        return grant.value_or(JoinGrant{});
    }
    std::size_t rowsOf(const std::string& table) {
        // Inside the class the plain name finds this member first and hides the free function, so
        // the call has to be qualified.
        return devserver::testing::rowsOf(storage->database(), table);
    }

    platform::runtime::ManualClock clock;
    std::string url;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<RoomDirectory> directory;
    std::unique_ptr<SharedRoomCatalogue> api;
};

TEST_F(SharedRooms, AServerThatStopsBeatingIsDroppedWithItsRoomsAndACleanStopGoesAtOnce) {
    start("rs-a", 7001);
    start("rs-b", 7002);
    start("rs-c", 7003);
    const std::string onA = made(api->createRoom("on-a", "Relay", true, {}, false, "ana"));
    ASSERT_EQ(serverOf(onA), "rs-a") << "the least loaded, the lowest id among equals";
    granted(onA, "bia");

    clock.advance(2000);
    EXPECT_TRUE(directory->heartbeat("rs-b", now(), kTimeoutMs));
    EXPECT_TRUE(directory->heartbeat("rs-c", now(), kTimeoutMs));
    // The clock now stands 3000 ms after the start. rs-a last beat at 0 and is on its edge; rs-b
    // and rs-c beat at 2000 and last until 5000.
    clock.advance(kTimeoutMs - 2000);
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-a", "rs-b", "rs-c"}))
        << "live up to the last millisecond of its timeout";
    EXPECT_EQ(directory->dropDeadServers(now()), 0u);

    clock.advance(1);
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-b", "rs-c"}));
    EXPECT_EQ(directory->dropDeadServers(now()), 1u);
    EXPECT_FALSE(directory->findRoom(onA)) << "its rooms go with it";
    EXPECT_EQ(rowsOf("room_join_keys"), 0u) << "and the keys into them";
    // A beat renews an existing row and does not make a new one, so a server that was dropped has
    // to register again; rs-a stays out of the live list below.
    EXPECT_FALSE(directory->heartbeat("rs-a", now(), kTimeoutMs))
        << "a dropped server learns it at its next beat";
    EXPECT_EQ(api->issueJoinKey(onA, "bia", {}).second->code, ErrorCode::UnknownRoom);

    // rs-a is gone and the other two are empty, so the tie goes to the lower id, rs-b. Its
    // unregistering then takes effect with no advance of the clock and no drop of dead servers.
    const std::string onB = made(api->createRoom("on-b", "Relay", true, {}, false, "ana"));
    ASSERT_EQ(serverOf(onB), "rs-b");
    directory->unregisterServer("rs-b");
    EXPECT_EQ(live(), (std::vector<std::string>{"rs-c"}));
    EXPECT_FALSE(directory->findRoom(onB));

    directory->unregisterServer("rs-c");
    const auto refused = api->createOrFindRoom(kService, "MatchClassic", false, {}, false, "ana");
    ASSERT_TRUE(refused.second);
    EXPECT_EQ(refused.second->code, ErrorCode::NoServersAvailable);
}

// The choice is a function of the service's name, the room and the set of servers, with no row
// read. As in rendezvous hashing, taking a server out changes only the choices it had won.
TEST_F(SharedRooms, TheStableRuleAgreesEverywhereAndMovesOnlyTheRoomsOfAServerThatGoes) {
    const std::vector<std::string> servers = {"rs-a", "rs-b", "rs-c", "rs-d"};
    std::map<std::string, std::string> before;
    std::set<std::string> used;
    for (int i = 0; i < 64; ++i) {
        const std::string room = "room-" + std::to_string(i);
        const auto chosen = RoomDirectory::rendezvousChoice("zor-local", room, servers);
        ASSERT_TRUE(chosen);
        std::vector<std::string> reversed(servers.rbegin(), servers.rend());
        EXPECT_EQ(RoomDirectory::rendezvousChoice("zor-local", room, reversed), chosen)
            << "the order of the list does not matter";
        before[room] = *chosen;
        used.insert(*chosen);
    }
    // Also keeps the second half meaningful: unless rs-b had won some of the 64 rooms, the branch
    // for the server that goes would not run.
    EXPECT_EQ(used.size(), servers.size()) << "rooms spread over every server";

    const std::vector<std::string> withoutB = {"rs-a", "rs-c", "rs-d"};
    for (const auto& [room, server] : before) {
        const auto after = RoomDirectory::rendezvousChoice("zor-local", room, withoutB);
        if (server == "rs-b") {
            EXPECT_NE(after, "rs-b");
        } else {
            EXPECT_EQ(after, server) << room << " stays where it was";
        }
    }
    EXPECT_NE(RoomDirectory::rendezvousChoice("zor-local", kService, servers), std::nullopt);
    // With no servers there is no choice, and callers get an empty optional to check before they
    // use it.
    EXPECT_EQ(RoomDirectory::rendezvousChoice("zor-local", kService, {}), std::nullopt);
}

TEST_F(SharedRooms, TheLeastLoadedServerCountsRoomsAndPlayers) {
    struct Case {
        const char* what;
        std::vector<RoomServerEntry> servers;
        std::optional<std::string> chosen;
    };
    // Address and port are the same for all, so the cases differ only in id, rooms and players.
    const auto server = [](const char* id, std::size_t rooms, std::size_t players) {
        return RoomServerEntry{id, "127.0.0.1", 7000, 0, rooms, players};
    };
    // Load is rooms plus players, each weighing one. In the fourth case 3 + 3 = 6 loses to 5 + 0 =
    // 5, though rs-a has fewer rooms; in the last both come to 4, and rs-a wins although it is
    // listed second.
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"fewer players", {server("rs-a", 1, 9), server("rs-b", 1, 2)}, "rs-b"},
        {"fewer rooms", {server("rs-a", 4, 0), server("rs-b", 1, 0)}, "rs-b"},
        {"rooms and players add up", {server("rs-a", 3, 3), server("rs-b", 5, 0)}, "rs-b"},
        {"a tie goes to the lower id", {server("rs-b", 2, 2), server("rs-a", 1, 3)}, "rs-a"},
    };
    for (const Case& c : cases) {
        const auto least = RoomDirectory::leastLoaded(c.servers);
        EXPECT_EQ(least ? std::optional(least->serverId) : std::nullopt, c.chosen) << c.what;
    }

    // What was placed counts at once, before any player comes, and so do the players.
    start("rs-a", 7001);
    start("rs-b", 7002);
    const std::string first = api->placePrivateRoom("Play", {"ana", "bia"}, false, "rs-a");
    // rs-a already holds one room and rs-b none, so this one goes to rs-b. The server named in the
    // last argument does not pin the room to itself.
    const std::string second = api->placePrivateRoom("Play", {"cid", "dan"}, false, "rs-a");
    EXPECT_EQ(serverOf(first), "rs-a");
    EXPECT_EQ(serverOf(second), "rs-b");
    directory->setPlayers(second, serverOf(second), {"cid", "dan"});
    // rs-a stands at 1 + 0 = 1 and rs-b at 1 + 2 = 3, so the third room goes back to rs-a. Without
    // the players written just before, the two would tie.
    EXPECT_EQ(serverOf(api->placePrivateRoom("Play", {"eva", "fay"}, false, "rs-a")), "rs-a");
    const auto servers = directory->liveServers(now());
    // Guards the indexing below, which also relies on the live servers coming in order of id: rs-a
    // first, then rs-b.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].rooms, 2u);
    EXPECT_EQ(servers[1].players, 2u);

    // A private room is for its players alone.
    EXPECT_EQ(api->issueJoinKey(first, "mallory", {}).second->code, ErrorCode::RoomIsFull);
    EXPECT_EQ(granted(first, "ana").endpoint.port, 7001);
}

TEST_F(SharedRooms, TheMatchmakingRoomStaysOnItsServerWhileItLivesThenMoves) {
    start("rs-a", 7001);
    const std::string service =
        made(api->createOrFindRoom(kService, "MatchClassic", false, {}, false, "ana"));
    EXPECT_EQ(serverOf(service), "rs-a");
    // A server that comes later does not split the players waiting in it, whatever the rule.
    start("rs-b", 7002);
    start("rs-c", 7003);
    // Three servers live now, and the rule over all of them might pick another than rs-a. The
    // existing row wins over the rule as long as its server lives.
    EXPECT_EQ(made(api->createOrFindRoom(kService, "MatchClassic", false, {}, false, "bia")),
              kService);
    EXPECT_EQ(granted(kService, "bia").endpoint.port, 7001);
    // The id is taken by a room of another type; the caller is refused rather than given a room it
    // did not ask for.
    EXPECT_EQ(api->createOrFindRoom(kService, "Play", false, {}, false, "bia").second->code,
              ErrorCode::UnknownRoomType);

    // rs-a is killed: the others beat, it does not. A listing just before its timeout drops
    // nothing, and the join just after it comes before the next drop of dead servers: the
    // join itself finds the room's server gone.
    clock.advance(kTimeoutMs - 500);
    EXPECT_TRUE(api->listRooms("", {}, 0, 0, false).empty());
    clock.advance(500);
    directory->heartbeat("rs-b", now(), kTimeoutMs);
    directory->heartbeat("rs-c", now(), kTimeoutMs);
    // At 3001 ms rs-a is one millisecond past its timeout, while rs-b and rs-c beat at 3000 and
    // last until 6000.
    clock.advance(1);
    made(api->createOrFindRoom(kService, "MatchClassic", false, {}, false, "cid"));
    const std::string moved = serverOf(kService);
    // The expected server is worked out by the rule over the two that still live, so the test does
    // not depend on which of them wins; the port checked next follows from it.
    EXPECT_EQ(moved, RoomDirectory::rendezvousChoice("zor-local", kService, {"rs-b", "rs-c"}));
    EXPECT_EQ(granted(kService, "cid").endpoint.port, moved == "rs-b" ? 7002 : 7003);
}

TEST_F(SharedRooms, AKeyIsRedeemedOnceByItsOwnServerBeforeItExpires) {
    start("rs-a", 7001);
    start("rs-b", 7002);
    const std::string room =
        made(api->createRoom("lobby", "Relay", true, {{"mode", "duel"}}, false, "ana"));
    // Three keys for three users, made at the same moment and so with the same expiry: one to
    // redeem, one to leave until it lapses, one to present at the wrong server.
    const auto grant = granted(room, "bia");
    const std::string expired = granted(room, "cid").key;
    const std::string stolen = granted(room, "dan").key;
    EXPECT_EQ(grant.endpoint.port, 7001);

    // Only digests are stored: the key is nowhere in the table.
    auto cells = storage->database().prepare(
        "SELECT hex(key_hash), room_id, user_id FROM "
        "room_join_keys");
    while (cells.step()) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(cells.text(column).find(grant.key), std::string::npos);
        }
    }

    // The order of these two matters: the wrong server asks first, and the key must still work on
    // the right one afterwards. Otherwise a key shown at the wrong server would be lost to its
    // player.
    EXPECT_FALSE(directory->redeemKey(stolen, "rs-b", now())) << "made for another server";
    EXPECT_TRUE(directory->redeemKey(stolen, "rs-a", now())) << "a refusal does not use it up";

    const auto redeemed = directory->redeemKey(grant.key, "rs-a", now());
    ASSERT_TRUE(redeemed);
    // The ticket and the room's row come back together, data included, which gives a server that
    // has not held the room yet what it needs to set it up.
    EXPECT_EQ(redeemed->ticket.roomId, room);
    EXPECT_EQ(redeemed->ticket.userId, "bia");
    ASSERT_TRUE(redeemed->room);
    EXPECT_EQ(redeemed->room->data,
              (std::vector<std::pair<std::string, std::string>>{{"mode", "duel"}}));
    EXPECT_FALSE(directory->redeemKey(grant.key, "rs-a", now())) << "a key serves once";
    EXPECT_FALSE(directory->redeemKey("made-up", "rs-a", now()));

    // The fixture's catalogue was built with the default limits, so their key lifetime is the one
    // that applies to the key made above; one millisecond more puts it past its end.
    clock.advance(RoomServiceLimits().joinKeyLifetimeMs + 1);
    // Renews rs-a, so that the refusal rests on the age of the key and not on a lapsed server.
    directory->heartbeat("rs-a", now(), kTimeoutMs);
    EXPECT_FALSE(directory->redeemKey(expired, "rs-a", now())) << "past its lifetime";
}

TEST_F(SharedRooms, TheLimitsOfOneUserHoldAcrossApiServers) {
    start("rs-a", 7001);
    RoomServiceLimits limits;
    limits.maxRoomsPerUser = 3;
    limits.maxPendingKeysPerUser = 2;
    // Two API servers, each with a connection of its own on PostgreSQL (an in-memory SQLite
    // database is one connection).
    const auto otherStorage = onPostgres() ? std::make_unique<Storage>(url) : nullptr;
    SharedRoomCatalogue first(*directory, clock, limits);
    // On SQLite both directories share the fixture's connection, so there the test shows only that
    // the counts are not kept inside a catalogue; on PostgreSQL they go through two connections.
    RoomDirectory otherDirectory(otherStorage ? otherStorage->database() : storage->database(),
                                 "zor-local");
    SharedRoomCatalogue second(otherDirectory, clock, limits);

    // The two catalogues take turns: rooms one and three come from the first, room two from the
    // second, and the fourth request meets the limit of 3. A count kept by each catalogue would
    // stand at only 1 for the second and let it through.
    EXPECT_FALSE(first.createRoom("", "Relay", true, {}, false, "mallory").second);
    EXPECT_FALSE(second.createRoom("", "Relay", true, {}, false, "mallory").second);
    EXPECT_FALSE(first.createRoom("", "Relay", true, {}, false, "mallory").second);
    const auto tooMany = second.createRoom("", "Relay", true, {}, false, "mallory").second;
    ASSERT_TRUE(tooMany);
    // A user at a limit gets the same code as when no server lives, though rs-a is live here. Code
    // that handles this refusal cannot tell the two apart by the code alone.
    EXPECT_EQ(tooMany->code, ErrorCode::NoServersAvailable);
    const std::string open = made(second.createRoom("open", "Relay", true, {}, false, "ana"));

    // The limit is 2 pending keys: one from each catalogue fills it and the third is refused.
    // Redeeming this first key brings the count down to 1, so the request after it succeeds.
    const auto key = first.issueJoinKey(open, "mallory", {}).first;
    ASSERT_TRUE(key);
    EXPECT_TRUE(second.issueJoinKey(open, "mallory", {}).first);
    const auto keyRefused = first.issueJoinKey(open, "mallory", {}).second;
    ASSERT_TRUE(keyRefused);
    EXPECT_EQ(keyRefused->code, ErrorCode::NoServersAvailable);
    EXPECT_TRUE(second.issueJoinKey(open, "ana", {}).first) << "another user still joins";
    ASSERT_TRUE(directory->redeemKey(key->key, "rs-a", now()));
    EXPECT_TRUE(second.issueJoinKey(open, "mallory", {}).first) << "a used key is given back";

    EXPECT_EQ(second.createRoom("open", "Relay", true, {}, false, "ana").second->code,
              ErrorCode::RoomAlreadyExists)
        << "one id across API servers";
}

TEST_F(SharedRooms, ListingsComeFromTheDatabaseWithThePlayerCounts) {
    start("rs-a", 7001);
    for (int i = 0; i < 4; ++i) {
        // r0 and r2 get mode even, r1 and r3 odd. The hidden room is even as well, so the filtered
        // listing below would have three entries if it ignored visibility.
        made(api->createRoom("r" + std::to_string(i), "Lobby", true,
                             {{"mode", i % 2 == 0 ? "even" : "odd"}}, false, "ana"));
    }
    made(api->createRoom("hidden", "Lobby", false, {{"mode", "even"}}, false, "ana"));
    directory->setPlayers("r2", "rs-a", {"ana", "bia", "cid"});
    const auto listed = api->listRooms("Lobby", {{"mode", "even"}}, 0, 0, false);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "r0");
    EXPECT_EQ(listed[1].id, "r2");
    EXPECT_EQ(listed[1].onlineUsers, 3u);
    // Of r0 to r3, skipping one puts r1 first. Zeros in the same two places returned both matches
    // above, so zero there sets no limit.
    EXPECT_EQ(api->listRooms("Lobby", {}, 1, 1, false).at(0).id, "r1");
    EXPECT_TRUE(api->listRooms("Lobby", {}, 0, 0, true).empty());
    EXPECT_TRUE(api->listRooms("Other", {}, 0, 0, false).empty());
}

// Two room servers' registries on one database: players meet on the server of the matchmaking
// room and get a match room on the other, less loaded one, which takes it in from its row.
TEST_F(SharedRooms, RoomServersTakeTheirRoomsFromTheDatabase) {
    start("rs-a", 7001);
    start("rs-b", 7002);
    RoomRegistry a(clock);
    RoomRegistry b(clock);
    // Ties a registry to its server's id. From then on it redeems only keys made for that server
    // and writes its rooms' players to the shared rows.
    a.shareThrough(*directory, *api, "rs-a");
    b.shareThrough(*directory, *api, "rs-b");
    std::map<std::string, RoomRegistry*> registries = {{"rs-a", &a}, {"rs-b", &b}};

    made(api->createOrFindRoom(kService, "MatchClassic", false, {}, false, "ana"));
    // Which server gets the matchmaking room is left to the catalogue; the registries are looked
    // up by id so that the rest holds either way.
    const std::string serviceServer = serverOf(kService);
    RoomRegistry& service = *registries.at(serviceServer);
    const std::string otherServer = serviceServer == "rs-a" ? "rs-b" : "rs-a";
    RoomRegistry& other = *registries.at(otherServer);

    Player ana(1, "ana");
    Player bia(2, "bia");
    // The whole way in: a key from the catalogue, redeemed at the registry for a ticket, then
    // entry with the ticket, where a returned value is a refusal. A failed assertion in here ends
    // only this lambda, not the test.
    const auto enter = [&](RoomRegistry& registry, const std::string& room, Player& player) {
        const auto ticket = registry.redeemJoinKey(granted(room, player.userId()).key);
        ASSERT_TRUE(ticket);
        EXPECT_FALSE(registry.enter(*ticket, player, nullptr));
    };
    EXPECT_FALSE(other.redeemJoinKey(granted(kService, "ana").key))
        << "a key works on its own server only";
    enter(service, kService, ana);
    EXPECT_EQ(directory->findRoom(kService)->onlineUsers, 1u);
    // The second player completes the pair. The registry then places a private match room and
    // sends its id as the first field of a message, which is read below once it is known that
    // exactly one came.
    enter(service, kService, bia);
    ASSERT_EQ(ana.sent.size(), 1u);
    const std::string match = ana.sent[0].getString(0);
    EXPECT_EQ(serverOf(match), otherServer) << "the least loaded server";

    service.leave(kService, ana);
    service.leave(kService, bia);
    EXPECT_FALSE(directory->findRoom(kService)) << "an empty room's row goes";

    // New connections for the same users, as when clients move to the other server. The user ids
    // have to match, because the match room admits only the players it was placed for.
    Player ana2(3, "ana");
    Player bia2(4, "bia");
    enter(other, match, ana2);
    enter(other, match, bia2);
    EXPECT_EQ(other.playersIn(match), 2u);
    EXPECT_EQ(directory->findRoom(match)->onlineUsers, 2u);
    const auto overview = directory->overview(now());
    ASSERT_EQ(overview.size(), 1u) << "the matchmaking room went with its last player";
    EXPECT_EQ(overview[0].players, (std::vector<std::string>{"ana", "bia"}));
    EXPECT_EQ(overview[0].serverId, otherServer);
    // Both places are taken, so even a player the room was placed for gets no further key.
    EXPECT_EQ(api->issueJoinKey(match, "ana", {}).second->code, ErrorCode::RoomIsFull);
    other.deliver(match, ana2, velloro::Message("hand", "102"));
    ASSERT_FALSE(bia2.sent.empty());
    EXPECT_EQ(bia2.sent.back(), velloro::Message("hand", "102"));
}

// A room server that stalled past its heartbeat lost its rows; meanwhile the room's id was made
// again on another server. When it comes back, its players in the old room are sent away to join
// again, and nothing it does to its old room touches the other server's row or keys.
TEST_F(SharedRooms, AServerThatComesBackLeavesTheRowsOfAnotherServerAlone) {
    start("rs-a", 7001);
    start("rs-b", 7002);
    RoomRegistry a(clock);
    RoomRegistry b(clock);
    a.shareThrough(*directory, *api, "rs-a");
    b.shareThrough(*directory, *api, "rs-b");
    const auto enter = [&](RoomRegistry& registry, Player& player) {
        const auto ticket = registry.redeemJoinKey(granted("lobby", player.userId()).key);
        ASSERT_TRUE(ticket);
        EXPECT_FALSE(registry.enter(*ticket, player, nullptr));
    };

    made(api->createRoom("lobby", "Relay", true, {}, false, "ana"));
    ASSERT_EQ(serverOf("lobby"), "rs-a");
    Player ana(1, "ana");
    Player dan(2, "dan");
    enter(a, ana);
    enter(a, dan);

    // rs-a stalls past its timeout while rs-b beats on; the room is made again, on rs-b.
    clock.advance(kTimeoutMs + 1);
    // rs-b is itself one millisecond past its timeout here. A lapsed row that has not been dropped
    // can still be renewed, so this beat has to come before the drop; the other way round both
    // servers would go.
    ASSERT_TRUE(directory->heartbeat("rs-b", now(), kTimeoutMs));
    ASSERT_EQ(directory->dropDeadServers(now()), 1u);
    // The id is free because its row went with rs-a, and rs-b is the only live server. Registry a
    // still holds its old lobby in memory with ana and dan inside.
    made(api->createRoom("lobby", "Relay", true, {}, false, "bia"));
    ASSERT_EQ(serverOf("lobby"), "rs-b");
    Player cid(3, "cid");
    enter(b, cid);
    // Made before rs-a returns and redeemed at the very end, so it has to outlast the restore and
    // both departures below.
    const std::string inFlight = granted("lobby", "eve").key;

    // rs-a comes back.
    directory->registerServer("rs-a", "127.0.0.1", 7001, now(), kTimeoutMs);
    // Writes back the rows of rooms this registry still holds. The id now belongs to rs-b, so
    // nothing is written for it and the players are asked to close instead; they remain in the old
    // room until leave is called.
    a.restoreSharedRows();
    EXPECT_TRUE(ana.closing && dan.closing)
        << "players in a room whose id lives on another server are sent to join again";
    EXPECT_EQ(serverOf("lobby"), "rs-b");

    // ana is still inside, so this departure would update the player list, while the next one
    // empties the room and would delete its row. Both writes must apply only to rows that carry
    // rs-a's own id.
    a.leave("lobby", dan);
    EXPECT_EQ(directory->overview(now()).at(0).players, (std::vector<std::string>{"cid"}))
        << "the players of rs-b's room stay as rs-b wrote them";
    a.leave("lobby", ana);
    ASSERT_TRUE(directory->findRoom("lobby")) << "rs-a's last player leaves rs-b's room be";
    EXPECT_EQ(serverOf("lobby"), "rs-b");
    EXPECT_TRUE(b.redeemJoinKey(inFlight)) << "a key in flight to rs-b still serves";
}

// A key made for a room on rs-a, which lapsed; the room's row went and the id was made again on
// rs-b before the key was dropped. rs-a, back, takes the key but has no room to put it into.
TEST_F(SharedRooms, AKeyIntoARoomMadeAgainOnAnotherServerLeadsNowhere) {
    start("rs-a", 7001);
    start("rs-b", 7002);
    RoomRegistry a(clock);
    a.shareThrough(*directory, *api, "rs-a");
    made(api->createRoom("lobby", "Relay", true, {}, false, "ana"));
    ASSERT_EQ(serverOf("lobby"), "rs-a");
    const std::string stale = granted("lobby", "ana").key;

    clock.advance(kTimeoutMs + 1);
    ASSERT_TRUE(directory->heartbeat("rs-b", now(), kTimeoutMs));
    // Removes the room's row alone: the key made above stays behind, which a drop of the whole
    // server would have taken along. That leaves a key for rs-a into an id that rs-b now owns.
    directory->dropRoomOfDeadServer("lobby", now());
    const SharedRoom again{"lobby", "Relay", "rs-b", true, false, {}, std::nullopt, "bia", 0, {}};
    ASSERT_EQ(directory->insertRoom(again, now()), RoomDirectory::Insertion::Added);
    directory->registerServer("rs-a", "127.0.0.1", 7001, now(), kTimeoutMs);

    // Redeeming succeeds because the key was made for rs-a and is unused; the mismatch shows only
    // on entry, where the room's row names rs-b.
    const auto ticket = a.redeemJoinKey(stale);
    ASSERT_TRUE(ticket);
    Player ana(1, "ana");
    const auto refused = a.enter(*ticket, ana, nullptr);
    ASSERT_TRUE(refused) << "no copy of rs-b's room on rs-a";
    EXPECT_EQ(refused->code, ErrorCode::UnknownRoom);
    EXPECT_EQ(a.playersIn("lobby"), 0u);
    EXPECT_EQ(serverOf("lobby"), "rs-b");
}

// Texts on the wire are UTF-8; bytes that are not, and NUL bytes (which a PostgreSQL text
// parameter ends at), get a typed refusal or no match, never a failure of the server's storage.
TEST_F(SharedRooms, OddBytesInIdsDataAndCriteriaAreRefusedOrMatchNothing) {
    start("rs-a", 7001);
    made(api->createRoom("open", "Relay", true, {{"mode", "duel"}}, false, "ana"));
    // The bytes FF and FE do not occur in UTF-8 at any position.
    const std::string notUtf8 = "lobby\xff\xfe";
    // The lengths are given because a plain literal would end at the NUL. Cut there, these would
    // read open and Relay, the id and type of the room just made, so a lookup that stopped at the
    // NUL would wrongly find it.
    const std::string withNul("open\0x", 6);
    const std::string typeWithNul("Relay\0x", 7);

    struct Case {
        const char* what;
        std::string roomId;
        std::string roomType;
        RoomCatalogue::Data data;
        ErrorCode expected;
    };
    const std::vector<Case> creations = {
        {"a room id that is not UTF-8", notUtf8, "Relay", {}, ErrorCode::ArgumentOutOfRange},
        {"a data key that is not UTF-8",
         "k",
         "Relay",
         {{notUtf8, "v"}},
         ErrorCode::ArgumentOutOfRange},
        {"a data value that is not UTF-8",
         "v",
         "Relay",
         {{"mode", notUtf8}},
         ErrorCode::ArgumentOutOfRange},
        {"a room id with NUL", withNul, "Relay", {}, ErrorCode::ArgumentOutOfRange},
    };
    for (const Case& creation : creations) {
        // Runs each case through both ways of creating, since one also looks the room up first:
        // the odd bytes reach a search as well as an insertion.
        for (const bool findFirst : {false, true}) {
            const auto refused = findFirst
                                     ? api->createOrFindRoom(creation.roomId, creation.roomType,
                                                             true, creation.data, false, "ana")
                                           .second
                                     : api->createRoom(creation.roomId, creation.roomType, true,
                                                       creation.data, false, "ana")
                                           .second;
            ASSERT_TRUE(refused) << creation.what;
            EXPECT_EQ(refused->code, creation.expected) << creation.what;
        }
    }

    const std::vector<std::pair<std::string, RoomCatalogue::Data>> joins = {
        {notUtf8, {}}, {withNul, {}}, {"open", {{"seat", notUtf8}}}};
    for (const auto& [roomId, joinData] : joins) {
        const auto refused = api->issueJoinKey(roomId, "bia", joinData).second;
        ASSERT_TRUE(refused) << roomId;
        // The exact code is left open, as the reasons differ: two ids name no room, and the third
        // join names a real room with unusable data. Only an internal error is ruled out.
        EXPECT_NE(refused->code, ErrorCode::InternalError) << roomId;
    }
    EXPECT_EQ(rowsOf("room_join_keys"), 0u);

    EXPECT_TRUE(api->listRooms(notUtf8, {}, 0, 0, false).empty());
    EXPECT_TRUE(api->listRooms(typeWithNul, {}, 0, 0, false).empty())
        << "no type is a prefix of another";
    EXPECT_TRUE(api->listRooms("Relay", {{"mode", notUtf8}}, 0, 0, false).empty());
    // The well-formed query still finds its room, so the empty results above come from the odd
    // values and not from storage that stopped answering.
    EXPECT_EQ(api->listRooms("Relay", {{"mode", "duel"}}, 0, 0, false).size(), 1u);
}

// Rooms written back by a server that lapsed and came back still count against their creator.
TEST_F(SharedRooms, RoomsWrittenBackAfterALapseCountForTheirCreator) {
    start("rs-a", 7001);
    RoomServiceLimits limits;
    limits.maxRoomsPerUser = 1;
    // Shares the fixture's directory but has a limit of its own. Keys from the fixture's catalogue
    // still lead into its rooms, because both work on the same rows.
    SharedRoomCatalogue limited(*directory, clock, limits);
    RoomRegistry a(clock);
    a.shareThrough(*directory, limited, "rs-a");
    made(limited.createRoom("lobby", "Relay", true, {}, false, "ana"));
    Player bia(1, "bia");
    const auto ticket = a.redeemJoinKey(granted("lobby", "bia").key);
    ASSERT_TRUE(ticket);
    // Entering is what makes the registry hold the lobby in memory; the restore below has only
    // that to write from, as the database loses the row.
    ASSERT_FALSE(a.enter(*ticket, bia, nullptr));

    clock.advance(kTimeoutMs + 1);
    ASSERT_EQ(directory->dropDeadServers(now()), 1u);
    directory->registerServer("rs-a", "127.0.0.1", 7001, now(), kTimeoutMs);
    a.restoreSharedRows();
    ASSERT_TRUE(directory->findRoom("lobby"));
    // The creator comes back from the registry's memory and is ana, who made the room, not bia,
    // who is in it. Were it lost, ana would count 0 of 1 and could make another room.
    EXPECT_EQ(directory->findRoom("lobby")->creatorId, "ana");
    const auto refused = limited.createRoom("", "Relay", true, {}, false, "ana").second;
    ASSERT_TRUE(refused) << "ana is still at her limit";
    EXPECT_EQ(refused->code, ErrorCode::NoServersAvailable);
    a.leave("lobby", bia);
}

}  // namespace
}  // namespace devserver::testing
