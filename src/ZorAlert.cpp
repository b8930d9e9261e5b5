/*
 * Shows a modal message with one button, built once and reused for each alert. The constructor
 * lays out the parts and leaves them hidden; showAlert() fills in the text, button picture and
 * optional icon, then sizes the band behind the text. A press runs the stored callback and then
 * hides everything. There is one set of parts and one callback, so showing a second alert replaces
 * the first without running its callback.
 */
#include "ZorAlert.h"

#include <algorithm>

#include "ZorConst.h"
#include "ZorRoot.h"
#include "platform/display/AssetManager.h"
#include "platform/runtime/Log.h"

namespace zor {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Stage coordinates: the message area runs from 250 to 1100, and the button starts 25 below it.
constexpr float kMessageTop = 250;
constexpr float kMessageHeight = 850;
constexpr float kIconSide = 150;
constexpr float kButtonWidth = 145;
constexpr float kButtonHeight = 65;
constexpr float kButtonTop = 1125;
constexpr float kMessageSize = 80;
// Audiowide's line skip, as a share of its size, and the room around the lines on the band.
constexpr float kLineSkip = 1.3f;
constexpr float kBackingPadding = 28;

// Without an asset manager an empty texture stands in, so the button and icon can still be built.
std::shared_ptr<Texture> picture(const std::string& name) {
    AssetManager* assets = ZorRoot::assets();
    return assets ? assets->getTexture(name) : Texture::empty(kButtonWidth, kButtonHeight);
}

}  // namespace

ZorAlert::ZorAlert() {
    // The shade takes every touch, so nothing below can be pressed while the alert is shown.
    shade_ =
        addChild(std::make_shared<Quad>(ZorConst::STAGE_WIDTH, ZorConst::STAGE_HEIGHT, 0x000000));
    shade_->setAlpha(0.6f);
    backing_ = addChild(std::make_shared<Quad>(ZorConst::UTIL_WIDTH, kMessageHeight, 0x0c0820));
    backing_->setName("messageBacking");
    backing_->setAlpha(0.85f);
    backing_->setTouchable(false);

    TextStyle style;
    style.size = kMessageSize;
    style.bold = true;
    lblMessage_ = addChild(
        std::make_shared<TextField>(ZorConst::UTIL_WIDTH, kMessageHeight, "", style, 0xFFFFFF));
    lblMessage_->setPosition(ZorConst::UTIL_LEFT, kMessageTop);
    lblMessage_->setTouchable(false);

    btnClose_ = addChild(std::make_shared<Button>(picture("btOk")));
    btnClose_->setName("btnClose");
    btnClose_->setWidth(kButtonWidth);
    btnClose_->setHeight(kButtonHeight);
    btnClose_->setPosition((ZorConst::STAGE_WIDTH - kButtonWidth) / 2, kButtonTop);
    btnClose_->addEventListener(Event::Triggered, [this](Event&) { pressButton(); });

    setVisible(false);
}

void ZorAlert::showAlert(const std::string& msg, bool ok, std::function<void()> callback,
                         std::optional<std::string> nomeIcone) {
    callback_ = std::move(callback);
    buttonPicture_ = ok ? "btOk" : "btCancel";
    // The size is set again after the picture, so the button stays 145 × 65 whichever picture it
    // gets.
    btnClose_->setUpState(picture(buttonPicture_));
    btnClose_->setWidth(kButtonWidth);
    btnClose_->setHeight(kButtonHeight);
    // An alert may replace one that was not hidden, so its icon has to go first.
    removeIcon();
    if (nomeIcone) {
        imgIcone_ = std::make_shared<Image>(picture(*nomeIcone));
        imgIcone_->setName("imgIcone");
        imgIcone_->setWidth(kIconSide);
        imgIcone_->setHeight(kIconSide);
        imgIcone_->setPosition((ZorConst::STAGE_WIDTH - kIconSide) / 2,
                               kMessageTop - kIconSide - 20);
        imgIcone_->setTouchable(false);
        // Placed just above the message in the child order, which keeps it below the button.
        addChildAt(imgIcone_, getChildIndex(lblMessage_.get()) + 1);
    }
    Log::debug(logLine("ZorAlert - showAlert( msg:", msg, " )"));
    lblMessage_->setText(msg);
    // Has to follow setText(), because the band is measured from the label's current lines.
    fitBacking();
    setVisible(true);
}

void ZorAlert::fitBacking() {
    const std::string& text = lblMessage_->text();
    std::size_t lines = lblMessage_->lines().size();
    if (lines == 0) {  // no rasterizer to break the lines: count the given breaks
        lines = text.empty()
                    ? 0
                    : 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // Each line takes 80 × 1.3 = 104, plus 28 of padding above and below. Two lines give 264,
    // which puts the band's top at 250 + (850 - 264) / 2 = 543. From nine lines on, the cap of 906
    // applies. An empty message hides the band.
    const float height =
        std::min(kMessageHeight + 2 * kBackingPadding,
                 static_cast<float>(lines) * kMessageSize * kLineSkip + 2 * kBackingPadding);
    backing_->setVisible(lines > 0);
    backing_->setWidth(ZorConst::UTIL_WIDTH + 2 * kBackingPadding);
    backing_->setHeight(height);
    backing_->setPosition(ZorConst::UTIL_LEFT - kBackingPadding,
                          kMessageTop + (kMessageHeight - height) / 2);
}

// Drops the callback without running it, so hiding an alert from code does not count as a press.
void ZorAlert::hideAlert() {
    callback_ = nullptr;
    removeIcon();
    setVisible(false);
    lblMessage_->setText("");
}

// Calls a copy of the callback, because the callback may itself show or hide an alert and so
// overwrite callback_ while it is still running.
void ZorAlert::pressButton() {
    if (!isShown()) {
        return;
    }
    // The callback may show a new alert; it is hidden right after, as the button always hides.
    if (auto callback = callback_) {
        callback();
    }
    hideAlert();
}

// Does nothing when there is no icon, so both showing and hiding can call it unconditionally.
void ZorAlert::removeIcon() {
    if (imgIcone_) {
        imgIcone_->removeFromParent(true);
        imgIcone_.reset();
    }
}

}  // namespace zor
