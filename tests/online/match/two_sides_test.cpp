#include <gtest/gtest.h>

#include <string>

#include "MatchFixture.h"
#include "game/Fixo.h"
#include "platform/display/TextField.h"
#include "utils/ZorImageLoaderCache.h"

namespace zor::matchtest {
namespace {

class TwoSides : public MatchFixture {
  protected:
    // A text of the second side's screen, which stands on no stage.
    static std::string textOf(ViewPlay& play, const std::string& name) {
        // The cast is null for a null child as well as for one of another type. Either way the
        // test is marked failed and the caller compares against an empty text.
        auto* field = dynamic_cast<platform::display::TextField*>(play.getChildByName(name).get());
        if (!field) {
            ADD_FAILURE() << "no text field named " << name;
            return "";
        }
        return field->text();
    }
};

// Two games meet through the devserver, play a round and one leaves.
TEST_F(TwoSides, MeetPlayARoundAndOneLeaves) {
    game.profile().data().lvl = 2;
    game.profile().data().score = 40.7;
    ViewPlay& ana = openSignedIn();

    SecondSide& side = makeSecondSide("bia");
    side.profile().data().name = "Bia";
    side.profile().data().foto = "http://127.0.0.1:9/bia.png";
    side.profile().data().lvl = 5;
    side.profile().data().score = 300;
    ViewPlay& bia = side.open(ScriptedRandom(0.3));

    ASSERT_TRUE(game.tap("btPvp"));
    side.run([&] { bia.onBtnFind(); });
    EXPECT_EQ(side.alert().lblMessage().text(), "waiting for opponent ...");

    ASSERT_TRUE(waitFor([&] {
        return ana.gameMode() == Fixo::ONLINE && bia.gameMode() == Fixo::ONLINE &&
               textOf(bia, "txfNomeOponen") == "Ana" && game.text("txfNomeOponen") == "Bia";
    }));
    EXPECT_EQ(ana.roomId(), bia.roomId());
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_FALSE(side.alert().isShown());
    EXPECT_EQ(game.text("txfScoreOponen"), "300 < 5");
    EXPECT_EQ(textOf(bia, "txfScoreOponen"), "40 < 2");
    EXPECT_EQ(game.countNamed("imgOponen"), 1);
    EXPECT_EQ(std::get<std::string>(ana.imgOponen().source()), "http://127.0.0.1:9/bia.png");
    EXPECT_EQ(textOf(bia, "txfPvpTimer"), "30");

    // Each sends its hand; both resolve the same round.
    ASSERT_TRUE(game.tap("100"));
    side.run([&] { bia.onBtnHand(103); });
    ASSERT_TRUE(waitFor([&] {
        return game.text("txfPlacarPlayer") == "1" && textOf(bia, "txfPlacarOponen") == "1";
    }));
    EXPECT_EQ(game.text("txfPlacarOponen"), "0");
    EXPECT_EQ(textOf(bia, "txfPlacarPlayer"), "0");
    EXPECT_DOUBLE_EQ(game.profile().data().score, 40.7 + 2 * 1 * 2);
    EXPECT_EQ(game.profile().data().winsRock, 1);
    EXPECT_DOUBLE_EQ(side.profile().data().score, 300);
    // Each shows the other's "levelScore" of after the round.
    ASSERT_TRUE(waitFor([&] { return textOf(bia, "txfScoreOponen") == "44 < 2"; }));
    EXPECT_EQ(game.text("txfScoreOponen"), "300 < 5");
    EXPECT_FALSE(ana.delayJogada());
    EXPECT_FALSE(bia.delayJogada());

    // One leaves; the other hears "desconectou" and plays the computer again.
    ASSERT_TRUE(game.tap("btExit"));
    ASSERT_TRUE(waitFor([&] { return bia.gameMode() == Fixo::OFFLINE; }));
    EXPECT_TRUE(side.alert().isShown());
    EXPECT_EQ(side.alert().lblMessage().text(), "opponent disconnected");
    EXPECT_EQ(textOf(bia, "txfPvpTimer"), "");
    EXPECT_EQ(textOf(bia, "txfPlacarOponen"), "0");
    EXPECT_EQ(bia.roomId(), "$service-room$");
    EXPECT_NE(bia.imgOponenNpc(), nullptr);
}

// One side's countdown runs out first: it tells the other before it leaves, and both read that
// the time is up; nobody is told that the opponent disconnected, since nobody left on purpose.
TEST_F(TwoSides, ACountdownRunningOutTellsBothThatTheTimeIsUp) {
    ViewPlay& ana = openSignedIn();
    SecondSide& side = makeSecondSide("bia");
    ViewPlay& bia = side.open(ScriptedRandom(0.3));
    ASSERT_TRUE(game.tap("btPvp"));
    side.run([&] { bia.onBtnFind(); });
    ASSERT_TRUE(
        waitFor([&] { return ana.gameMode() == Fixo::ONLINE && bia.gameMode() == Fixo::ONLINE; }));

    // Both countdowns run on the game's clock: the second side's starts ten seconds later.
    game.advance(10000, 1000);
    side.run([&] { bia.resetPvpTimer(); });
    game.advance(21000, 1000);
    EXPECT_EQ(ana.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(game.alert().lblMessage().text(), "time is up");
    EXPECT_EQ(bia.gameMode(), Fixo::ONLINE) << "its own countdown still runs";

    ASSERT_TRUE(waitFor([&] { return bia.gameMode() == Fixo::OFFLINE; }));
    settle();
    EXPECT_TRUE(side.alert().isShown());
    EXPECT_EQ(side.alert().lblMessage().text(), "time is up");
    EXPECT_EQ(textOf(bia, "txfPvpTimer"), "");
    EXPECT_EQ(bia.roomId(), "$service-room$");
    EXPECT_NE(bia.imgOponenNpc(), nullptr);
    EXPECT_EQ(game.alert().lblMessage().text(), "time is up");
}

}  // namespace
}  // namespace zor::matchtest
