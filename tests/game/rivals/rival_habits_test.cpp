// The rivals' habits: each is what its line says, none wins more than chance against a player who
// ignores it, and a player who plays by the line beats every rival.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/Fixo.h"
#include "game/rivals/Rival.h"
#include "game/rivals/RivalDuel.h"

namespace zor::rivals {
namespace {

constexpr long long kRounds = 40000;
constexpr int kTarget = 5;

// A source of fixed numbers, the last one repeated.
Random numbers(std::vector<double> values) {
    auto state =
        std::make_shared<std::pair<std::vector<double>, std::size_t>>(std::move(values), 0);
    return [state] {
        auto& [list, next] = *state;
        const double value = list[std::min(next, list.size() - 1)];
        ++next;
        return value;
    };
}

TEST(RivalHabits, EveryHandHasTwoBeatersAndOneHandBeatsBothOfThem) {
    for (const Hand& hand : Fixo::hands) {
        SCOPED_TRACE(hand.pictureWord);
        const auto beaters = handsBeating(hand.number);
        for (int beater : beaters) {
            EXPECT_TRUE(Fixo::checkIfWin(beater, hand.number)) << beater;
        }
        EXPECT_NE(beaters[0], beaters[1]);
        const int answer = handBeatingBothAnswersTo(hand.number);
        EXPECT_TRUE(Fixo::checkIfWin(answer, beaters[0]));
        EXPECT_TRUE(Fixo::checkIfWin(answer, beaters[1]));
    }
    // Rock is beaten by paper and Spock, and lizard beats both.
    EXPECT_EQ(handsBeating(100), (std::array<int, 2>{101, 104}));
    EXPECT_EQ(handBeatingBothAnswersTo(100), 103);
}

TEST(RivalHabits, EachHabitPlaysWhatItsLineSays) {
    // Scissors beat paper; the rival's memory after one round in which the player showed paper
    // and the rival scissors (the rival won).
    MatchMemory afterWin;
    afterWin.record(101, 102);
    // The rival showed rock against the player's paper (the rival lost).
    MatchMemory afterLoss;
    afterLoss.record(101, 100);
    // The player's rock three times, then paper once: rock stays the favourite.
    MatchMemory rockFan;
    for (int hand : {100, 100, 100, 101}) {
        rockFan.record(hand, 103);
    }

    struct Case {
        const char* what;
        const Rival& rival;
        const MatchMemory& memory;
        std::set<int> hands;  // what the habit may give
    };
    const MatchMemory fresh;
    const Case cases[] = {
        {"Vix plays rock", rivalNamed("Vix"), fresh, {100}},
        {"Quen repeats the scissors that won", rivalNamed("Quen"), afterWin, {102}},
        {"Dorv answers the player's paper", rivalNamed("Dorv"), afterLoss, {102, 103}},
        {"Yalm answers the player's favourite rock", rivalNamed("Yalm"), rockFan, {101, 104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<int> seen;
        for (double second : {0.0, 0.3, 0.6, 0.99}) {
            // The first number lets the habit decide, the second picks among its hands.
            seen.insert(chooseHand(c.rival, c.memory, numbers({0.0, second})));
        }
        EXPECT_EQ(seen, c.hands);
    }

    // Where the habit does not decide, or has nothing to go on, any hand may come.
    for (const Rival& rival : kRivals) {
        SCOPED_TRACE(std::string(rival.name));
        std::set<int> seen;
        for (double pick : {0.0, 0.2, 0.4, 0.6, 0.8}) {
            seen.insert(chooseHand(rival, afterWin, numbers({0.999, pick})));
        }
        EXPECT_EQ(seen.size(), 5u);
    }
    // Quen after a lost round has no winning hand to repeat.
    std::set<int> seen;
    for (double pick : {0.0, 0.2, 0.4, 0.6, 0.8}) {
        seen.insert(chooseHand(rivalNamed("Quen"), afterLoss, numbers({0.0, pick})));
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(RivalHabits, TheFavouriteFollowsRecentHandsMore) {
    MatchMemory memory;
    EXPECT_EQ(memory.favouriteHand(), -1);
    for (int hand : {100, 100, 102, 102, 102}) {
        memory.record(hand, 103);
    }
    EXPECT_EQ(memory.favouriteHand(), 102);
    // Two old rocks against two recent scissors: the recent ones count more.
    MatchMemory recent;
    for (int hand : {100, 100, 104, 102, 102}) {
        recent.record(hand, 103);
    }
    EXPECT_EQ(recent.favouriteHand(), 102);
}

// Thousands of rounds with a fixed seed: a player who ignores the habits wins about half of the
// decided rounds against every rival (nobody cheats), and one who plays by the line wins clearly
// more against each (every habit can be read and beaten).
TEST(RivalFairness, AUniformPlayerWinsHalfAndALineReaderBeatsEveryRival) {
    for (const Rival& rival : kRivals) {
        SCOPED_TRACE(std::string(rival.name));
        const DuelTally uniform = duel(rival, uniformPlayer(), kRounds, 20270104, kTarget);
        EXPECT_NEAR(uniform.decidedWinShare(), 0.5, 0.015);
        const DuelTally reader = duel(rival, lineReader(rival), kRounds, 20270104, kTarget);
        EXPECT_GE(reader.decidedWinShare(), 0.55);
        EXPECT_EQ(reader.wins + reader.losses + reader.draws, kRounds);
        // Matches end: first to five, so a match never takes more rounds than the tally holds.
        EXPECT_GT(reader.matches, kRounds / 20);
        EXPECT_GT(reader.matchesWon * 2, reader.matches);
    }
}

// Either of the two hands that beat the loved hand is a fair answer on its own.
TEST(RivalFairness, EitherAnswerToTheLovedHandBeatsVix) {
    for (int answer : handsBeating(kVixHand)) {
        SCOPED_TRACE(answer);
        const PlayerStrategy always = [answer](const MatchMemory&, const Random&) {
            return answer;
        };
        EXPECT_GE(duel(rivalNamed("Vix"), always, kRounds, 7, kTarget).decidedWinShare(), 0.55);
    }
}

}  // namespace
}  // namespace zor::rivals
