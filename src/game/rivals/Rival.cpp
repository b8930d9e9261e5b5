/*
 * Picks a computer opponent's hand for the next round and keeps the match memory that its habits
 * read. chooseHand draws against the rival's strength, asks habitHand when the habit is to decide,
 * and otherwise, or when no valid hand comes back, draws one of the five with equal chance. The
 * habits see nothing but what record has stored, so it has to run after each round. Which hand
 * beats which is decided by Fixo::checkIfWin; the code here just tries it on the codes 100 to 104.
 */
#include "game/rivals/Rival.h"

#include <cmath>

#include "game/Fixo.h"
#include "game/RoundRules.h"

namespace zor::rivals {

namespace {

constexpr int kFirstHand = 100;
constexpr int kHandCount = 5;

int pick(const Random& random, int count) {
    return choiceIndex(random(), count);
}

int anyHand(const Random& random) {
    return kFirstHand + pick(random, kHandCount);
}

int oneOf(const std::array<int, 2>& hands, const Random& random) {
    return hands[pick(random, 2)];
}

bool isHand(int code) {
    return code >= kFirstHand && code < kFirstHand + kHandCount;
}

// The hand the habit asks for; -1 when the habit has nothing to go on yet.
int habitHand(const Rival& rival, const MatchMemory& memory, const Random& random) {
    switch (rival.habit) {
        case Habit::LovesHand:
            return kVixHand;
        case Habit::RepeatsWinner:
            return memory.rivalWonLast() ? memory.lastRivalHand() : -1;
        case Habit::BeatsYourLast:
            return isHand(memory.lastPlayerHand())
                       ? oneOf(handsBeating(memory.lastPlayerHand()), random)
                       : -1;
        case Habit::CountersFavourite:
            return isHand(memory.favouriteHand())
                       ? oneOf(handsBeating(memory.favouriteHand()), random)
                       : -1;
    }
    return -1;
}

}  // namespace

void MatchMemory::record(int playerHand, int rivalHand) {
    ++rounds_;
    lastPlayerHand_ = playerHand;
    lastRivalHand_ = rivalHand;
    rivalWonLast_ = Fixo::checkIfWin(rivalHand, playerHand);
    // Ageing comes before the new hand is added, so the newest round counts a full 1. After 100,
    // 100, 101 the weights are 1.5725 for 100 and 1 for 101.
    for (double& weight : weights_) {
        weight *= FAVOURITE_DECAY;
    }
    // A code outside 100 to 104 would index past the weights; such a round ages them and adds
    // nothing.
    if (isHand(playerHand)) {
        weights_[playerHand - kFirstHand] += 1;
    }
}

int MatchMemory::favouriteHand() const {
    if (!isHand(lastPlayerHand_)) {
        return -1;
    }
    // Starting from the last hand gives it the ties, and the 1e-9 keeps rounding in the decayed
    // sums from breaking one.
    int favourite = lastPlayerHand_;
    for (int i = 0; i < kHandCount; ++i) {
        if (weights_[i] > weights_[favourite - kFirstHand] + 1e-9) {
            favourite = kFirstHand + i;
        }
    }
    return favourite;
}

const Rival& rivalNamed(std::string_view name) {
    for (const Rival& rival : kRivals) {
        if (rival.name == name) {
            return rival;
        }
    }
    return kRivals.front();
}

int chooseHand(const Rival& rival, const MatchMemory& memory, const Random& random) {
    // The chance is drawn first, so that a rival whose habit has nothing to go on yet still
    // takes the same numbers as one whose habit decides.
    const bool habitDecides = random() < rival.strength;
    if (habitDecides) {
        if (const int hand = habitHand(rival, memory, random); isHand(hand)) {
            return hand;
        }
    }
    return anyHand(random);
}

std::array<int, 2> handsBeating(int hand) {
    std::array<int, 2> beaters{-1, -1};
    int found = 0;
    // Stopping at two keeps the writes inside the array; slots not filled stay -1, which isHand
    // rejects in chooseHand.
    for (int code = kFirstHand; code < kFirstHand + kHandCount && found < 2; ++code) {
        if (Fixo::checkIfWin(code, hand)) {
            beaters[found++] = code;
        }
    }
    return beaters;
}

int handBeatingBothAnswersTo(int hand) {
    const auto [first, second] = handsBeating(hand);
    for (int code = kFirstHand; code < kFirstHand + kHandCount; ++code) {
        if (Fixo::checkIfWin(code, first) && Fixo::checkIfWin(code, second)) {
            return code;
        }
    }
    return -1;
}

}  // namespace zor::rivals
