/*
 * Runs a match against a rival on top of the play screen, from picking the opponent to the result
 * card. The stage goes from Picking to Playing to Finished, and to Away when an online match takes
 * over; roundPlayed ignores rounds in any stage but Playing. An offline reset leads either back to
 * the picker or, if a rematch was asked for, straight into a new match with the same rival. The
 * profile is read at the start and end of a match, and the difference is what the result card
 * reports as gained.
 */
#include "game/rivals/RivalsPlay.h"

#include <cmath>
#include <utility>

#include "ZorProfile.h"
#include "ZorRoot.h"
#include "game/Fixo.h"
#include "game/ViewPlay.h"
#include "game/rivals/RivalPicker.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Image.h"
#include "platform/display/TextField.h"
#include "platform/runtime/Log.h"

namespace zor::rivals {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

long long wholeScore(double score) {
    return static_cast<long long>(std::trunc(score));
}

}  // namespace

RivalsPlay::LineBox RivalsPlay::lineBox(int theme) {
    // Each theme keeps a band free of buttons for it (its entry of the theme table); a theme
    // outside the table takes the first one's.
    const bool known = theme >= 1 && theme <= Fixo::THEME_COUNT;
    // Themes count from 1 and the table from 0, so theme 1 reads entry 0.
    const TextBand& band = Fixo::themes[static_cast<std::size_t>(known ? theme - 1 : 0)].rivalLine;
    return {band.x, band.y, band.width, band.height, band.size, band.plated};
}

RivalsPlay::RivalsPlay(ViewPlay& view, Random random) : view_(view), random_(std::move(random)) {
    const LineBox box = lineBox(view_.layout().theme());
    // The plate is added before the text so that the line is drawn over it; themes without a plate
    // leave plate_ empty, which showLine checks.
    if (box.plated) {
        const std::string picture = "bg0" + std::to_string(view_.layout().theme()) + "RivalLine";
        plate_ = view_.addChild(std::make_shared<Image>(
            ZorRoot::assets() ? ZorRoot::assets()->getTexture(picture) : Texture::empty()));
        plate_->setName("imgRivalLine");
        plate_->setPosition(box.x, box.y);
        plate_->setWidth(box.width);
        plate_->setHeight(box.height);
        plate_->setTouchable(false);
        plate_->setVisible(false);
    }
    TextStyle style;
    style.size = box.size;
    style.bold = true;
    style.hAlign = HAlign::Center;
    line_ = view_.addChild(std::make_shared<TextField>(box.width, box.height, "", style, 0xFFFFFF));
    line_->setName("txfRivalLine");
    line_->setPosition(box.x, box.y);
    line_->setTouchable(false);
    line_->setVisible(false);
}

RivalsPlay::~RivalsPlay() {
    // The pending result callback captures this object, so it must not fire once the object is
    // gone.
    timers_.clearAll();
}

void RivalsPlay::onOfflineReset() {
    // A result card still waiting from the old match would otherwise open over the new one or over
    // the picker.
    timers_.clear(resultTimer_);
    removeCards();
    memory_ = MatchMemory{};
    if (rematchAsked_) {
        // Cleared before the match starts, so that the next reset shows the picker again unless
        // another rematch is asked for.
        rematchAsked_ = false;
        startMatch(*rival_);
        return;
    }
    showPicker();
}

void RivalsPlay::onOnlineMatch() {
    timers_.clear(resultTimer_);
    removeCards();
    showLine(false);
    stage_ = Stage::Away;
}

int RivalsPlay::nextHand() {
    return chooseHand(*rival_, memory_, random_);
}

void RivalsPlay::roundPlayed(int playerHand, int rivalHand, int playerPoints, int rivalPoints) {
    if (stage_ != Stage::Playing) {
        return;
    }
    memory_.record(playerHand, rivalHand);
    outcome_.rounds.push_back(Fixo::checkIfWin(playerHand, rivalHand)   ? RoundOutcome::Won
                              : Fixo::checkIfWin(rivalHand, playerHand) ? RoundOutcome::Lost
                                                                        : RoundOutcome::Drawn);
    outcome_.playerPoints = playerPoints;
    outcome_.rivalPoints = rivalPoints;
    if (playerPoints < TARGET && rivalPoints < TARGET) {
        return;
    }
    stage_ = Stage::Finished;
    // The gain is the profile now less what startMatch noted, so the last round's score and
    // experience must be in the profile before this call to be counted.
    if (const ZorProfile* prof = ZorRoot::prof()) {
        // Each score is cut to a whole number before subtracting, so the gain matches the change
        // in whole scores: from 10.6 to 12.4 it is 12 - 10 = 2, where cutting the difference of
        // 1.8 would give 1.
        outcome_.scoreGained = wholeScore(prof->data().score) - wholeScore(scoreBefore_);
        outcome_.experienceGained = prof->data().exp - experienceBefore_;
        outcome_.levelAfter = prof->data().lvl;
    }
    Log::debug(logLine("RivalsPlay - match over (", rival_->name, ", ", playerPoints, " - ",
                       rivalPoints, ")"));
    resultTimer_ = timers_.after(RESULT_DELAY_MS, [this] {
        // The timer has fired, so its id is dropped and a later clear does not act on an old one.
        resultTimer_ = 0;
        if (!view_.left()) {
            showResult();
        }
    });
}

// An open card gets every key first, and its answer is final, so keys it does not use are reported
// as unhandled even if the stage is Finished.
bool RivalsPlay::onKey(const std::string& key) {
    if (picker_) {
        return picker_->onKey(key);
    }
    if (result_) {
        return result_->onKey(key);
    }
    // No hand counts between the last round and its result card.
    return stage_ == Stage::Finished && key.size() == 1 && key[0] >= '1' && key[0] <= '5';
}

void RivalsPlay::showPicker() {
    stage_ = Stage::Picking;
    showLine(false);
    // The opponent's name and picture above follow the rival on the card, which stays on top.
    auto browse = [this](const Rival& rival) {
        view_.showNpc(std::string(rival.name));
        // The picker's constructor already calls this for the first rival, while picker_ is still
        // empty; on later calls the card is added again to lift it above what showNpc changed.
        if (picker_) {
            view_.addChild(picker_);
        }
    };
    picker_ = view_.addChild(std::make_shared<RivalPicker>(
        view_.layout().theme(), rivalIndex(), [this](const Rival& rival) { startMatch(rival); },
        browse));
}

void RivalsPlay::startMatch(const Rival& rival) {
    removeCards();
    // Keeps a pointer, not a copy, and rivalIndex measures it against the start of kRivals, so the
    // rival passed in must be an element of that array.
    rival_ = &rival;
    memory_ = MatchMemory{};
    outcome_ = MatchOutcome{};
    outcome_.rivalName = std::string(rival.name);
    // Notes where the profile stands before the first round; levelAfter starts equal to
    // levelBefore, so no level-up shows unless the end of the match finds a higher one.
    if (const ZorProfile* prof = ZorRoot::prof()) {
        scoreBefore_ = prof->data().score;
        experienceBefore_ = prof->data().exp;
        outcome_.levelBefore = outcome_.levelAfter = prof->data().lvl;
    }
    // Needed here as well as in the picker, because a rematch starts without the picker being
    // shown.
    view_.showNpc(outcome_.rivalName);
    line_->setText(std::string(rival.line));
    showLine(true);
    stage_ = Stage::Playing;
    Log::debug(logLine("RivalsPlay - startMatch(", rival.name, ")"));
}

void RivalsPlay::showResult() {
    result_ = view_.addChild(std::make_shared<RivalResult>(
        view_.layout().theme(), outcome_, [this] { rematch(); }, [this] { goHome(); }));
}

void RivalsPlay::rematch() {
    // The play screen's reset clears the board for the new match and comes back here.
    rematchAsked_ = true;
    view_.setPlayOffline();
}

void RivalsPlay::goHome() {
    view_.onBtnHome();
}

// Taking a card off the screen is not enough: onKey sends keys to whichever pointer is set, so the
// pointers are emptied too. Calling this with no card open does nothing.
void RivalsPlay::removeCards() {
    if (picker_) {
        picker_->removeFromParent(true);
        picker_.reset();
    }
    if (result_) {
        result_->removeFromParent(true);
        result_.reset();
    }
}

void RivalsPlay::showLine(bool shown) {
    line_->setVisible(shown);
    if (plate_) {
        plate_->setVisible(shown);
    }
}

int RivalsPlay::rivalIndex() const {
    // The distance between the pointers is the index, so a rival_ at the third entry gives 2 and
    // the picker reopens on the rival played last.
    return static_cast<int>(rival_ - kRivals.data());
}

}  // namespace zor::rivals
