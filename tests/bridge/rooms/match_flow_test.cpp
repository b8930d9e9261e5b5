/*
 * Follows a match from queue to table with library clients against the devserver: a player joins
 * "$service-room$" as "MatchClassic", gets "gameFound" with the match id as its first value, and
 * joins that id as a "Play" room. Client and server share one loop, so news arrives only while
 * waitFor or settle runs it. A player's joins count adds up over both rooms, which is why it reads
 * 1 in the queue and 2 in the match.
 */
#include <gtest/gtest.h>

#include "RoomsFixture.h"

namespace rooms_test {
namespace {

using velloro::Message;

class MatchFlow : public RoomsFixture {};

TEST_F(MatchFlow, TwoPlayersMeetPlayAndOneLeaves) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");

    ana->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 1; }));
    // The join count shows only that ana is in the room. The extra iterations give a mistaken
    // pairing time to arrive before its absence is checked.
    settle();
    EXPECT_EQ(ana->find("gameFound"), nullptr) << "paired with nobody";

    bia->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return ana->find("gameFound") && bia->find("gameFound"); }));
    const std::string matchId = ana->find("gameFound")->getString(0);
    EXPECT_FALSE(matchId.empty());
    EXPECT_EQ(bia->find("gameFound")->getString(0), matchId);
    EXPECT_EQ(ana->find("gameFound")->length(), 1u);

    // The room logic ends the service-room connections once the news is out.
    const auto anaService = ana->connection;
    // Held apart from the players, because a player's connection is the match room's after the
    // next join.
    const auto biaService = bia->connection;
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return !anaService->connected() && !biaService->connected(); }));

    // The checks below compare whole lists. A leftover "gameFound" would bring bia to four entries
    // after only three relayed messages.
    ana->received.clear();
    bia->received.clear();
    bia->createJoin(matchId, "Play");
    ana->createJoin(matchId, "Play");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 2 && bia->joins == 2; }));
    EXPECT_EQ(ana->connection->roomId(), matchId);

    // Everything of the game reaches the other unchanged and in order; anything else stays.
    ana->connection->send("levelScore", "120 < 3");
    ana->connection->send("foto", "http://pictures/ana.png");
    // Sent in the middle on purpose: if it were relayed, it would stand third in bia's list, ahead
    // of "name", and the comparison would fail.
    ana->connection->send("chat", "not part of a match");
    ana->connection->send("name", "Ana");
    ana->connection->send("hand", "102");
    bia->connection->send("hand", "100");
    bia->connection->send("levelScore", "40 < 1");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return bia->received.size() == 4 && ana->received.size() == 2; }));
    EXPECT_EQ(bia->received,
              (std::vector<Message>{Message("levelScore", "120 < 3"),
                                    Message("foto", "http://pictures/ana.png"),
                                    Message("name", "Ana"), Message("hand", "102")}));
    EXPECT_EQ(ana->received,
              (std::vector<Message>{Message("hand", "100"), Message("levelScore", "40 < 1")}));

    ana->connection->disconnect();
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return bia->find("desconectou") != nullptr; }));
    EXPECT_EQ(bia->find("desconectou")->length(), 0u);
    EXPECT_TRUE(bia->connection->connected());
    EXPECT_TRUE(ana->errors.empty());
    EXPECT_TRUE(bia->errors.empty());
}

TEST_F(MatchFlow, PlayersArePairedTwoByTwoInTheOrderTheyCame) {
    std::vector<std::unique_ptr<Player>> players;
    for (const char* name : {"player1", "player2", "player3", "player4", "player5"}) {
        players.push_back(signIn(name));
        players.back()->createJoin("$service-room$", "MatchClassic");
        // Each join is awaited before the next player signs in, so the order of arrival is the
        // order of the list and the pairs can be foretold.
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return players.back()->joins == 1; }));
    }
    ASSERT_TRUE(testsupport::waitFor(loop, [&] {
        for (int i = 0; i < 4; ++i) {
            if (!players[i]->find("gameFound")) {
                return false;
            }
        }
        return true;
    }));
    settle();
    // Dereferences what find returns, so it may be used only for players 0 to 3, whose "gameFound"
    // was awaited above.
    const auto matchOf = [&](int i) { return players[i]->find("gameFound")->getString(0); };
    EXPECT_EQ(matchOf(0), matchOf(1));
    EXPECT_EQ(matchOf(2), matchOf(3));
    EXPECT_NE(matchOf(0), matchOf(2));
    EXPECT_EQ(players[4]->find("gameFound"), nullptr);
    EXPECT_TRUE(players[4]->connection->connected());

    // A waiting player who leaves is no longer paired with the next one.
    players[4]->connection->disconnect();
    auto late = signIn("player6");
    auto later = signIn("player7");
    late->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return late->joins == 1; }));
    // Were player5 still queued, player6 would be paired at once; it must instead wait until
    // player7 comes.
    settle();
    EXPECT_EQ(late->find("gameFound"), nullptr);
    later->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return late->find("gameFound") && later->find("gameFound"); }));
}

TEST_F(MatchFlow, AMatchRoomIsForItsPairOnly) {
    auto ana = signIn("ana");
    auto bia = signIn("bia");
    auto eve = signIn("eve");
    ana->createJoin("$service-room$", "MatchClassic");
    bia->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return ana->find("gameFound") && bia->find("gameFound"); }));
    const std::string matchId = ana->find("gameFound")->getString(0);

    // Eve tries before either of the pair has joined, so her refusal cannot come from two players
    // being inside already.
    eve->createJoin(matchId, "Play");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !eve->errors.empty(); }));
    EXPECT_EQ(eve->errors[0].code(), 19);
    EXPECT_EQ(eve->joins, 0);

    // The refused attempt must not have used up a place: both of the pair still get in.
    ana->createJoin(matchId, "Play");
    bia->createJoin(matchId, "Play");
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ana->joins == 2 && bia->joins == 2; }));
}

}  // namespace
}  // namespace rooms_test
