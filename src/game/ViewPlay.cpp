#include "game/ViewPlay.h"

#include "utils/HueAnimation.h"

namespace zor {

using namespace platform::display;

ViewPlay::ViewPlay() {
    imgBg_ = addPicture("bg01Trip", 0, 0, 1000, 1280);
    hue_ = std::make_unique<HueAnimation>(imgBg_, -10);
    auto exit = addButton("btExit", "bg01BtExit", 229.956f, 1123.176f, 107, 107);
    exit->addEventListener(Event::Triggered, [this](Event&) { send(CLOSE); });
}

ViewPlay::~ViewPlay() = default;

bool ViewPlay::onKey(const std::string& key) {
    if (key == "Escape") {
        send(CLOSE);
        return true;
    }
    return false;
}

}  // namespace zor
