/*
 * Builds the play screen and runs its rounds. A press on a hand button or a digit key passes
 * through onBtnHand() to setHandPlayer(), which either has the computer answer at once or sends
 * the hand to the match room; once both hands are in, playHands() has the rules resolve the round
 * and updates counters, profile and animations. The rules hold the hands and wins, while the
 * widgets only mirror them. setPlayOffline() is the common way back from a match and also finishes
 * construction, so the widgets it writes to must be built before it runs.
 */
#include "game/ViewPlay.h"

#include <charconv>
#include <utility>

#include "ZorAudioPlayer.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "game/Fixo.h"
#include "game/LevelUpFlash.h"
#include "game/OutcomeBanner.h"
#include "game/ScoreText.h"
#include "game/SpinningHand.h"
#include "game/rivals/RivalsPlay.h"
#include "game/rivals/RivalsSwitch.h"
#include "platform/display/AssetManager.h"
#include "platform/runtime/Log.h"
#include "utils/HueAnimation.h"
#include "utils/ZorImageLoaderCache.h"
#include "utils/ZorProgressBar.h"

namespace zor {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Theme numbers start at 1, so callers subtract 1 to index Fixo::themes; without a profile the
// first theme is used.
int currentTheme() {
    const ZorProfile* prof = ZorRoot::prof();
    return prof ? prof->data().currentTema : 1;
}

// The shortest decimal text that reads back as the value: 1, 1.2, 1.15.
std::string decimal(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice. to_chars()
    // writes no terminator, hence the string is cut at result.ptr.
    char buffer[32];
    // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
    return std::string(buffer, result.ptr);
}

// This text serves as the sound name, the profile's key for a won hand, the value sent to the
// match room and the code getTextureForHand() looks up, so its format must stay the same for all
// of them.
std::string handText(int code) {
    return std::to_string(code);
}

}  // namespace

// The rules and the layout come first because the build steps read the theme, and setPlayOffline()
// comes near the end because it writes to the texts, hands and banner that those steps create.
ViewPlay::ViewPlay(Random random) : rules_(std::move(random)), layout_(currentTheme()) {
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound("transition");
    }
    if (ZorAudioPlayer* player = ZorRoot::audioPlayer()) {
        player->playRandom();
    }
    buildBackground();
    buildPhotos();
    buildTexts();
    buildHands();
    buildFeedback();
    buildButtons();

    // buildTexts() has already shown the multiplier, but setPlayOffline() below shows it again and
    // so picks up the reloaded base.
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->setPlayOnAllTips();
        prof->reloadBaseScore();
    }
    // Must precede setPlayOffline(), which picks a computer opponent only when there is no rivals
    // mode and otherwise tells that mode about the reset.
    if (rivals::RivalsSwitch::isOn()) {
        rivals_ = std::make_unique<rivals::RivalsPlay>(*this, rules_.random());
    }
    setPlayOffline();
    startPlayTime();
}

// Timer callbacks hold a bare pointer to the screen, so they are cancelled before any member is
// destroyed.
ViewPlay::~ViewPlay() {
    timers_.clearAll();
}

void ViewPlay::buildBackground() {
    imgBg_ = addPicture(layout_.elemFix("Trip"), 0, 0, 1000, 1280);
    // Everything else is drawn over it, so it needs no blending.
    imgBg_->setBlendMode(Blend::None);
    hue_ = std::make_unique<HueAnimation>(imgBg_, -10);

    const PlayBox exp = layout_.fixBox("Exp");
    prbExp_ = addChild(std::make_shared<ZorProgressBar>(texture(layout_.elemFix("Exp"))));
    prbExp_->setName("prbExp");
    prbExp_->setPosition(exp.x, exp.y);
    prbExp_->setBarSize(exp.width, exp.height);
    if (const ZorProfile* prof = ZorRoot::prof()) {
        prbExp_->setRatioH(static_cast<float>(prof->percExpAtualToNextLvl()));
    }
}

void ViewPlay::buildPhotos() {
    const PlayBox player = layout_.virBox("FotoP1");
    imgPlayer_ = addChild(std::make_shared<ZorImageLoaderCache>(player.width, player.height));
    imgPlayer_->setName("imgPlayer");
    imgPlayer_->setPosition(player.x, player.y);
    // A profile that never signed in holds a marker, not an address: its frame stays empty.
    if (const ZorProfile* prof = ZorRoot::prof();
        prof && prof->data().foto.find("://") != std::string::npos) {
        imgPlayer_->setSource(prof->data().foto);
    }

    const PlayBox oponen = layout_.virBox("FotoP2");
    // Created but not added to the screen: showOpponentPhoto() adds it during a match and
    // setPlayOffline() takes it off again. The member keeps it alive in between.
    imgOponen_ = std::make_shared<ZorImageLoaderCache>(oponen.width, oponen.height);
    imgOponen_->setName("imgOponen");
    imgOponen_->setPosition(oponen.x, oponen.y);
}

