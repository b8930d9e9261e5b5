/*
 * Exercises the room server with library clients and with raw ones that send bytes of their own
 * choosing. A raw join has two steps: keyFor gets a key over the API, then a room connection
 * presents it and reads a "velloro.joinresult" reply. Time limits are tested by advancing
 * serverClock by hand, so a key or a waiting connection does not age while a test merely runs the
 * loop. Tests that break or refuse one connection then check that another is still served.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "RoomsFixture.h"

namespace rooms_test {
namespace {

using velloro::Message;
using velloro::MessageBytes;

class RoomServer : public RoomsFixture {};

// The whole reply to a good join. A refusal carries false, a code and a text instead.
const Message ACCEPTED("velloro.joinresult", true);

TEST_F(RoomServer, AJoinKeyServesOnceAndOnlyWhileItIsFresh) {
    auto ana = signIn("ana");
    const auto first = keyFor(*ana, "lobby", "Lobby");
    ASSERT_EQ(first.endpoints_size(), 1);
    EXPECT_EQ(first.endpoints(0).address(), "127.0.0.1");
    EXPECT_EQ(first.endpoints(0).port(), server.ports().room);

    auto joined = rawClient();
    joined->join(first.join_key());
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !joined->received.empty(); }));
    EXPECT_EQ(joined->received[0], ACCEPTED);

    struct Case {
        const char* label;
        // A function, so that each key is made when its case runs. Made up front, the expired case
        // would move the clock before the used key was tried, and that key would then be too old
        // as well as used.
        std::function<std::string()> key;
    };
    const Case cases[] = {
        {"used", [&] { return first.join_key(); }},
        {"unknown", [] { return std::string("0123456789abcdef0123456789abcdef"); }},
        {"expired",
         [&] {
             const std::string key = keyFor(*ana, "lobby", "Lobby").join_key();
             // The key is fetched first and aged afterwards, by 60001 ms, so its age is the only
             // thing wrong with it.
             serverClock->advance(60001);
             return key;
         }},
    };
    for (const Case& c : cases) {
        auto refused = rawClient();
        refused->join(c.key());
        // Waits for the close rather than the reply, so the size check that follows covers
        // everything the server sent: one refusal, delivered before the end.
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return refused->ended; })) << c.label;
        ASSERT_EQ(refused->received.size(), 1u) << c.label;
        EXPECT_FALSE(refused->received[0].getBoolean(0)) << c.label;
        EXPECT_EQ(refused->received[0].getInt(1), 12) << c.label;
        EXPECT_EQ(refused->received[0].getString(2), "Invalid or expired join key") << c.label;
    }
    // Neither the second use of its key nor the minute that went by touches a connection that has
    // already joined.
    EXPECT_FALSE(joined->ended);
}

TEST_F(RoomServer, AFullRoomRefusesAtTheApiAndAtTheRoomServer) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");
    auto eve = signIn("eve");
    std::optional<std::string> created;
    // Created as "Play", the type that takes two players. Keys given out do not count as players,
    // so all three users can get one while nobody is inside.
    ana->multiplayer->createRoom("duel", "Play", false, {},
                                 [&](const std::string& id) { created = id; });
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return created.has_value(); }));

    // Three keys while the room is empty: the room server turns the third away.
    const auto keys = std::vector{keyFor(*ana, "duel", "Play"), keyFor(*bia, "duel", "Play"),
                                  keyFor(*eve, "duel", "Play")};
    std::vector<std::unique_ptr<RawRoomClient>> clients;
    // Each client has its answer before the next one connects, so it is certain that the third is
    // the one refused.
    for (const auto& key : keys) {
        clients.push_back(rawClient());
        clients.back()->join(key.join_key());
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !clients.back()->received.empty(); }));
    }
    EXPECT_EQ(clients[0]->received[0], ACCEPTED);
    EXPECT_EQ(clients[1]->received[0], ACCEPTED);
    EXPECT_EQ(clients[2]->received[0],
              Message("velloro.joinresult", false, 19, "The room is full"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return clients[2]->ended; }));

    // With two players in, the API refuses a key at once.
    eve->multiplayer->joinRoom(
        "duel", {}, {}, [&](const velloro::VelloroError& error) { eve->errors.push_back(error); });
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !eve->errors.empty(); }));
    EXPECT_EQ(eve->errors[0].code(), 19);
}

TEST_F(RoomServer, ABadClientIsDisconnectedAndTheRoomGoesOn) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");
    ana->createJoin("lobby", "Lobby");
    bia->createJoin("lobby", "Lobby");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 1 && bia->joins == 1; }));

    MessageBytes hugeLength = {0x81, 0xC1, 0x74, 0x13, 0xFF, 0xFF, 0xFF, 0xFF};
    // Adds 71680 filler bytes to the 8 above, so 71688 bytes are really sent, not just announced.
    hugeLength.resize(hugeLength.size() + 70 * 1024, 0x61);
    // Every message in it is well formed; what must end the connection is that 1000 of them arrive
    // in one write.
    MessageBytes flood;
    for (int i = 0; i < 1000; ++i) {
        const auto one = velloro::BinarySerializer::SerializeMessage(Message("x", i));
        flood.insert(flood.end(), one.begin(), one.end());
    }
    struct Case {
        const char* label;
        bool firstByteIsZero;
        MessageBytes afterJoin;
    };
    const Case cases[] = {
        {"a first byte that is not 0x00", false, {}},
        {"a tag that is never written", true, {0x81, 0xC1, 0x74, 0x20}},
        {"a text that is no UTF-8", true, {0x81, 0xC1, 0x74, 0xC2, 0xFF, 0xFE}},
        {"a value beyond the size limit", true, hugeLength},
        {"a flood of messages", true, flood},
    };
    for (const Case& c : cases) {
        // A key serves once, so each case needs a new one. They are all ana's, whose own
        // connection is in the same room throughout.
        const auto key = keyFor(*ana, "lobby", "Lobby");
        auto bad = rawClient();
        if (c.firstByteIsZero) {
            bad->join(key.join_key());
            // The answer to the join is awaited, so the bad bytes reach the server after the join
            // is settled and not as part of it.
            ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !bad->received.empty(); }))
                << c.label;
            bad->sendBytes(c.afterJoin);
        } else {
            // Key and join message are good here, which leaves the first byte as the only reason
            // to be turned away.
            bad->sendBytes({0x01});
            bad->send(Message("join", key.join_key()));
        }
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return bad->ended; })) << c.label;
    }

    // The bad clients were in this room too, and some of the flood may have been relayed to bia
    // before the end.
    bia->received.clear();
    ana->connection->send("chat", "still here");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !bia->received.empty(); }));
    EXPECT_EQ(bia->received.back(), Message("chat", "still here"));
}

TEST_F(RoomServer, OtherRoomTypesRelayEveryMessageToTheOthers) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");
    auto cid = signIn("cid");
    for (Player* player : {ana.get(), bia.get(), cid.get()}) {
        player->createJoin("hall", "Lobby");
    }
    // Each player joins once, so the sum reaches 3 only when all are in; a message sent earlier
    // could miss one of them.
    ASSERT_TRUE(
        testsupport::waitFor(loop, [&] { return ana->joins + bia->joins + cid->joins == 3; }));
    // One value each of text, integer, boolean, double and bytes, so comparing the whole message
    // shows that the relay keeps every one of these kinds intact.
    const Message shout("shout", "hi", 3, true, 1.5, MessageBytes{1, 2, 3});
    ana->connection->sendMessage(shout);
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return !bia->received.empty() && !cid->received.empty(); }));
    // Gives a second copy, or an echo to the sender, time to show up in the exact comparisons
    // below.
    settle();
    EXPECT_EQ(bia->received, std::vector<Message>{shout});
    EXPECT_EQ(cid->received, std::vector<Message>{shout});
    EXPECT_TRUE(ana->received.empty());
}

TEST_F(RoomServer, RoomsAreCreatedListedAndRefusedByTheirRules) {
    auto ana = signIn("ana");
    auto& rooms = *ana->multiplayer;
    std::vector<velloro::VelloroError> errors;
    const auto onError = [&](const velloro::VelloroError& error) { errors.push_back(error); };

    velloro::ValueMap data;
    data.set("map", "desert");
    data.set("level", 3);
    std::vector<std::string> ids;
    rooms.createRoom(
        "arena", "Lobby", true, data, [&](const std::string& id) { ids.push_back(id); }, onError);
    // With an empty id the server picks one, so the test can check only that it is not empty. The
    // checks by index count on these answers coming in the order of the calls.
    rooms.createRoom(
        "", "Lobby", true, {}, [&](const std::string& id) { ids.push_back(id); }, onError);
    rooms.createRoom(
        "hidden", "Lobby", false, data, [&](const std::string& id) { ids.push_back(id); }, onError);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ids.size() == 3; }));
    EXPECT_EQ(ids[0], "arena");
    EXPECT_FALSE(ids[1].empty());

    // Puts one user into the room, which the listing must then report as onlineUsers 1.
    ana->createJoin("arena", "Lobby");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 1; }));

    std::optional<std::vector<velloro::RoomInfo>> listed;
    velloro::ValueMap criteria;
    // Two of the three rooms must drop out: "hidden" matches the map but was created with false
    // for visibility, and the unnamed one is visible but has no data. Only "arena" passes both
    // tests.
    criteria.set("map", "desert");
    rooms.listRooms(
        "Lobby", criteria, 0, 0,
        [&](const std::vector<velloro::RoomInfo>& found) { listed = found; }, onError);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return listed.has_value(); }));
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].id(), "arena");
    EXPECT_EQ((*listed)[0].onlineUsers(), 1);
    // Set as the number 3 above, the value comes back from the listing as text.
    EXPECT_EQ(*(*listed)[0].data().get("level").text(), "3");

    velloro::ValueMap tooMuch;
    tooMuch.set("blob", std::string(5000, 'x'));
    // Five calls that must each fail, in order: an id already taken, an empty type, a
    // 5000-character value, a room that does not exist and an empty id.
    rooms.createRoom("arena", "Lobby", true, {}, {}, onError);
    rooms.createRoom("other", "", true, {}, {}, onError);
    rooms.createRoom("big", "Lobby", true, tooMuch, {}, onError);
    rooms.joinRoom("nowhere", {}, {}, onError);
    rooms.joinRoom("", {}, {}, onError);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return errors.size() == 5; }));
    std::vector<int> codes;
    for (const auto& error : errors) {
        codes.push_back(error.code());
    }
    // The answers come in the order the backend gives them.
    std::sort(codes.begin(), codes.end());
    // Sorted, the list proves that the five codes differ and come once each, but not which call
    // got which.
    EXPECT_EQ(codes, (std::vector<int>{14, 15, 16, 17, 18}));
}

TEST_F(RoomServer, DevelopmentRoomsAreReachedThroughTheDevelopmentServer) {
    auto ana = signIn("ana");
    ana->multiplayer->setDevelopmentServer("127.0.0.1:" + std::to_string(server.ports().room));
    ana->createJoin("devroom", "Lobby");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 1; }));

    std::optional<std::vector<velloro::RoomInfo>> listed;
    ana->multiplayer->createRoom("public-room", "Lobby", true, {});
    ana->multiplayer->createRoom("dev-visible", "Lobby", true, {});
    // The loop does not turn between these calls, so each has to go out with the setting in force
    // when it was made. "plain-visible" is created without the development server and must be
    // absent from the list asked for with it.
    ana->multiplayer->setDevelopmentServer(std::nullopt);
    ana->multiplayer->createRoom("plain-visible", "Lobby", true, {});
    ana->multiplayer->setDevelopmentServer("127.0.0.1:" + std::to_string(server.ports().room));
    ana->multiplayer->listRooms(
        "Lobby", {}, 0, 0, [&](const std::vector<velloro::RoomInfo>& found) { listed = found; });
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return listed.has_value(); }));
    std::vector<std::string> ids;
    for (const auto& room : *listed) {
        ids.push_back(room.id());
    }
    // The order is part of the check. "devroom", which came from createJoin, is not listed either.
    EXPECT_EQ(ids, (std::vector<std::string>{"dev-visible", "public-room"}));
}

TEST_F(RoomServer, AClosedRoomConnectionReachesTheClientAndTheRoomGoesOn) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");
    ana->createJoin("hall", "Lobby");
    bia->createJoin("hall", "Lobby");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 1 && bia->joins == 1; }));
    bool anaDisconnected = false;
    ana->connection->addDisconnectHandler([&] { anaDisconnected = true; });

    // Set right before ana sends and while bia is silent, so that the next room connection to meet
    // it is ana's.
    server.faults().closeNextRoomConnection();
    ana->connection->send("shout", "lost");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return anaDisconnected; }));
    settle();
    EXPECT_TRUE(bia->received.empty()) << "the message that met the fault goes nowhere";

    // The others go on in the room, and newcomers join it.
    auto cid = signIn("cid");
    cid->createJoin("hall", "Lobby");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return cid->joins == 1; }));
    // One message shows both things: bia's connection outlived the fault, and cid really is in the
    // same room.
    bia->connection->send("shout", "still here");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !cid->received.empty(); }));
    EXPECT_EQ(cid->received.back(), Message("shout", "still here"));
}

// A server that lets four connections wait for their join, each for at most 5000 ms of the
// server's clock.
class FewWaitingRoomConnections : public RoomsFixture {
  protected:
    void adjust(devserver::DevServerConfig& config) override {
        config.maxRoomConnectionsWaitingForJoin = kWaiting;
        config.roomJoinTimeoutMs = 5000;
    }
    static constexpr std::size_t kWaiting = 4;
};

TEST_F(FewWaitingRoomConnections, SilentConnectionsNeverLockPlayersOut) {
    auto ana = signIn("ana");
    // More silent connections than may wait: each new one pushes out the oldest.
    std::vector<std::unique_ptr<RawRoomClient>> silent;
    // Eight connections for four places. The even ones send the first byte and the odd ones
    // nothing, as both kinds must count as waiting.
    for (std::size_t i = 0; i < kWaiting * 2; ++i) {
        silent.push_back(rawClient());
        if (i % 2 == 0) {
            silent.back()->sendBytes({0x00});  // the first byte, then nothing
        }
        // Awaited one by one, so that their age follows their index.
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return silent.back()->connected; }));
    }
    // The fifth connection pushes out index 0, and so on until the eighth pushes out index 3, the
    // one awaited here.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return silent[kWaiting - 1]->ended; }));

    // A player still joins, past the silent crowd.
    const auto key = keyFor(*ana, "lobby", "Lobby");
    auto player = rawClient();
    // This connection needs a waiting place as well and gets it at the cost of the oldest silent
    // one. Once joined, it no longer counts as waiting, which is why the timeout below spares it.
    player->join(key.join_key());
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !player->received.empty(); }));
    EXPECT_EQ(player->received[0], ACCEPTED);

    // Once their time is up on the server's clock, the next connection closes every silent one;
    // the joined player stays.
    serverClock->advance(5001);
    // It is silent too, but it connects after the clock was moved, so its own time has only begun
    // and it must still be open at the end.
    auto next = rawClient();
    ASSERT_TRUE(testsupport::waitFor(loop, [&] {
        return std::all_of(silent.begin(), silent.end(), [](const auto& c) { return c->ended; });
    }));
    settle();
    EXPECT_FALSE(player->ended);
    EXPECT_FALSE(next->ended);
}

}  // namespace
}  // namespace rooms_test
