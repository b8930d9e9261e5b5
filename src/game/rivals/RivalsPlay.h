#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/ScreenTimers.h"
#include "game/rivals/Rival.h"
#include "game/rivals/RivalResult.h"

namespace platform::display {
class Image;
class TextField;
}  // namespace platform::display

namespace zor {
class ViewPlay;
}

namespace zor::rivals {

class RivalPicker;

// The rivals mode on the play screen: the player picks a rival on a card, plays a match of first
// to five rounds against its habit with the rival's line in view, and gets the result card with a
// rematch or the way home. The rounds themselves are the play screen's own, so wins, score,
// experience, levels and achievements count exactly as in the classic game; only the opponent's
// hand comes from the rival instead of an even draw.
class RivalsPlay {
  public:
    // A match ends when one side has this many rounds.
    static constexpr int TARGET = 5;
    // The last round stays in view this long before the result card comes.
    static constexpr double RESULT_DELAY_MS = 1200;

    enum class Stage {
        Picking,   // the card before a match
        Playing,   // a match runs
        Finished,  // the match has ended: its last round, then its result card
        Away,      // an online match has the screen
    };

    RivalsPlay(ViewPlay& view, Random random);
    ~RivalsPlay();
    RivalsPlay(const RivalsPlay&) = delete;
    RivalsPlay& operator=(const RivalsPlay&) = delete;

    // The play screen's offline reset: the card to pick a rival, or at once the rematch asked
    // for on the result card.
    void onOfflineReset();
    // An online match has begun: the cards and the line give way to it.
    void onOnlineMatch();
    // Whether hand presses count: not while a card is up or a finished match waits for its card.
    bool acceptsHands() const { return stage_ == Stage::Playing || stage_ == Stage::Away; }
    // Whether the rival chooses the opponent's hands: while its match runs.
    bool choosesHands() const { return stage_ == Stage::Playing; }
    // The rival's hand for the round being played.
    int nextHand();
    // A round of the play screen has been decided; the points are the screen's after it.
    void roundPlayed(int playerHand, int rivalHand, int playerPoints, int rivalPoints);
    // The key of a card, if one is up.
    bool onKey(const std::string& key);

    Stage stage() const { return stage_; }
    const Rival& rival() const { return *rival_; }
    const MatchMemory& memory() const { return memory_; }
    const RivalPicker* picker() const { return picker_.get(); }
    const RivalResult* result() const { return result_.get(); }
    // Where the rival's line stands on the play screen of a theme, in stage units.
    struct LineBox {
        float x, y, width, height, size;
        bool plated;  // drawn on the theme's plate "bg0NRivalLine"
    };
    static LineBox lineBox(int theme);

  private:
    void showPicker();
    void startMatch(const Rival& rival);
    void showResult();
    void rematch();
    void goHome();
    void removeCards();
    void showLine(bool shown);
    int rivalIndex() const;

    ViewPlay& view_;
    Random random_;
    ScreenTimers timers_;
    ScreenTimers::Id resultTimer_ = 0;
    Stage stage_ = Stage::Picking;
    const Rival* rival_ = &kRivals.front();
    MatchMemory memory_;
    MatchOutcome outcome_;
    double scoreBefore_ = 0;
    int experienceBefore_ = 0;
    bool rematchAsked_ = false;
    std::shared_ptr<platform::display::Image> plate_;
    std::shared_ptr<platform::display::TextField> line_;
    std::shared_ptr<RivalPicker> picker_;
    std::shared_ptr<RivalResult> result_;
};

}  // namespace zor::rivals
