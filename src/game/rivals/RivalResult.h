#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/rivals/Rival.h"
#include "game/rivals/RivalPanel.h"

namespace zor::rivals {

// How one round of a match went for the player.
enum class RoundOutcome { Won, Lost, Drawn };

// A finished match against a rival, as the result card tells it.
struct MatchOutcome {
    std::string rivalName;
    int playerPoints = 0;
    int rivalPoints = 0;
    std::vector<RoundOutcome> rounds;
    // What the match added to the profile.
    long long scoreGained = 0;
    int experienceGained = 0;
    int levelBefore = 1;
    int levelAfter = 1;

    bool playerWon() const { return playerPoints > rivalPoints; }
};

// The result card at the end of a match against a rival: who won, the rounds one by one, the
// points, and the score and experience the match brought, with a rematch or the way home.
class RivalResult : public RivalPanel {
  public:
    // The most rounds shown as marks; a longer match shows its last ones.
    static constexpr int MAX_MARKS = 24;

    RivalResult(int theme, const MatchOutcome& outcome, std::function<void()> onRematch,
                std::function<void()> onHome);

    // Return asks for the rematch.
    bool onKey(const std::string& key) override;

    // The texts of the card, as the player reads them.
    static std::string title(const MatchOutcome& outcome);
    static std::string roundsText(const MatchOutcome& outcome);
    static std::string gainText(const MatchOutcome& outcome);
    static std::string levelText(const MatchOutcome& outcome);

  private:
    void addMarks(const std::vector<RoundOutcome>& rounds);

    std::shared_ptr<platform::display::Button> rematch_;
};

}  // namespace zor::rivals
