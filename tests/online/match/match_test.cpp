/*
 * Plays online matches from the game's side against a live server and checks what the play screen,
 * the alert and the rival's inbox show at each stage. The path is a tap on "btPvp", a wait in the
 * service room, a "gameFound" that names the match room, a join there, three introduction messages
 * and then hands, until somebody leaves, the time runs out or the link drops. Network traffic
 * moves while `waitFor` or `settle` turns the loops, and the countdown is driven by
 * `game.advance`. Numbers for `random` have to be queued before the action that draws them.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "MatchFixture.h"
#include "game/Fixo.h"
#include "game/SpinningHand.h"
#include "utils/ZorImageLoaderCache.h"

namespace zor::matchtest {
namespace {

using velloro::Message;

class MatchTest : public MatchFixture {
  protected:
    std::string alertText() { return game.alert().lblMessage().text(); }
    // The opponent sends a message in the match room and the game receives it.
    void send(Opponent& rival, const std::string& type, const std::string& value) {
        // The fixed run of loop turns, rather than a wait for some result, lets a test also use
        // this for messages that should change nothing visible.
        rival.connection->send(type, value);
        settle();
    }
};

// Follows one search from the tap to the introduction. The profile values are chosen to show the
// formatting: a score of 950.6 goes out as "950", and a base of 1.5 appears as the multiplier 3
// once the match starts.
TEST_F(MatchTest, TheSearchWaitsInTheServiceRoomThenJoinsTheMatchRoomAndIntroducesThePlayer) {
    game.profile().data().score = 950.6;
    game.profile().data().lvl = 7;
    ViewPlay& play = openSignedIn();
    game.profile().data().base = 1.5;
    auto rival = opponent("bia");

    ASSERT_TRUE(game.tap("btPvp"));
    EXPECT_TRUE(game.alert().isShown());
    EXPECT_EQ(alertText(), "waiting for opponent ...");
    EXPECT_EQ(game.alert().buttonPicture(), "btCancel");
    ASSERT_TRUE(waitFor([&] { return waitingInServiceRoom(play); }));
    // The wait above ends as soon as the room is joined; these further turns would expose a late
    // event that replaced the waiting text.
    settle();
    // Still waiting: nobody to pair with.
    EXPECT_EQ(alertText(), "waiting for opponent ...");
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);

    // The room names are spelled out here instead of taken from `ViewPlay`, so a changed constant
    // on the screen's side would leave the two players in different rooms and fail the pairing.
    rival->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(waitFor([&] { return play.roomType() == "Play"; }));
    EXPECT_EQ(play.roomId(), rival->find("gameFound")->getString(0));
    EXPECT_EQ(alertText(), "opponent found! Connecting ...");
    EXPECT_EQ(game.alert().buttonPicture(), "btCancel");
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE) << "not before the match room let us in";

    // Drops "gameFound", so that the count of three awaited below covers the introduction alone.
    rival->received.clear();
    rival->createJoin(play.roomId(), "Play");
    ASSERT_TRUE(waitFor([&] { return play.gameMode() == Fixo::ONLINE; }));
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_EQ(play.connection()->roomId(), play.roomId());
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 0);
    EXPECT_EQ(game.text("txfScoreMult"), "SM\n3");
    EXPECT_EQ(game.text("txfPvpTimer"), "30");
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
    EXPECT_EQ(game.text("txfPlacarOponen"), "0");
    // Until the opponent introduces itself the fields keep what they showed.
    EXPECT_EQ(game.text("txfNomeOponen"), "Vix");

    ASSERT_TRUE(waitFor([&] { return rival->received.size() == 3; }));
    EXPECT_EQ(rival->texts(),
              (std::vector<std::string>{"levelScore:950 < 7", "foto:http://127.0.0.1:9/ana.png",
                                        "name:Ana"}));
}

TEST_F(MatchTest, TheOpponentsIntroductionFillsItsSideOfTheScreen) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    // The opponent's picture object does not exist until a "foto" message arrives, even though the
    // match is already on.
    EXPECT_EQ(game.countNamed("imgOponen"), 0);

    send(*rival, "levelScore", "40 < 2");
    send(*rival, "foto", "http://127.0.0.1:9/bia.png");
    send(*rival, "name", "Bia");
    EXPECT_EQ(game.text("txfScoreOponen"), "40 < 2");
    EXPECT_EQ(game.text("txfNomeOponen"), "Bia");
    EXPECT_EQ(game.countNamed("imgOponen"), 1);
    EXPECT_EQ(std::get<std::string>(play.imgOponen().source()), "http://127.0.0.1:9/bia.png");

    // A picture "address" that names a local file is not read.
    send(*rival, "foto", "file:///etc/passwd");
    // The refused address still replaces the earlier one: the source goes back to empty instead of
    // keeping bia.png, while the picture object stays on the screen.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(play.imgOponen().source()));
    EXPECT_EQ(game.countNamed("imgOponen"), 1);

    // A message without its text reads as the empty text.
    rival->connection->send("levelScore");
    // This message bypasses the `send` helper, which requires a value, so the loops have to be
    // turned here.
    settle();
    EXPECT_EQ(game.text("txfScoreOponen"), "");

    // A type the match does not know changes nothing (the room logic would not relay it).
    const std::vector<const platform::display::TextField*> before = game.texts();
    // `before` holds pointers to the live fields, whose text would change along with them, so the
    // comparison needs copies of the strings.
    std::vector<std::string> shown;
    for (const auto* field : before) {
        shown.push_back(field->text());
    }
    // Handed straight to the screen, without the network, because such types have to reach
    // `gotMessage` itself for the check to mean anything.
    play.gotMessage(Message("chat", "hello"));
    play.gotMessage(Message("velloro.joinresult", true));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i]->text(), shown[i]);
    }
    EXPECT_EQ(play.gameMode(), Fixo::ONLINE);
}

// One online round: who picks first, both hands, and what each device then shows and sends.
TEST_F(MatchTest, ARoundResolvesOnTheSecondHandOnEitherSide) {
    // `player` is also the name of the button to tap, while `oponen` is the raw text put on the
    // wire, which is why it can hold something that is not a number. `effects` lists the sounds
    // expected from the round.
    struct Case {
        const char* name;
        bool opponentFirst;
        int player;
        const char* oponen;
        int placarPlayer;
        int placarOponen;
        std::vector<std::string> effects;
    };
    // A decided round plays the sound named after the winning hand, whichever side showed it: 103
    // against 100 is lost and plays "100". A round without a winner plays nothing.
    const std::vector<Case> cases = {
        {"player first, player wins", false, 100, "102", 1, 0, {"100"}},
        {"opponent first, player wins", true, 101, "100", 1, 0, {"101"}},
        {"player first, opponent wins", false, 103, "100", 0, 1, {"100"}},
        {"equal hands", true, 104, "104", 0, 0, {}},
        // What an opponent sends is read as a whole number; no hand counts for nobody.
        {"no hand", true, 100, "abc", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile outlives the pass of the loop, so level and score are set again; otherwise
        // the points won in one case would carry over into the next.
        game.profile().data().lvl = 3;
        game.profile().data().score = 10;
        ViewPlay& play = openSignedIn();
        game.profile().data().base = 1.25;
        // Takes the case's position in the vector as a suffix, giving "rival0", "rival1" and so
        // on, so that each case signs in a different opponent. This relies on `c` being a
        // reference into `cases`.
        auto rival = opponent(std::string("rival") + std::to_string(&c - cases.data()));
        startMatch(play, *rival);
        rival->received.clear();
        // Four ticks bring the countdown from 30 to 26, so that the 30 expected after the round
        // proves a reset and not a timer that never moved.
        game.advance(4000, 1000);
        ASSERT_EQ(game.text("txfPvpTimer"), "26");

        if (c.opponentFirst) {
            send(*rival, "hand", c.oponen);
            // Nothing of it shows before the round resolves.
            EXPECT_EQ(play.imgHandOponen().texture(), game.assets().getTexture("bg01HandP2"));
            EXPECT_EQ(game.text("txfPvpTimer"), "26");
            ASSERT_TRUE(game.tap(std::to_string(c.player)));
        } else {
            ASSERT_TRUE(game.tap(std::to_string(c.player)));
            // The screen stays blocked between the player's own pick and the opponent's; the flag
            // is expected to be down again once the round has resolved.
            EXPECT_TRUE(play.delayJogada());
            EXPECT_EQ(game.text("txfPvpTimer"), "26") << "one hand does not reset the countdown";
            send(*rival, "hand", c.oponen);
        }
        // A win adds level times base times 2: 3 * 1.25 * 2 = 7.5, so 10 becomes 17.5. A loss or a
        // draw leaves the 10 untouched.
        const double score = 10 + (c.placarPlayer ? 3 * 1.25 * 2 : 0);
        EXPECT_DOUBLE_EQ(game.profile().data().score, score);
        EXPECT_EQ(game.text("txfPlacarPlayer"), std::to_string(c.placarPlayer));
        EXPECT_EQ(game.text("txfPlacarOponen"), std::to_string(c.placarOponen));
        EXPECT_EQ(game.audio().effects(), c.effects);
        EXPECT_EQ(game.text("txfPvpTimer"), "30");
        EXPECT_EQ(game.text("txfFrase"), "");
        EXPECT_EQ(game.text("txfScoreMult"), "SM\n1.25");
        EXPECT_FALSE(play.delayJogada());
        // Both hands go back to -1, meaning none picked, so the next round again needs a pick from
        // both sides.
        EXPECT_EQ(play.handPlayer(), -1);
        EXPECT_EQ(play.handOponen(), -1);

        // The hand goes out first and the score after the round resolves, also when the player did
        // not win. The score is cut to a whole number, so 17.5 is sent as "17 < 3".
        ASSERT_TRUE(waitFor([&] { return rival->received.size() == 2; }));
        EXPECT_EQ(rival->texts(),
                  (std::vector<std::string>{"hand:" + std::to_string(c.player),
                                            "levelScore:" + std::to_string(int(score)) + " < 3"}));
        game.audio().clearEffects();
    }
}

// A round is won and the rival's picture and score are filled in beforehand, so that the checks at
// the end can see all of it being cleared.
TEST_F(MatchTest, TheOpponentLeavingEndsTheMatchWithAnAlert) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    send(*rival, "foto", "http://127.0.0.1:9/bia.png");
    send(*rival, "levelScore", "40 < 2");
    ASSERT_TRUE(game.tap("100"));
    send(*rival, "hand", "102");
    ASSERT_EQ(game.text("txfPlacarPlayer"), "1");

    // Queued before the link closes, because the screen draws a new computer opponent when the
    // match ends: index 2 gives 2 / 4 + 0.1 = 0.6, which picks "Dorv".
    random.then(npcDraw(2));
    rival->connection->disconnect();
    ASSERT_TRUE(waitFor([&] { return play.gameMode() == Fixo::OFFLINE; }));
    EXPECT_TRUE(game.alert().isShown());
    EXPECT_EQ(alertText(), "opponent disconnected");
    EXPECT_EQ(game.alert().buttonPicture(), "btOk");
    EXPECT_EQ(play.npcName(), "Dorv");
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
    EXPECT_EQ(game.countNamed("imgOponen"), 0);
    EXPECT_EQ(game.text("txfNomeOponen"), "Dorv");
    EXPECT_EQ(game.text("txfScoreOponen"), "");
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
    EXPECT_EQ(game.text("txfPvpTimer"), "");
    // The room goes back to the service room, so the next search looks for a new opponent instead
    // of returning to the match that ended.
    EXPECT_EQ(play.roomId(), "$service-room$");
    EXPECT_EQ(play.roomType(), "MatchClassic");
    EXPECT_EQ(play.connection(), nullptr);

    // Back against the computer: a hand resolves at once.
    ASSERT_TRUE(game.tap("btnClose"));
    // Feeds the computer's choice for the coming round. Which hand it makes does not matter here,
    // since the check is just that a phrase appears.
    random.then(0.5);
    ASSERT_TRUE(game.tap("100"));
    EXPECT_NE(game.text("txfFrase"), "");
}

TEST_F(MatchTest, TheCountdownEndsAStalledMatchSayingTimeIsUpAndTellsTheOpponentFirst) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    rival->received.clear();

    // A pick of one side alone does not count as a round.
    ASSERT_TRUE(game.tap("101"));
    // Thirty ticks take the display to "0" with the match still on; it is the tick after that, the
    // thirty-first, that ends it.
    game.advance(30000, 1000);
    EXPECT_EQ(game.text("txfPvpTimer"), "0");
    EXPECT_EQ(play.gameMode(), Fixo::ONLINE);
    game.advance(1000, 1000);
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(game.text("txfPvpTimer"), "");
    EXPECT_TRUE(game.alert().isShown());
    EXPECT_EQ(alertText(), "time is up");
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);

    // The opponent reads why before the room says that we left: the link closed only once the
    // word was written. A player of an older game, which knows no "timeout", still gets
    // "desconectou".
    ASSERT_TRUE(waitFor([&] { return rival->find("desconectou") != nullptr; }));
    EXPECT_EQ(rival->texts(), (std::vector<std::string>{"hand:101", "timeout:", "desconectou:"}));
}

TEST_F(MatchTest, LeavingTheScreenLeavesTheMatchRoom) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    // Kept from before the exit, because the checks that follow are about this connection and must
    // not go through `play` once its screen has been left.
    const auto held = play.connection();
    ASSERT_TRUE(game.tap("btExit"));
    EXPECT_FALSE(held->connected());
    ASSERT_TRUE(waitFor([&] { return rival->find("desconectou") != nullptr; }));
    // What still comes for the screen that was left reaches nothing.
    send(*rival, "hand", "100");
    EXPECT_EQ(held->connected(), false);
}

TEST_F(MatchTest, CancellingTheWaitLeavesTheServiceRoomAndALaterSearchJoinsAnew) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    ASSERT_TRUE(game.tap("btPvp"));
    ASSERT_TRUE(waitFor([&] { return waitingInServiceRoom(play); }));
    const auto waiting = play.connection();

    // Cancelling also draws a new computer opponent: index 1 gives 0.35, which picks "Quen".
    random.then(npcDraw(1));
    ASSERT_TRUE(game.tap("btnClose"));
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_FALSE(waiting->connected());
    EXPECT_EQ(play.connection(), nullptr);
    EXPECT_EQ(play.npcName(), "Quen");
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);

    // Nobody waits any more, so the opponent waits alone.
    rival->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(waitFor([&] { return rival->joins == 1; }));
    // Had the cancelled player still been in the service room, the rival's join would have paired
    // them, and these turns give "gameFound" the time to arrive.
    settle();
    EXPECT_EQ(rival->find("gameFound"), nullptr);

    // The rival is still waiting from above, so this search is paired without any further join on
    // its side.
    ASSERT_TRUE(game.tap("btPvp"));
    EXPECT_EQ(alertText(), "waiting for opponent ...");
    ASSERT_TRUE(waitFor([&] { return play.roomType() == "Play"; }));
    ASSERT_TRUE(waitFor([&] { return rival->find("gameFound") != nullptr; }));
    EXPECT_EQ(rival->find("gameFound")->getString(0), play.roomId());
}

// A join that the server accepts only after the player cancelled is left at once, so that it
// cannot lead to a match the player gave up.
TEST_F(MatchTest, AJoinAcceptedAfterTheCancelIsLeftAtOnce) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    ASSERT_TRUE(game.tap("btPvp"));
    // Follows the first tap with no wait for the room in between, unlike the previous test, so the
    // cancel comes while the join is still under way.
    ASSERT_TRUE(game.tap("btnClose"));
    // A longer run than usual, so that the answer to the abandoned join comes in before the rival
    // enters and acts as the probe for a player left behind.
    settle(2000);
    EXPECT_EQ(play.connection(), nullptr);

    rival->createJoin("$service-room$", "MatchClassic");
    ASSERT_TRUE(waitFor([&] { return rival->joins == 1; }));
    settle();
    EXPECT_EQ(rival->find("gameFound"), nullptr);
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_EQ(play.roomType(), "MatchClassic");
}

TEST_F(MatchTest, ARefusedServiceRoomJoinShowsTheProblemAndStaysOffline) {
    ViewPlay& play = openSignedIn();
    // Armed after the sign-in and good for one call: the second search at the end joins normally
    // with nothing reset.
    server.faults().failNextCall(27, 13, "No servers available");
    ASSERT_TRUE(game.tap("btPvp"));
    // Waits for any other text instead of the expected one, so a wrong message shows up in the
    // comparison below rather than as a timeout.
    ASSERT_TRUE(waitFor([&] { return alertText() != "waiting for opponent ..."; }));
    EXPECT_EQ(alertText(), "connection problem... \n try again");
    EXPECT_EQ(game.alert().buttonPicture(), "btOk");
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(play.roomId(), "$service-room$");
    EXPECT_EQ(play.connection(), nullptr);
    ASSERT_TRUE(game.tap("btnClose"));
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);

    ASSERT_TRUE(game.tap("btPvp"));
    EXPECT_TRUE(waitFor([&] { return waitingInServiceRoom(play); }));
}

// Unlike a refusal at the service room, this one comes when an opponent is already assigned, so
// the screen has to keep the match room's id and type and go straight back there.
TEST_F(MatchTest, ARefusedMatchRoomJoinKeepsTheMatchRoomForTheNextTry) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    meet(play, *rival);
    ASSERT_TRUE(waitFor([&] { return play.roomType() == "Play"; }));
    // A copy, to compare with the id the screen holds after the refusal.
    const std::string matchId = play.roomId();
    // The server has not read the game's join of the match room yet.
    server.faults().failNextCall(27, 19, "Room is full");
    ASSERT_TRUE(waitFor([&] { return alertText() != "opponent found! Connecting ..."; }));
    EXPECT_EQ(alertText(), "connection problem... \n try again");
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(play.roomId(), matchId);
    EXPECT_EQ(play.roomType(), "Play");
    ASSERT_TRUE(game.tap("btnClose"));

    // With the match room kept, the second search skips the waiting text and announces the found
    // opponent at once.
    ASSERT_TRUE(game.tap("btPvp"));
    EXPECT_EQ(alertText(), "opponent found! Connecting ...");
    rival->createJoin(play.roomId(), "Play");
    ASSERT_TRUE(waitFor([&] { return play.gameMode() == Fixo::ONLINE; }));
    EXPECT_EQ(play.connection()->roomId(), play.roomId());
    EXPECT_FALSE(game.alert().isShown());
}

TEST_F(MatchTest, TheServerClosingTheMatchLinkIsToldAtOnceAndEndsTheMatch) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    const auto held = play.connection();
    // Index 3 gives 0.85, which picks "Yalm" when the lost link ends the match.
    random.then(npcDraw(3));
    server.stop();
    // The test does not advance the countdown, so it is the closed link that ends the match. The
    // alert differs from the one for an opponent who leaves, which tells the two endings apart.
    ASSERT_TRUE(waitFor([&] { return play.gameMode() == Fixo::OFFLINE; }));
    EXPECT_FALSE(held->connected());
    EXPECT_TRUE(game.alert().isShown());
    EXPECT_EQ(alertText(), "connection problem... \n try again");
    EXPECT_EQ(game.text("txfPvpTimer"), "");
    EXPECT_EQ(play.npcName(), "Yalm");
    EXPECT_EQ(play.roomType(), "MatchClassic");
    EXPECT_EQ(play.connection(), nullptr);

    // Against the computer again: a pick resolves at once, nothing hangs.
    ASSERT_TRUE(game.tap("btnClose"));
    random.then(0.5);
    ASSERT_TRUE(game.tap("102"));
    EXPECT_NE(game.text("txfFrase"), "");
}

TEST_F(MatchTest, TheOnlineButtonDuringAMatchChangesNothing) {
    ViewPlay& play = openSignedIn();
    auto rival = opponent("bia");
    startMatch(play, *rival);
    const auto held = play.connection();
    ASSERT_TRUE(game.tap("btPvp"));
    // Gives a join started by mistake the time to show itself, before the connection is compared
    // with the very object held since the match began.
    settle();
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_EQ(play.connection(), held);
    EXPECT_TRUE(held->connected());
    EXPECT_EQ(play.gameMode(), Fixo::ONLINE);
}

}  // namespace
}  // namespace zor::matchtest
