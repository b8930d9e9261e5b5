#pragma once

#include <functional>
#include <optional>

namespace zor {

// A whole number in [0, count) from a uniform random number in [0, 1); a value that strays
// outside that range (1.0, NaN, an infinity) still picks one of the choices.
int choiceIndex(double value, int count);

// The rules of the rounds on the play screen, apart from anything drawn: the two hands of the
// round, the points of both sides, whether a round is pending (`delayJogada`), whether the match
// is against the computer or online, the computer's random draws and the online turn countdown.
// The screen asks it what happens and shows the answer.
class RoundRules {
  public:
    // A uniform random number in [0, 1): the computer's hands and opponents.
    using Random = std::function<double()>;
    // How a resolved round ended for the player.
    enum class Outcome { Won, Lost, Draw };

    // The online turn countdown starts here, in seconds.
    static constexpr int PVP_SECONDS = 30;

    // Without `random`, a generator seeded from the system.
    explicit RoundRules(Random random = {});

    // Fixo::OFFLINE or Fixo::ONLINE.
    int gameMode() const { return gameMode_; }
    bool online() const;
    // The hand codes of the round; -1 until given.
    int handPlayer() const { return handPlayer_; }
    int handOponen() const { return handOponen_; }
    // A round is pending: hand presses are ignored until the hands are reset.
    bool delayJogada() const { return delayJogada_; }
    int placarPlayer() const { return placarPlayer_; }
    int placarOponen() const { return placarOponen_; }
    const Random& random() const { return random_; }

    // A new match in `mode`: 0–0, no hands, no round pending.
    void startMatch(int mode);
    // A hand press: true when it starts a round, which is pending from then on; false while one
    // is pending.
    bool takeHandPress();
    void setHandPlayer(int code) { handPlayer_ = code; }
    void setHandOponen(int code) { handOponen_ = code; }
    // Whether the round is decided now: offline at once, online when both hands are in.
    bool readyToResolve() const;
    // Decides the round of the two hands and counts the point for its winner. A code that is
    // no hand (only a peer can send one) beats nothing and loses to nothing.
    Outcome resolve();
    // The experience a won round gains: the player's lead after it, but at least 1.
    int winGain() const;
    // The round is over: no hands, and presses are taken again.
    void resetHands();

    // A whole number in [0, count) from the random source (choiceIndex).
    int randomIndex(int count);
    // The computer's hand: each of the five with equal chance.
    int drawHand();

    // The turn countdown: started at PVP_SECONDS, off (no value) when stopped.
    void startCountdown() { secondsLeft_ = PVP_SECONDS; }
    void stopCountdown() { secondsLeft_.reset(); }
    // One second passed: false when the time has run out (also when it was off).
    bool tickCountdown();
    const std::optional<int>& secondsLeft() const { return secondsLeft_; }

  private:
    Random random_;
    int gameMode_;
    int handPlayer_ = -1;
    int handOponen_ = -1;
    bool delayJogada_ = false;
    int placarPlayer_ = 0;
    int placarOponen_ = 0;
    std::optional<int> secondsLeft_;
};

}  // namespace zor
