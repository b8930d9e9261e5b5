#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ZorConnPF.h"
#include "game/Fixo.h"
#include "game/Screen.h"

namespace platform::controls {
class ScrollList;
}

namespace zor {

class HueAnimation;
class ZorProfile;

// The screen the game opens on and returns to after every match: themes, the achievements
// carousel, the leaderboard with its sign-in bar, and the way to help, about and a match.
class ViewHome : public Screen {
  public:
    static constexpr const char* PLAYGAME = "viewhome_playgame";
    static constexpr const char* ABOUT = "viewhome_about";
    static constexpr const char* HELP = "viewhome_help";

    // The carousel: three cells of a third of its width in view, one per achievement and an
    // empty one at each end.
    static constexpr float LST_ACHIVS_WIDTH = 362;
    static constexpr float LST_ACHIVS_HEIGHT = 95;
    static constexpr float CELL_WIDTH = LST_ACHIVS_WIDTH / 3;
    static constexpr int FIRST_ACHIV_CELL = 1;
    static constexpr int LAST_ACHIV_CELL = Fixo::ACHIV_COUNT;

    // What the leaderboard says in a row of its own instead of scores.
    static constexpr const char* MSG_LOADING_SCORES = "loading ...";
    static constexpr const char* MSG_NO_FRIENDS = "no friends playing yet";
    static constexpr const char* MSG_CANNOT_LOAD = "cannot load the scores";
    // The leaderboard shows this many whole rows, whatever it scrolls to.
    static constexpr int SCORE_ROWS_IN_VIEW = 3;

    ViewHome();
    ~ViewHome() override;
    void onShown() override;
    bool onKey(const std::string& key) override;

    // The refresh: first-run help, disabled themes, leaderboard and sign-in, theme, carousel.
    void updateCanvasHome();
    void reloadListAchivs();
    void goToIndexInLstAchivs();
    void checkThemaSelected();
    // The rivals switch beside Play: the next match is against the rivals, or the classic game.
    void onBtnRivals();

    // Shows a leaderboard: rows sorted by score, highest first, scrolled to the player's row.
    void reloadListScores(const ZorConnPF::Rows& rows);
    // Shows one row that says `text` in place of the scores.
    void showScoresNotice(const std::string& text);
    void onBtnLogin();
    void onVelloroQuickConnect();
    void onBtnLoadScoreFriend();
    void onBtnLoadScoreGlobal();

    // The pictures the home screen shows for this profile (none: a new one), the background
    // first: what the root has packed for drawing before the screen comes.
    static std::vector<std::string> pictureNames(const ZorProfile* profile);

    // The cell of the carousel under its middle when it rests at `scrollPosition`.
    static int cellAtRest(float scrollPosition);

    int lastLstAchivsIndex() const { return lastLstAchivsIndex_; }
    const platform::display::TextField& txfAchivsNome() const { return *txfAchivsNome_; }
    const platform::display::TextField& txfAchivsDesc() const { return *txfAchivsDesc_; }
    const platform::display::TextField& txfLogin() const { return *txfLogin_; }
    platform::controls::ScrollList& lstAchivs() { return *lstAchivs_; }
    platform::controls::ScrollList& lstScores() { return *lstScores_; }
    // The position in the sorted rows of the row the list scrolled to.
    int ownRowIndex() const { return ownRowIndex_; }
    // The text of the notice row the leaderboard shows, empty while it shows scores.
    const std::string& scoresNotice() const { return scoresNotice_; }
    const platform::display::Button& btnLogin() const { return *btnLogin_; }
    // What a locked theme button says unlocks it ("LEVEL 25"); empty for theme 1.
    static std::string unlockCondition(int theme);

  private:
    void buildLeaderboard();
    void buildThemes();
    void buildCarousel();
    void onThemeChosen(const platform::display::Button& button);
    void onAchivsScrollComplete();
    std::shared_ptr<platform::display::DisplayObject> drawRow(const LeaderboardRow& row,
                                                              int rank) const;
    void askForScores(bool friends);
    void showSignedIn();
    void markLockedTheme(int theme);

    std::shared_ptr<platform::display::Image> imgBg_;
    std::unique_ptr<HueAnimation> hue_;
    std::shared_ptr<platform::display::Button> btnPlay_;
    std::shared_ptr<platform::display::Button> btnRivals_;
    std::shared_ptr<platform::display::Button> btnLogin_;
    std::shared_ptr<platform::display::TextField> txfLogin_;
    std::shared_ptr<platform::display::Button> btnScoreFriend_;
    std::shared_ptr<platform::display::Button> btnScoreGlobal_;
    std::shared_ptr<platform::controls::ScrollList> lstScores_;
    std::vector<std::shared_ptr<platform::display::Button>> btnThemes_;
    std::shared_ptr<platform::controls::ScrollList> lstAchivs_;
    std::shared_ptr<platform::display::TextField> txfAchivsNome_;
    std::shared_ptr<platform::display::TextField> txfAchivsDesc_;
    int lastLstAchivsIndex_ = FIRST_ACHIV_CELL;
    int ownRowIndex_ = 0;
    std::string scoresNotice_;
    // Set while the screen lives: callbacks that arrive after it was left do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor
