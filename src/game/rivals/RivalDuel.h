#pragma once

#include <cstdint>
#include <functional>

#include "game/rivals/Rival.h"

namespace zor::rivals {

// The rounds of many matches between a rival and a player strategy.
struct DuelTally {
    long long wins = 0;  // rounds the player won
    long long losses = 0;
    long long draws = 0;
    long long matches = 0;
    long long matchesWon = 0;

    // The player's share of the rounds that were not drawn.
    double decidedWinShare() const;
};

// How a simulated player picks a hand: from what the match has shown so far.
using PlayerStrategy = std::function<int(const MatchMemory& memory, const Random& random)>;

// Each hand with equal chance.
PlayerStrategy uniformPlayer();
// A player who uses only what the rival's line says: against a loved hand one of the two hands
// that beat it; after the rival won, a hand that beats the hand it won with; against a rival that
// answers the last or the favourite hand, the one hand that beats both answers (the favourite
// counted plainly over the match). Where the line gives nothing yet, any hand.
PlayerStrategy lineReader(const Rival& rival);

// Plays `rounds` rounds, in matches of first to `target` points, of `rival` against `player`
// with random numbers from `seed`.
DuelTally duel(const Rival& rival, const PlayerStrategy& player, long long rounds,
               std::uint32_t seed, int target);

}  // namespace zor::rivals