// Box and font size come from the layout row named by the element, while the font name comes from
// the NomeP1 row. A missing name or "0" there leaves the field's default font.
std::shared_ptr<TextField> ViewPlay::addLayoutText(std::string_view element,
                                                   const std::string& name, HAlign align,
                                                   const std::string& text) {
    const PlayBox box = layout_.virBox(element);
    auto field = addText(box.x, box.y, box.width, box.height,
                         layout_.layVir(element, Fixo::COLUMN_FONT_SIZE), text, align);
    // Every text of the screen takes the font of the player's name.
    if (auto font = layout_.layVirstr("NomeP1", Fixo::COLUMN_FONT_NAME); font && *font != "0") {
        TextStyle style = field->style();
        style.font = *font;
        field->setStyle(style);
    }
    field->setName(name);
    return field;
}

void ViewPlay::buildTexts() {
    const ZorProfile* prof = ZorRoot::prof();
    txfScoreMult_ = addLayoutText("ScoreMult", "txfScoreMult", HAlign::Center, "");
    showScoreMult(prof ? prof->data().base : 1);
    txfNomePlayer_ =
        addLayoutText("NomeP1", "txfNomePlayer", HAlign::Left, prof ? prof->data().name : "");
    txfNomeOponen_ = addLayoutText("NomeP2", "txfNomeOponen", HAlign::Right, "");
    txfScorePlayer_ = addLayoutText("ScoreP1", "txfScorePlayer", HAlign::Left, "");
    showPlayerScore();
    txfScoreOponen_ = addLayoutText("ScoreP2", "txfScoreOponen", HAlign::Right, "");
    txfPlacarPlayer_ = addLayoutText("WinsP1", "txfPlacarPlayer", HAlign::Center, "0");
    txfPlacarOponen_ = addLayoutText("WinsP2", "txfPlacarOponen", HAlign::Center, "0");
    txfFrase_ = addLayoutText("Result", "txfFrase", HAlign::Center, "");
    txfPvpTimer_ = addLayoutText("PvpTimer", "txfPvpTimer", HAlign::Center, "");
}

void ViewPlay::buildHands() {
    const PlayBox player = layout_.fixBox("HandP1");
    imgHandPlayer_ =
        addChild(std::make_shared<SpinningHand>(texture(layout_.elemFix("HandP1")), player.x,
                                                player.y, player.width, player.height, false));
    imgHandPlayer_->setName("imgHandPlayer");
    imgHandPlayer_->start();

    const PlayBox oponen = layout_.fixBox("HandP2");
    imgHandOponen_ = addChild(std::make_shared<SpinningHand>(
        texture(layout_.elemFix("HandP2")), oponen.x, oponen.y, oponen.width, oponen.height, true));
    imgHandOponen_->setName("imgHandOponen");
    imgHandOponen_->start();
}

void ViewPlay::buildFeedback() {
    // The outcome stands just above the two wins counters, a little wider than both.
    const PlayBox winsPlayer = layout_.virBox("WinsP1");
    const PlayBox winsOponen = layout_.virBox("WinsP2");
    // The span runs from the left edge of the player's counter to the right edge of the
    // opponent's. With boxes starting at 400 and 520, each 80 wide, left is 400, right is 600 and
    // the banner is centred on 500. Its vertical centre lies half its height plus 2 above the
    // counters, which leaves a gap of 2.
    const float left = static_cast<float>(winsPlayer.x);
    const float right = static_cast<float>(winsOponen.x + winsOponen.width);
    const Theme& theme = Fixo::themes[static_cast<std::size_t>(layout_.theme() - 1)];
    const float height = theme.outcomeHeight;
    const float width = right - left + theme.outcomeWiden;
    outcome_ = addChild(std::make_shared<OutcomeBanner>(
        layout_.theme(), (left + right) / 2, static_cast<float>(winsPlayer.y) - height / 2 - 2,
        width, height));

    const PlayBox exp = layout_.fixBox("Exp");
    levelUp_ = addChild(std::make_shared<LevelUpFlash>(exp.x, exp.y, exp.width, exp.height));

    // Under the opponent's hand circle.
    const PlayBox hand = layout_.fixBox("HandP2");
    txfOponenReady_ = addText(hand.x, hand.y + hand.height + 4, hand.width, 40, 26, "READY");
    txfOponenReady_->setName("oponenReady");
    txfOponenReady_->setColor(
        OutcomeBanner::colourFor(layout_.theme(), OutcomeBanner::Outcome::Won));
    txfOponenReady_->setTouchable(false);
    txfOponenReady_->setVisible(false);
}

// Reads the label's own visibility, so there is no second flag to keep in step.
bool ViewPlay::opponentReadyShown() const {
    return txfOponenReady_->visible();
}

void ViewPlay::showOpponentReady(bool shown) {
    txfOponenReady_->setVisible(shown);
}

void ViewPlay::buildButtons() {
    auto place = [this](const std::string& name, std::string_view element) {
        const PlayBox box = layout_.fixBox(element);
        return addButton(name, layout_.elemFix(element), box.x, box.y, box.width, box.height);
    };
    for (const Hand& hand : Fixo::hands) {
        // The hand's code becomes the button's name, and onKey() finds the button by that name.
        auto button = place(std::string(hand.code), "Bt" + std::string(hand.pictureWord));
        button->addEventListener(Event::Triggered,
                                 [this, code = hand.number](Event&) { onBtnHand(code); });
    }
    place("btExit", "BtExit")->addEventListener(Event::Triggered, [this](Event&) { onBtnHome(); });
    place("btPvp", "BtPvp")->addEventListener(Event::Triggered, [this](Event&) { onBtnFind(); });
}

// Only full intervals count: leaving after 150 seconds has credited two minutes. The callback asks
// for the profile at each tick instead of keeping a pointer to it.
void ViewPlay::startPlayTime() {
    timer_ = timers_.every(PLAY_TIME_MS, [] {
        if (ZorProfile* prof = ZorRoot::prof()) {
            prof->setMinutesPlay(1);
        }
    });
}

// The rivals mode sees each key first and can consume it, even Escape.
bool ViewPlay::onKey(const std::string& key) {
    if (rivals_ && rivals_->onKey(key)) {
        return true;
    }
    if (key == "Escape") {
        onBtnHome();
        return true;
    }
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '5') {
        // The digit's distance from '1' is the index: "3" gives entry 2. Pressing the button
        // itself keeps keys and taps on one path, with the same checks in onBtnHand().
        const Hand& hand = Fixo::hands[key[0] - '1'];
        if (auto* button = dynamic_cast<Button*>(getChildByName(hand.code).get())) {
            press(*button);
        }
        return true;
    }
    return false;
}

void ViewPlay::dispose() {
    // Whatever removes the screen, nothing may fire into it afterwards.
    left_ = true;
    timers_.clearAll();
    endOnlineSession();
    Screen::dispose();
}

void ViewPlay::onBtnHand(int code) {
    // The order matters: takeHandPress() is asked last, so a press refused by the earlier tests
    // never reaches the rules.
    if (left_ || (rivals_ && !rivals_->acceptsHands()) || !rules_.takeHandPress()) {
        return;
    }
    setHandPlayer(code);
}

void ViewPlay::setHandPlayer(int code) {
    rules_.setHandPlayer(code);
    imgHandPlayer_->setTexture(getTextureForHand(handText(code)));
    // A hand of -1 means none picked yet. resetHandsSelect() leaves the pictures alone, so the
    // last round's opponent hand is still on show and is covered here.
    if (rules_.handOponen() == -1) {
        imgHandOponen_->setTexture(texture(layout_.elemFix("HandP2")));
    }
    if (!rules_.online()) {
        setHandOponen(-1);
    } else {
        // A new round is on: the last one's outcome makes way until this one is resolved.
        outcome_->clear();
        // Sent before play(), which may resolve the round at once if the opponent has already
        // picked, and then sends the new score and resets the hands.
        sendToMatch(velloro::rooms::kHand, handText(code));
        play();
    }
}

// Offline this completes the round, as the player's hand is already set. Online it may come before
// or after the player's pick, and play() waits for the second of the two.
void ViewPlay::setHandOponen(int code) {
    if (code < 0) {
        code = rivals_ && rivals_->choosesHands() ? rivals_->nextHand() : rules_.drawHand();
    }
    rules_.setHandOponen(code);
    play();
}

void ViewPlay::play() {
    if (rules_.readyToResolve()) {
        playHands();
    }
}

void ViewPlay::playHands() {
    // Mode and hands are read up front for use through the whole round. The hands in the rules
    // must also last until showWon() or showLost() has run, since those read them for the sound.
    const bool online = rules_.online();
    const int handPlayer = rules_.handPlayer();
    const int handOponen = rules_.handOponen();
    imgHandOponen_->setTexture(getTextureForHand(handText(handOponen)));
    txfFrase_->setText(std::string(Fixo::fraseWinner(handPlayer, handOponen)));
    switch (rules_.resolve()) {
        case RoundRules::Outcome::Won:
            showWon(online);
            break;
        case RoundRules::Outcome::Lost:
            showLost();
            break;
        case RoundRules::Outcome::Draw:
            showDraw();
            break;
    }
    showOpponentReady(false);

    // Online the next round opens immediately: a fresh countdown, the score as showWon() left it,
    // and empty hands. The phrase set above is blanked within the same call, so only offline
    // rounds show it.
    if (online) {
        resetPvpTimer();
        sendToMatch(velloro::rooms::kLevelScore, levelScoreText());
        txfFrase_->setText("");
        resetHandsSelect();
    } else {
        if (rivals_) {
            rivals_->roundPlayed(handPlayer, handOponen, rules_.placarPlayer(),
                                 rules_.placarOponen());
        }
        // Drops a reset still due, so that at most one is pending and an old one cannot clear a
        // newer round.
        timers_.clear(resetTimer_);
        resetTimer_ = timers_.after(ROUND_RESET_MS, [this] {
            // The timer has fired, so its id is forgotten and later clears do not refer to it.
            resetTimer_ = 0;
            resetHandsSelect();
        });
    }
    const ZorProfile* prof = ZorRoot::prof();
    showScoreMult(prof ? prof->data().base : 1);
}

void ViewPlay::showWon(bool online) {
    const std::string hand = handText(rules_.handPlayer());
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound(hand);
    }
    // Without a profile the win still shows on the counter, hands and banner; only the score,
    // experience and level are skipped.
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->setWinsHand(hand);
        prof->updateScore(online);
        if (prof->addExpAndCheckLvlUp(rules_.winGain())) {
            Log::debug(logLine("ViewPlay - playHands() - level up (", prof->data().lvl, ")"));
            levelUp_->show(prof->data().lvl);
            if (AssetManager* assets = ZorRoot::assets()) {
                assets->playSound("transition");
            }
        }
        // Read after the experience is added, so following a level-up the bar shows progress
        // within the new level.
        prbExp_->setRatioH(static_cast<float>(prof->percExpAtualToNextLvl()));
    }
    txfPlacarPlayer_->setText(std::to_string(rules_.placarPlayer()));
    showPlayerScore();
    imgHandPlayer_->react(SpinningHand::Reaction::Win);
    imgHandOponen_->react(SpinningHand::Reaction::Loss);
    outcome_->show(OutcomeBanner::Outcome::Won);
}

// The sound is that of the winning hand, here the opponent's. A loss reports nothing to the
// profile.
void ViewPlay::showLost() {
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound(handText(rules_.handOponen()));
    }
    txfPlacarOponen_->setText(std::to_string(rules_.placarOponen()));
    imgHandPlayer_->react(SpinningHand::Reaction::Loss);
    imgHandOponen_->react(SpinningHand::Reaction::Win);
    outcome_->show(OutcomeBanner::Outcome::Lost);
}

void ViewPlay::showDraw() {
    imgHandPlayer_->react(SpinningHand::Reaction::Draw);
    imgHandOponen_->react(SpinningHand::Reaction::Draw);
    outcome_->show(OutcomeBanner::Outcome::Draw);
}

void ViewPlay::resetHandsSelect() {
    rules_.resetHands();
}

// Maps a code to its picture word and then to the theme's element, "Hand" plus that word. The text
// "-1" matches no entry and falls through to the placeholder.
std::shared_ptr<Texture> ViewPlay::getTextureForHand(std::string_view code) const {
    for (const Hand& hand : Fixo::hands) {
        if (hand.code == code) {
            return texture(layout_.elemFix("Hand" + std::string(hand.pictureWord)));
        }
    }
    return texture(layout_.elemFix("HandP1"));
}

