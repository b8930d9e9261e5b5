/*
 * Checks the outcome rules and hand codes of Fixo against a separate hand-written table of who
 * beats whom. expectedPhrase turns that table into the phrase for a pair, and the tests compare it
 * with checkIfWin and fraseWinner, called with numbers and with texts. Further tests cover the
 * balance of the rules, codes that are not hands, the words used in picture names, and the stage
 * constants.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>

#include "ZorConst.h"
#include "game/Fixo.h"

namespace {

using zor::Fixo;

// Who beats whom and why, written out per hand rather than copied from the game's table.
const std::map<int, std::map<int, std::string>> beats = {
    {100, {{103, "ROCK crushes LIZARD"}, {102, "ROCK breaks SCISSORS"}}},
    {101, {{100, "PAPER covers ROCK"}, {104, "PAPER disproves SPOCK"}}},
    {102, {{101, "SCISSORS cut PAPER"}, {103, "SCISSORS decapitate LIZARD"}}},
    {103, {{104, "LIZARD poisons SPOCK"}, {101, "LIZARD eats PAPER"}}},
    {104, {{102, "SPOCK smashes SCISSORS"}, {100, "SPOCK vaporizes ROCK"}}},
};

// Both codes must be keys of beats, since at() throws for others. The phrase does not depend on
// the order: 100 against 101 misses in the row of 100, then finds "PAPER covers ROCK" in the row
// of 101.
std::string expectedPhrase(int a, int b) {
    if (const auto it = beats.at(a).find(b); it != beats.at(a).end()) {
        return it->second;
    }
    if (const auto it = beats.at(b).find(a); it != beats.at(b).end()) {
        return it->second;
    }
    // The ten entries cover the ten pairs of different hands once each, so only equal hands get
    // here.
    return "draw";
}

TEST(FixoOutcomes, EveryPairOfHandsAsNumbersAndAsTexts) {
    for (const auto& [player, _] : beats) {
        for (const auto& [opponent, __] : beats) {
            SCOPED_TRACE(std::to_string(player) + " vs " + std::to_string(opponent));
            // A hand is not listed in its own row, so equal hands count as no win.
            const bool wins = beats.at(player).count(opponent) == 1;
            const std::string playerText = std::to_string(player);
            const std::string opponentText = std::to_string(opponent);

            EXPECT_EQ(Fixo::checkIfWin(player, opponent), wins);
            EXPECT_EQ(Fixo::checkIfWin(playerText, opponentText), wins);
            EXPECT_EQ(Fixo::fraseWinner(player, opponent), expectedPhrase(player, opponent));
            EXPECT_EQ(Fixo::fraseWinner(playerText, opponentText),
                      expectedPhrase(player, opponent));
        }
    }
}

TEST(FixoOutcomes, EachHandBeatsTwoAndLosesToTwo) {
    for (const zor::Hand& hand : Fixo::hands) {
        int won = 0;
        int lost = 0;
        // The inner loop also meets the hand itself, which adds to neither count: 2 won, 2 lost
        // and 1 draw make the five.
        for (const zor::Hand& other : Fixo::hands) {
            won += Fixo::checkIfWin(hand.number, other.number) ? 1 : 0;
            lost += Fixo::checkIfWin(other.number, hand.number) ? 1 : 0;
        }
        EXPECT_EQ(won, 2) << hand.code;
        EXPECT_EQ(lost, 2) << hand.code;
    }
}

TEST(FixoOutcomes, TheWinnerOrderMattersOnlyForTheOutcome) {
    EXPECT_TRUE(Fixo::checkIfWin(102, 101));
    EXPECT_FALSE(Fixo::checkIfWin(101, 102));
    // The winner is named first in both orders, so the phrase alone does not tell which side won.
    EXPECT_EQ(Fixo::fraseWinner(102, 101), "SCISSORS cut PAPER");
    EXPECT_EQ(Fixo::fraseWinner(101, 102), "SCISSORS cut PAPER");
    EXPECT_FALSE(Fixo::checkIfWin(104, 104));
    EXPECT_EQ(Fixo::fraseWinner(104, 104), "draw");
}

TEST(FixoOutcomes, CodesOutsideTheTableNeverWin) {
    // At least one side of every pair is outside 100 to 104, including the direct neighbours 99
    // and 105. Two equal unknown codes are a draw as well.
    const std::pair<int, int> numbers[] = {{-1, 102}, {102, -1}, {99, 100}, {100, 105}, {0, 0}};
    for (const auto& [hp, ho] : numbers) {
        EXPECT_FALSE(Fixo::checkIfWin(hp, ho)) << hp << " vs " << ho;
        EXPECT_EQ(Fixo::fraseWinner(hp, ho), "draw") << hp << " vs " << ho;
    }
    // Texts must match a code exactly. Read as numbers, "102 " and "0102" would be 102 and beat
    // 101, so these cases fail if the lookup ever starts parsing.
    const std::pair<std::string, std::string> texts[] = {
        {"", "101"}, {"abc", "100"}, {"102 ", "101"}, {"0102", "101"}, {"102", "101.0"}};
    for (const auto& [hp, ho] : texts) {
        EXPECT_FALSE(Fixo::checkIfWin(hp, ho)) << '"' << hp << "\" vs \"" << ho << '"';
        EXPECT_EQ(Fixo::fraseWinner(hp, ho), "draw") << '"' << hp << "\" vs \"" << ho << '"';
    }
}

TEST(FixoHands, CodesNumbersAndPictureWords) {
    struct Case {
        std::string_view code;
        int number;
        // The word is the one used in picture and layout names, hence the singular "Scissor",
        // unlike the "SCISSORS" of the phrases.
        std::string_view word;
    };
    const Case cases[] = {{Fixo::HAND_ROCK, 100, "Rock"},
                          {Fixo::HAND_PAPER, 101, "Paper"},
                          {Fixo::HAND_SCISSORS, 102, "Scissor"},
                          {Fixo::HAND_LIZARD, 103, "Lizard"},
                          {Fixo::HAND_SPOCK, 104, "Spock"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, std::to_string(c.number));
        EXPECT_EQ(Fixo::handNumber(c.code), c.number);
        EXPECT_EQ(Fixo::pictureWord(c.number), c.word);
    }
    // An unknown code gives an empty optional here, while an unknown number gives an empty word
    // below.
    EXPECT_EQ(Fixo::handNumber("105"), std::nullopt);
    EXPECT_EQ(Fixo::pictureWord(-1), "");
}

TEST(FixoConstants, StageSizesModesAndNoInstances) {
    // Checked while compiling, so making either class constructible breaks the build rather than a
    // test run.
    static_assert(!std::is_default_constructible_v<zor::ZorConst>);
    static_assert(!std::is_default_constructible_v<Fixo>);
    EXPECT_EQ(zor::ZorConst::STAGE_WIDTH, 1000);
    EXPECT_EQ(zor::ZorConst::STAGE_HEIGHT, 1280);
    EXPECT_EQ(zor::ZorConst::UTIL_WIDTH, 696);
    EXPECT_EQ(zor::ZorConst::UTIL_HEIGHT, 1280);
    // The usable area is centred on the stage: (1000 - 696) / 2 = 152.
    EXPECT_EQ(zor::ZorConst::UTIL_LEFT, 152);
    EXPECT_EQ(Fixo::widthReal, 1000);
    EXPECT_EQ(Fixo::heightReal, 1280);
    EXPECT_EQ(Fixo::widthUtil, 696);
    EXPECT_EQ(Fixo::OFFLINE, 0);
    EXPECT_EQ(Fixo::ONLINE, 1);
}

}  // namespace
