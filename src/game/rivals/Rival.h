#pragma once

#include <array>
#include <functional>
#include <string_view>

namespace zor::rivals {

// A uniform random number in [0, 1).
using Random = std::function<double()>;

// What a rival has seen of the current match, all it bases its next hand on.
class MatchMemory {
  public:
    // How much each earlier round counts less than the one after it in the player's favourites.
    static constexpr double FAVOURITE_DECAY = 0.85;

    // One decided or drawn round: the player's hand and the rival's, as hand codes.
    void record(int playerHand, int rivalHand);

    int rounds() const { return rounds_; }
    // The hands of the last round; -1 before the first.
    int lastPlayerHand() const { return lastPlayerHand_; }
    int lastRivalHand() const { return lastRivalHand_; }
    // Whether the rival's hand beat the player's in the last round.
    bool rivalWonLast() const { return rivalWonLast_; }
    // The hand the player has played most, recent rounds counting more; -1 before the first
    // round. A tie goes to the hand played last among the tied ones.
    int favouriteHand() const;

  private:
    int rounds_ = 0;
    int lastPlayerHand_ = -1;
    int lastRivalHand_ = -1;
    bool rivalWonLast_ = false;
    std::array<double, 5> weights_{};
};

// The habit that makes a rival readable.
enum class Habit {
    // Plays one hand much more often than the others.
    LovesHand,
    // After a round it won, plays the winning hand again.
    RepeatsWinner,
    // Plays one of the two hands that beat the player's last hand.
    BeatsYourLast,
    // Plays against the player's favourite hand, with enough chance mixed in to stay unreadable
    // from a single round.
    CountersFavourite,
};

// A computer opponent of the rivals mode: its name (also its picture), its habit and the line
// that tells the player about it.
struct Rival {
    std::string_view name;
    Habit habit;
    std::string_view line;
    // How often the habit decides the hand; otherwise the hand is drawn with equal chance.
    double strength;
};

// The four rivals, in the order the picker shows them: the easiest to read first.
inline constexpr std::array<Rival, 4> kRivals{{
    {"Vix", Habit::LovesHand, "Vix loves rock", 0.3},
    {"Quen", Habit::RepeatsWinner, "Quen plays a winning hand again", 0.8},
    {"Dorv", Habit::BeatsYourLast, "Dorv plays what beats your last hand", 0.4},
    {"Yalm", Habit::CountersFavourite, "Yalm counters your favourite hand", 0.35},
}};

// The hand Vix loves.
inline constexpr int kVixHand = 100;

// The rival of that name; the first rival for a name that is none.
const Rival& rivalNamed(std::string_view name);
// The rival's hand for the next round, given what it has seen of the match.
int chooseHand(const Rival& rival, const MatchMemory& memory, const Random& random);

// The two hands that beat `hand`, in code order.
std::array<int, 2> handsBeating(int hand);
// The one hand that beats both hands that beat `hand`: the answer to a rival that plays against
// `hand`.
int handBeatingBothAnswersTo(int hand);

}  // namespace zor::rivals
