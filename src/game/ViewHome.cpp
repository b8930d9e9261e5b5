#include "game/ViewHome.h"

#include "ZorAudioPlayer.h"
#include "ZorRoot.h"
#include "platform/display/AssetManager.h"
#include "utils/HueAnimation.h"

namespace zor {

using namespace platform::display;

ViewHome::ViewHome() {
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound("transition");
    }
    if (ZorAudioPlayer* player = ZorRoot::audioPlayer()) {
        player->playSoundByName("a/mh/m0.mp3", 9999);
    }
    imgBg_ = addPicture("bgMenu", 0, 0, 1000, 1280);
    hue_ = std::make_unique<HueAnimation>(imgBg_, 0);
    btnPlay_ = addButton("btPlay", "btPlay", 320, 900, 360, 130);
    btnPlay_->addEventListener(Event::Triggered, [this](Event&) { send(PLAYGAME); });
    auto help = addButton("btHelp", "btHelp", 20, 20, 100, 100);
    help->addEventListener(Event::Triggered, [this](Event&) { send(HELP); });
    auto about = addButton("btInfo", "btInfo", 880, 20, 100, 100);
    about->addEventListener(Event::Triggered, [this](Event&) { send(ABOUT); });
}

ViewHome::~ViewHome() = default;

void ViewHome::onShown() {}

bool ViewHome::onKey(const std::string& key) {
    if (key == "Return" || key == "Keypad Enter") {
        press(*btnPlay_);
        return true;
    }
    return false;
}

}  // namespace zor