// Reached from construction, a cancelled search, the end of a match and the exit button, so each
// step has to work when no match is on. The rivals mode is told last, when the counters, hands and
// session are already reset.
void ViewPlay::setPlayOffline() {
    if (!rivals_) {
        chooseNpc();
    }
    // A round reset still due belongs to the match that ends here.
    timers_.clear(resetTimer_);
    txfFrase_->setText("");
    txfScoreOponen_->setText("");
    const ZorProfile* prof = ZorRoot::prof();
    showScoreMult(prof ? prof->data().base : 1);
    clearRound(Fixo::OFFLINE);
    session_.targetServiceRoom();
    // The photo is on the screen only if the opponent sent one during a match. It is detached but
    // not disposed of, as the next match reuses it.
    if (imgOponen_->parent() == this) {
        removeChild(imgOponen_.get());
    }
    turnOffPvptimer();
    endOnlineSession();
    if (rivals_) {
        rivals_->onOfflineReset();
    }
}

void ViewPlay::chooseNpc() {
    const std::string_view chosen = npcs[rules_.randomIndex(static_cast<int>(npcs.size()))];
    // The log names four entries by index, so changing the size of npcs means changing this line
    // too.
    Log::debug(logLine("ViewPlay - setPlayOffline() - npcs: ", npcs[0], ", ", npcs[1], ", ",
                       npcs[2], ", ", npcs[3]));
    Log::debug(logLine(">>>>>>>>>>", chosen));
    showNpc(std::string(chosen));
}

void ViewPlay::showNpc(const std::string& name) {
    npcName_ = name;
    txfNomeOponen_->setText(npcName_);

    // The previous picture goes first; otherwise each new opponent would leave one more image on
    // the screen.
    if (imgOponenNpc_) {
        imgOponenNpc_->removeFromParent(true);
    }
    const Rectangle place = npcPicturePlace(layout_);
    imgOponenNpc_ = addChild(std::make_shared<Image>(texture(npcName_)));
    imgOponenNpc_->setName("imgOponenNpc");
    imgOponenNpc_->setPosition(place.x, place.y);
    imgOponenNpc_->setWidth(place.width);
    imgOponenNpc_->setHeight(place.height);
    imgOponenNpc_->setTouchable(false);
}

Rectangle ViewPlay::npcPicturePlace(const PlayLayout& layout) {
    // Its theme places it from the opponent's photo frame so that it covers nothing.
    const PlayBox frame = layout.virBox("FotoP2");
    const OpponentPicture& at =
        Fixo::themes[static_cast<std::size_t>(layout.theme() - 1)].opponentPicture;
    // The picture is a square offset from the frame's corner: a frame at 800, 40 with offsets -20
    // and 10 and side 120 gives a 120 by 120 picture at 780, 50.
    return Rectangle{static_cast<float>(frame.x) + at.dx, static_cast<float>(frame.y) + at.dy,
                     at.side, at.side};
}

// Both modes start a match here. The counters are separate texts that do not follow the rules by
// themselves, so they are zeroed along with startMatch().
void ViewPlay::clearRound(int mode) {
    outcome_->clear();
    showOpponentReady(false);
    rules_.startMatch(mode);
    txfPlacarPlayer_->setText("0");
    txfPlacarOponen_->setText("0");
    imgHandPlayer_->setTexture(texture(layout_.elemFix("HandP1")));
    imgHandOponen_->setTexture(texture(layout_.elemFix("HandP2")));
}

void ViewPlay::onBtnHome() {
    if (left_) {
        return;
    }
    Log::debug("ViewPlay - onBtnHome()");
    // Ends any match first, while the screen still counts as active; left_ then blocks further
    // presses and a second exit.
    setPlayOffline();
    timers_.clear(timer_);
    imgHandPlayer_->stop();
    imgHandOponen_->stop();
    left_ = true;
    timers_.clearAll();
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->saveData(true);
    }
    // Comes last, after the save, because whoever hears CLOSE may remove the screen.
    send(CLOSE);
}

// A multiplier of 1.5 reads "SM" with "1.5" on the line below; 2 reads "2", without decimals.
void ViewPlay::showScoreMult(double multiplier) {
    txfScoreMult_->setText("SM\n" + decimal(ZorProfile::setPrecision(multiplier, 2)));
}

// Level 3 with a score of 250.7 reads "3 > 250". levelScoreText() builds the mirrored "250 < 3"
// for the opponent's screen, so a change of format belongs in both. Without a profile the text
// stays as it is.
void ViewPlay::showPlayerScore() {
    const ZorProfile* prof = ZorRoot::prof();
    if (prof) {
        txfScorePlayer_->setText(std::to_string(prof->data().lvl) + " > " +
                                 wholeScore(prof->data().score));
    }
}

}  // namespace zor
