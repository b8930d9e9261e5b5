/*
 * Lets the player leaf through the rivals and start a match against the one shown. The index into
 * kRivals is the card's whole state: the arrows and the Left and Right keys change it through
 * step, and show then refreshes the picture and texts and tells the browse callback. The play
 * button hands the current rival to the play callback.
 */
#include "game/rivals/RivalPicker.h"

#include <utility>

namespace zor::rivals {

using namespace platform::display;

namespace {

constexpr int kRivalCount = static_cast<int>(kRivals.size());
constexpr float kPortraitSize = 260;
constexpr float kPortraitTop = 130;
constexpr float kArrowW = 90, kArrowH = 120;
constexpr float kPlayW = 320, kPlayH = 110;

}  // namespace

RivalPicker::RivalPicker(int theme, int first, Choice onPlay, Choice onBrowse)
    : RivalPanel(theme, "rivalPicker"),
      index_(((first % kRivalCount) + kRivalCount) % kRivalCount),
      onPlay_(std::move(onPlay)),
      onBrowse_(std::move(onBrowse)) {
    addLine("txfPickTitle", 62, 56, 38, "CHOOSE YOUR RIVAL");

    const float portraitX = X + (WIDTH - kPortraitSize) / 2;
    portrait_ = addPicture(std::string(shown().name), portraitX, Y + kPortraitTop, kPortraitSize,
                           kPortraitSize);
    portrait_->setName("imgPickPortrait");
    portrait_->setTouchable(false);

    // Centres the arrows on the portrait's height: the portrait spans y 350 to 610, so an arrow of
    // 120 starts at 420.
    const float arrowY = Y + kPortraitTop + (kPortraitSize - kArrowH) / 2;
    auto previous =
        addButton("btRivalPrev", themed("BtRivalPrev"), X + 50, arrowY, kArrowW, kArrowH);
    previous->addEventListener(Event::Triggered, [this](Event&) { step(-1); });
    auto next = addButton("btRivalNext", themed("BtRivalNext"), X + WIDTH - 50 - kArrowW, arrowY,
                          kArrowW, kArrowH);
    next->addEventListener(Event::Triggered, [this](Event&) { step(1); });

    // These start empty because show fills them at the end of the constructor; it needs the
    // portrait and all three fields to exist by then.
    name_ = addLine("txfPickName", 405, 70, 52, "");
    line_ = addLine("txfPickLine", 485, 100, 32, "");
    count_ = addLine("txfPickCount", 595, 40, 22, "");

    play_ = addButton("btRivalPlay", themed("BtRivalPlay"), X + (WIDTH - kPlayW) / 2,
                      Y + HEIGHT - kPlayH - 50, kPlayW, kPlayH);
    play_->addEventListener(Event::Triggered, [this](Event&) {
        if (onPlay_) {
            onPlay_(shown());
        }
    });
    show();
}

void RivalPicker::step(int by) {
    // The remainder of a negative number is negative in C++, so the count is added before a second
    // remainder: from 0 a step of -1 gives -1, then 3, the last rival.
    index_ = (((index_ + by) % kRivalCount) + kRivalCount) % kRivalCount;
    show();
}

bool RivalPicker::onKey(const std::string& key) {
    if (key == "Left" || key == "Right") {
        step(key == "Left" ? -1 : 1);
        return true;
    }
    if (key == "Return" || key == "Keypad Enter") {
        press(*play_);
        return true;
    }
    return false;
}

void RivalPicker::show() {
    portrait_->setTexture(texture(std::string(shown().name)));
    name_->setText(std::string(shown().name));
    line_->setText(std::string(shown().line));
    // The first call comes from within the constructor, before the code creating the card has a
    // pointer to it, so a handler must cope with not having the card yet.
    if (onBrowse_) {
        onBrowse_(shown());
    }
    count_->setText("rival " + std::to_string(index_ + 1) + " of " + std::to_string(kRivalCount) +
                    ", first to five rounds");
}

}  // namespace zor::rivals
