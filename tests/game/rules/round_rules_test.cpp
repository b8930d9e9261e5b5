#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/Fixo.h"
#include "game/RoundRules.h"

namespace {

using zor::Fixo;
using zor::RoundRules;

// Whatever the random source gives, the draw stays one of the choices: a source that is a
// little off (1.0, a rounding below 0) or broken (NaN, infinities) must not index past a table.
TEST(RoundRulesDraws, StayWithinTheChoicesWhateverTheSourceGives) {
    const struct {
        double value;
        int index;  // of 4 choices
    } cases[] = {
        {0, 0},
        {0.2499, 0},
        {0.25, 1},
        {0.999999, 3},
        {1.0, 3},
        {7.5, 3},
        {-0.0001, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 3},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        RoundRules rules([&c] { return c.value; });
        EXPECT_EQ(rules.randomIndex(4), c.index) << c.value;
        const int hand = rules.drawHand();
        EXPECT_GE(hand, 100) << c.value;
        EXPECT_LE(hand, 104) << c.value;
    }
}

// The countdown runs from its start down to 0, runs out on the next second, and a stopped one
// counts as run out rather than starting again.
TEST(RoundRulesCountdown, RunsDownOnceAndAStoppedOneHasRunOut) {
    RoundRules rules([] { return 0.0; });
    EXPECT_FALSE(rules.secondsLeft());
    EXPECT_FALSE(rules.tickCountdown());

    rules.startCountdown();
    for (int left = RoundRules::PVP_SECONDS - 1; left >= 0; --left) {
        ASSERT_TRUE(rules.tickCountdown());
        EXPECT_EQ(rules.secondsLeft(), left);
    }
    EXPECT_FALSE(rules.tickCountdown());
    EXPECT_EQ(rules.secondsLeft(), 0);

    rules.startCountdown();
    rules.stopCountdown();
    EXPECT_FALSE(rules.tickCountdown());
    EXPECT_FALSE(rules.secondsLeft());
}

// Online a round waits for both hands, whichever comes first; a new match forgets the last one.
TEST(RoundRulesMatch, OnlineRoundsWaitForBothHandsAndANewMatchStartsAtNil) {
    RoundRules rules;
    rules.startMatch(Fixo::ONLINE);
    EXPECT_FALSE(rules.readyToResolve());
    rules.setHandOponen(102);
    EXPECT_FALSE(rules.readyToResolve());
    ASSERT_TRUE(rules.takeHandPress());
    EXPECT_FALSE(rules.takeHandPress()) << "one press per round";
    rules.setHandPlayer(100);
    ASSERT_TRUE(rules.readyToResolve());
    EXPECT_EQ(rules.resolve(), RoundRules::Outcome::Won);
    EXPECT_EQ(rules.placarPlayer(), 1);
    rules.resetHands();
    EXPECT_FALSE(rules.readyToResolve());
    EXPECT_TRUE(rules.takeHandPress());

    rules.startMatch(Fixo::OFFLINE);
    EXPECT_EQ(rules.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(rules.placarPlayer(), 0);
    EXPECT_EQ(rules.handPlayer(), -1);
    EXPECT_FALSE(rules.delayJogada());
    EXPECT_TRUE(rules.readyToResolve()) << "against the computer a round resolves at once";
}

}  // namespace
