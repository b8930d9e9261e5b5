/*
 * Lays out the about overlay in its constructor: the picture first, then the link buttons, then
 * the motion switch and the back button side by side. Link presses go straight to the browser,
 * while back and Escape both send CLOSE. The motion setting lives in the profile; the view flips
 * it there and then redraws the switch from what the profile reports.
 */
#include "game/ViewAbout.h"

#include "ZorProfile.h"
#include "ZorRoot.h"

#include "platform/runtime/Browser.h"
#include "platform/runtime/Log.h"

namespace zor {

using namespace platform::display;
using platform::runtime::Log;

namespace {

constexpr float kLinkWidth = 480;
constexpr float kLinkHeight = 110;
constexpr float kLinkLeft = (1000 - kLinkWidth) / 2;
// The links stand on the picture's panel; the back button between the panel and the closing
// line ("Thank you for playing!") at the bottom of the picture.
constexpr float kFirstLinkTop = 640;
constexpr float kLinkGap = 20;
constexpr float kBackTop = 1060;
// The switch for less motion and the back button share the line under the panel.
constexpr float kSwitchWidth = kLinkWidth / 2;
constexpr float kLineGap = 20;

}  // namespace

ViewAbout::ViewAbout() {
    Log::debug("ViewAbout - init");
    addPicture("bgInfo", 0, 0, 1000, 1280);
    const ZorSettings& settings = ZorRoot::settings();
    const std::pair<const char*, std::string> links[] = {
        {"infBtFace", settings.aboutFacebookUrl},
        {"infBtTwit", settings.aboutTwitterUrl},
        {"infBtSite", settings.aboutSiteUrl},
    };
    float top = kFirstLinkTop;
    for (const auto& [picture, address] : links) {
        auto button = addButton(picture, picture, kLinkLeft, top, kLinkWidth, kLinkHeight);
        // The address is copied into the listener because `links` is a local array that is gone by
        // the time a button is pressed.
        button->addEventListener(Event::Triggered, [address = address](Event&) {
            platform::runtime::Browser::open(address);
        });
        top += kLinkHeight + kLinkGap;
    }
    // Centres the pair as one block: 240 for the switch, 20 between and 240 for back leave 500, so
    // the switch starts at 250 and back at 510.
    const float lineLeft = (1000 - kSwitchWidth - kLineGap - kLinkWidth / 2) / 2;
    btnMotion_ =
        addButton("infBtMotion", "infBtMotionOff", lineLeft, kBackTop, kSwitchWidth, kLinkHeight);
    btnMotion_->addEventListener(Event::Triggered, [this](Event&) { onBtnMotion(); });
    showMotionSwitch();
    auto back = addButton("infBtBack", "infBtBack", lineLeft + kSwitchWidth + kLineGap, kBackTop,
                          kLinkWidth / 2, kLinkHeight);
    back->addEventListener(Event::Triggered, [this](Event&) { send(CLOSE); });
}

// Without a profile nothing is flipped, and the redraw shows the same state again.
void ViewAbout::onBtnMotion() {
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->setReduceMotion(!prof->reduceMotion());
    }
    showMotionSwitch();
}

void ViewAbout::showMotionSwitch() {
    btnMotion_->setUpState(
        texture(ZorProfile::motionReduced() ? "infBtMotionOn" : "infBtMotionOff"));
    // The size is set again after the picture, so that the switch keeps its 240 by 110 place
    // whichever texture it shows.
    btnMotion_->setWidth(kSwitchWidth);
    btnMotion_->setHeight(kLinkHeight);
}

bool ViewAbout::onKey(const std::string& key) {
    if (key == "Escape") {
        send(CLOSE);
        return true;
    }
    return false;
}

}  // namespace zor
