/*
 * Keeps the state of a match and decides its rounds without drawing anything. A round runs from
 * takeHandPress(), which locks out further presses, through setting both hands and resolve(), to
 * resetHands(), which lifts the lock. The turn countdown is separate: neither startMatch() nor
 * resetHands() touches it.
 */
#include "game/RoundRules.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>

#include "game/Fixo.h"

namespace zor {

namespace {

RoundRules::Random systemRandom() {
    // Copies of the returned function share this generator, so they continue one sequence instead
    // of repeating the same numbers.
    auto generator = std::make_shared<std::mt19937>(std::random_device{}());
    return [generator] { return std::uniform_real_distribution<double>(0, 1)(*generator); };
}

}  // namespace

int choiceIndex(double value, int count) {
    const double scaled = std::floor(value * count);
    // Compared before the conversion: a value beyond int's range does not convert at all.
    if (!(scaled >= 0)) {
        // The negated test also catches NaN, which fails every comparison.
        return 0;
    }
    if (scaled >= count) {
        // With count 5, a value of 0.5 scales to 2.5 and gives 2, while 1.0 scales to 5 and is
        // held at 4. count must be at least 1.
        return count - 1;
    }
    return static_cast<int>(scaled);
}

RoundRules::RoundRules(Random random)
    : random_(random ? std::move(random) : systemRandom()), gameMode_(Fixo::OFFLINE) {}

bool RoundRules::online() const {
    return gameMode_ == Fixo::ONLINE;
}

void RoundRules::startMatch(int mode) {
    gameMode_ = mode;
    handPlayer_ = -1;
    handOponen_ = -1;
    delayJogada_ = false;
    placarPlayer_ = 0;
    placarOponen_ = 0;
}

bool RoundRules::takeHandPress() {
    if (delayJogada_) {
        return false;
    }
    delayJogada_ = true;
    return true;
}

bool RoundRules::readyToResolve() const {
    return gameMode_ == Fixo::OFFLINE || (handPlayer_ > -1 && handOponen_ > -1);
}

RoundRules::Outcome RoundRules::resolve() {
    // The same test is asked from both sides, and a draw is what neither wins. Each call may add a
    // point, so call it once per round.
    if (Fixo::checkIfWin(handPlayer_, handOponen_)) {
        ++placarPlayer_;
        return Outcome::Won;
    }
    if (Fixo::checkIfWin(handOponen_, handPlayer_)) {
        ++placarOponen_;
        return Outcome::Lost;
    }
    return Outcome::Draw;
}

int RoundRules::winGain() const {
    // Read after resolve(): 3–1 gives 2, while 1–4 gives 1.
    return std::max(1, placarPlayer_ - placarOponen_);
}

void RoundRules::resetHands() {
    handPlayer_ = -1;
    handOponen_ = -1;
    delayJogada_ = false;
}

int RoundRules::randomIndex(int count) {
    return choiceIndex(random_(), count);
}

int RoundRules::drawHand() {
    return 100 + randomIndex(static_cast<int>(Fixo::hands.size()));
}

bool RoundRules::tickCountdown() {
    // Starting from 30, thirty calls return true, the last one leaving 0, and the next returns
    // false.
    if (!secondsLeft_ || *secondsLeft_ <= 0) {
        return false;
    }
    --*secondsLeft_;
    return true;
}

}  // namespace zor
