/*
 * Simulates many rounds between a rival and a scripted player to measure how the two fare. In
 * every round duel asks both sides for a hand, scores them, and then records the round in the
 * MatchMemory that both read next time. When a side reaches the target, the points and the memory
 * start afresh while the tally and the random engine carry on.
 */
#include "game/rivals/RivalDuel.h"

#include <array>
#include <memory>
#include <random>

#include "game/Fixo.h"

namespace zor::rivals {

namespace {

int anyHand(const Random& random) {
    // Scales the draw to 0 to 4, so 0.5 gives 102; the cap holds the result at 104 even for a draw
    // of 1.
    return 100 + std::min(4, static_cast<int>(random() * 5));
}

// The player's own plain count of their hands in the match, as a player keeps it in their head.
class PlainFavourite {
  public:
    // Memory shows just the last hand, so the counts are right when this runs once for every
    // round. A memory with no rounds marks a new match and clears the old counts.
    int update(const MatchMemory& memory) {
        if (memory.rounds() == 0) {
            counts_.fill(0);
            seen_ = 0;
        }
        for (; seen_ < memory.rounds(); ++seen_) {
            ++counts_[memory.lastPlayerHand() - 100];
        }
        if (memory.rounds() == 0) {
            return -1;
        }
        int favourite = memory.lastPlayerHand();
        for (int i = 0; i < 5; ++i) {
            // Strictly greater, so a tie stays with the hand played last, as in
            // MatchMemory::favouriteHand, though here old rounds count in full.
            if (counts_[i] > counts_[favourite - 100]) {
                favourite = 100 + i;
            }
        }
        return favourite;
    }

  private:
    std::array<int, 5> counts_{};
    int seen_ = 0;
};

}  // namespace

double DuelTally::decidedWinShare() const {
    // Draws are left out: 3 wins, 1 loss and 6 draws give 0.75. With no decided round the share is
    // 0, which avoids dividing by zero.
    const long long decided = wins + losses;
    return decided == 0 ? 0 : static_cast<double>(wins) / static_cast<double>(decided);
}

PlayerStrategy uniformPlayer() {
    return [](const MatchMemory&, const Random& random) { return anyHand(random); };
}

PlayerStrategy lineReader(const Rival& rival) {
    switch (rival.habit) {
        case Habit::LovesHand:
            return [](const MatchMemory&, const Random& random) {
                const auto answers = handsBeating(kVixHand);
                return answers[random() < 0.5 ? 0 : 1];
            };
        case Habit::RepeatsWinner:
            return [](const MatchMemory& memory, const Random& random) {
                if (!memory.rivalWonLast()) {
                    return anyHand(random);
                }
                const auto answers = handsBeating(memory.lastRivalHand());
                return answers[random() < 0.5 ? 0 : 1];
            };
        case Habit::BeatsYourLast:
            return [](const MatchMemory& memory, const Random& random) {
                return memory.rounds() == 0 ? anyHand(random)
                                            : handBeatingBothAnswersTo(memory.lastPlayerHand());
            };
        case Habit::CountersFavourite:
            // The counts must outlive a single call, and copies of the returned function share
            // them through the pointer, so one strategy should not serve two interleaved matches.
            return [favourite = std::make_shared<PlainFavourite>()](const MatchMemory& memory,
                                                                    const Random& random) {
                const int hand = favourite->update(memory);
                return hand < 0 ? anyHand(random) : handBeatingBothAnswersTo(hand);
            };
    }
    return uniformPlayer();
}

DuelTally duel(const Rival& rival, const PlayerStrategy& player, long long rounds,
               std::uint32_t seed, int target) {
    // Shared ownership lets each copy of the random function advance the same engine; an engine
    // held by value would repeat its numbers in every copy.
    auto generator = std::make_shared<std::mt19937>(seed);
    const Random random = [generator] {
        return std::uniform_real_distribution<double>(0, 1)(*generator);
    };
    DuelTally tally;
    MatchMemory memory;
    int playerPoints = 0;
    int rivalPoints = 0;
    for (long long round = 0; round < rounds; ++round) {
        // Both hands are chosen before record, so neither side sees the other's. The rival draws
        // first, and swapping the two calls would change the results for a given seed.
        const int rivalHand = chooseHand(rival, memory, random);
        const int playerHand = player(memory, random);
        if (Fixo::checkIfWin(playerHand, rivalHand)) {
            ++tally.wins;
            ++playerPoints;
        } else if (Fixo::checkIfWin(rivalHand, playerHand)) {
            ++tally.losses;
            ++rivalPoints;
        } else {
            ++tally.draws;
        }
        memory.record(playerHand, rivalHand);
        // A round adds at most one point, so two sides cannot reach a positive target together. A
        // match cut off by the round limit adds to the round counts but not to matches.
        if (playerPoints == target || rivalPoints == target) {
            ++tally.matches;
            tally.matchesWon += playerPoints == target ? 1 : 0;
            playerPoints = rivalPoints = 0;
            memory = MatchMemory{};
        }
    }
    return tally;
}

}  // namespace zor::rivals
