#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/RoomTypes.h"
#include "game/PlayLayout.h"
#include "game/RoundRules.h"
#include "game/Screen.h"
#include "game/ScreenTimers.h"
#include "online/MatchSession.h"

namespace velloro {
class Connection;
class Message;
class VelloroError;
}  // namespace velloro

namespace zor {

class HueAnimation;
class LevelUpFlash;
class OutcomeBanner;
class SpinningHand;
class ZorImageLoaderCache;
class ZorProgressBar;
namespace rivals {
class RivalsPlay;
}

// The play screen: rounds against one of four computer opponents in the theme the profile holds,
// with the result phrase, the points of both sides, the experience bar and the play-time count.
// What a round counts is decided by its RoundRules; the screen draws it and reports it to the
// profile. The online match runs on the same screen (ViewPlayOnline.cpp): it switches gameMode
// to ONLINE and drives the rounds through the same operations (setHandPlayer, setHandOponen,
// play, playHands, resetHandsSelect) and ends with the offline reset.
class ViewPlay : public Screen, private MatchListener {
  public:
    static constexpr const char* CLOSE = "viewplay_close";
    // Every minute on the screen counts as play time.
    static constexpr double PLAY_TIME_MS = 60000;
    // Offline, hand presses are accepted again this long after a round.
    static constexpr double ROUND_RESET_MS = 500;
    // The online turn countdown starts here and ticks every second.
    static constexpr int PVP_SECONDS = RoundRules::PVP_SECONDS;
    static constexpr double PVP_TICK_MS = 1000;
    // The room the online button joins after every offline reset.
    static constexpr const char* SERVICE_ROOM_ID = velloro::rooms::kServiceRoomId;
    static constexpr const char* SERVICE_ROOM_TYPE = velloro::rooms::kServiceRoomType;
    // The type of the room that "gameFound" names.
    static constexpr const char* MATCH_ROOM_TYPE = velloro::rooms::kMatchRoomType;
    // The alerts of the online match.
    static constexpr const char* MSG_NOT_SIGNED_IN = "you must be logged in to play online...";
    static constexpr const char* MSG_WAITING = "waiting for opponent ...";
    static constexpr const char* MSG_FOUND = "opponent found! Connecting ...";
    static constexpr const char* MSG_CONNECTION_PROBLEM = "connection problem... \n try again";
    static constexpr const char* MSG_DISCONNECTED = "opponent disconnected";
    static constexpr const char* MSG_TIME_UP = "time is up";

    // The computer opponents; each name is also the name of the opponent's picture.
    static constexpr std::array<std::string_view, 4> npcs{"Vix", "Quen", "Dorv", "Yalm"};

    // A uniform random number in [0, 1): the computer's hands and opponents.
    using Random = RoundRules::Random;
    // The match room as the screen uses it: one game message with its text out, and closing.
    using MatchRoom = MatchSession::Room;

    // Builds the whole screen in the profile's theme and starts the play-time count.
    explicit ViewPlay(Random random = {});
    ~ViewPlay() override;

    // "1" to "5" press rock, paper, scissors, lizard and Spock; "Escape" leaves.
    bool onKey(const std::string& key) override;
    void dispose() override;

    // A hand button pressed: ignored while a round is pending (delayJogada).
    void onBtnHand(int code);
    void setHandPlayer(int code);
    // A code below 0 draws a random hand.
    void setHandOponen(int code);
    // Offline the round is decided at once; online when both hands are in.
    void play();
    void playHands();
    void resetHandsSelect();
    // The hand's picture in this theme; anything that is no hand code gives the placeholder.
    std::shared_ptr<platform::display::Texture> getTextureForHand(std::string_view code) const;
    // Back to play against the computer: a new opponent, 0–0, service room targeted.
    void setPlayOffline();
    // Shows `name` as the computer opponent, with its picture.
    void showNpc(const std::string& name);
    // The start of an online match: 0–0 against the player the match room paired us with.
    void setPlayOnline(MatchRoom room);
    // The exit button: reset, stop counting, save (with the cloud copy) and leave.
    void onBtnHome();
    // The online button, also run when "gameFound" names a match room: joins the room that
    // roomId and roomType name, behind an alert whose cancel button ends the search.
    void onBtnFind();
    // The cancel button of the search alerts: back to play against the computer.
    void onCancelFindPlayer();
    // A join accepted: the connection is held and heard; a match room starts the match.
    void onMultiplayerFind(std::shared_ptr<velloro::Connection> connection);
    // Every message of a held room connection.
    void gotMessage(const velloro::Message& message);

    // The online turn countdown.
    void resetPvpTimer();
    void turnOffPvptimer();
    void onUpdatePvpTimer();

    // The state of the rounds.
    const RoundRules& rules() const { return rules_; }
    int gameMode() const { return rules_.gameMode(); }
    int handPlayer() const { return rules_.handPlayer(); }
    int handOponen() const { return rules_.handOponen(); }
    bool delayJogada() const { return rules_.delayJogada(); }
    int placarPlayer() const { return rules_.placarPlayer(); }
    int placarOponen() const { return rules_.placarOponen(); }
    const std::string& roomId() const { return session_.roomId(); }
    const std::string& roomType() const { return session_.roomType(); }
    // The held room connection: the last one whose join succeeded, until the offline reset.
    const std::shared_ptr<velloro::Connection>& connection() const { return session_.connection(); }
    // The computer opponent of the current offline match.
    const std::string& npcName() const { return npcName_; }
    const PlayLayout& layout() const { return layout_; }
    bool left() const { return left_; }
    // The rivals mode, when the player has switched it on; null in the classic game.
    rivals::RivalsPlay* rivals() const { return rivals_.get(); }

    const SpinningHand& imgHandPlayer() const { return *imgHandPlayer_; }
    // The last round's outcome over the wins counters, and the level-up over the bar.
    const OutcomeBanner& outcomeBanner() const { return *outcome_; }
    const LevelUpFlash& levelUpFlash() const { return *levelUp_; }
    // Online, the mark that the opponent has picked while the player has not yet.
    bool opponentReadyShown() const;
    const SpinningHand& imgHandOponen() const { return *imgHandOponen_; }
    const ZorProgressBar& prbExp() const { return *prbExp_; }
    const ZorImageLoaderCache& imgPlayer() const { return *imgPlayer_; }
    const ZorImageLoaderCache& imgOponen() const { return *imgOponen_; }
    // The computer opponent's picture while one is on the screen.
    const platform::display::Image* imgOponenNpc() const { return imgOponenNpc_.get(); }

    // Where the computer opponent's picture stands in a theme.
    static platform::display::Rectangle npcPicturePlace(const PlayLayout& layout);

  private:
    void buildBackground();
    void buildPhotos();
    void buildTexts();
    void buildHands();
    void buildButtons();
    void buildFeedback();
    void startPlayTime();
    void showOpponentReady(bool shown);
    void chooseNpc();
    std::shared_ptr<platform::display::TextField> addLayoutText(std::string_view element,
                                                                const std::string& name,
                                                                platform::display::HAlign align,
                                                                const std::string& text);
    void showScoreMult(double multiplier);
    void showPlayerScore();
    // What a resolved round shows and reports: its sound, the profile's win, the counters.
    void showWon(bool online);
    void showLost();
    void showDraw();
    // A new match in `mode`: 0–0 shown, the hands back to their placeholders.
    void clearRound(int mode);
    void showCountdown();
    void sendToMatch(const std::string& type, const std::string& value);
    std::string levelScoreText() const;
    void onRoomError(const velloro::VelloroError& error);
    void showOpponentPhoto(const std::string& address);
    // Ends the search or match in progress: its late answers and messages are dropped and the
    // held connection is closed.
    void endOnlineSession();
    // What the match room's messages mean to the screen.
    void onGameFound() override;
    void onOpponentLevelScore(const std::string& text) override;
    void onOpponentPhoto(const std::string& address) override;
    void onOpponentName(const std::string& name) override;
    void onOpponentHand(int code) override;
    void onOpponentLeft() override;
    void onOpponentTimedOut() override;
    // The server ended the match room's link: the player is told, and the match ends.
    void onMatchLinkClosed();
    // The screen, while it stands and is still in the search or match that `session` names.
    static std::shared_ptr<ViewPlay> stillInSession(const std::weak_ptr<ViewPlay>& screen,
                                                    std::uint64_t session);

    RoundRules rules_;
    PlayLayout layout_;
    ScreenTimers timers_;
    ScreenTimers::Id timer_ = 0;
    ScreenTimers::Id resetTimer_ = 0;
    ScreenTimers::Id pvpTimer_ = 0;

    std::string npcName_;
    // The online match: the room targeted, the held connection, the number of the current
    // search or match.
    MatchSession session_;
    bool left_ = false;
    std::unique_ptr<rivals::RivalsPlay> rivals_;

    std::shared_ptr<platform::display::Image> imgBg_;
    std::unique_ptr<HueAnimation> hue_;
    std::shared_ptr<ZorProgressBar> prbExp_;
    std::shared_ptr<ZorImageLoaderCache> imgPlayer_;
    std::shared_ptr<ZorImageLoaderCache> imgOponen_;
    std::shared_ptr<platform::display::Image> imgOponenNpc_;
    std::shared_ptr<platform::display::TextField> txfScoreMult_;
    std::shared_ptr<platform::display::TextField> txfNomePlayer_;
    std::shared_ptr<platform::display::TextField> txfNomeOponen_;
    std::shared_ptr<platform::display::TextField> txfScorePlayer_;
    std::shared_ptr<platform::display::TextField> txfScoreOponen_;
    std::shared_ptr<platform::display::TextField> txfPlacarPlayer_;
    std::shared_ptr<platform::display::TextField> txfPlacarOponen_;
    std::shared_ptr<platform::display::TextField> txfFrase_;
    std::shared_ptr<platform::display::TextField> txfPvpTimer_;
    std::shared_ptr<SpinningHand> imgHandPlayer_;
    std::shared_ptr<SpinningHand> imgHandOponen_;
    std::shared_ptr<OutcomeBanner> outcome_;
    std::shared_ptr<LevelUpFlash> levelUp_;
    std::shared_ptr<platform::display::TextField> txfOponenReady_;
};

}  // namespace zor
