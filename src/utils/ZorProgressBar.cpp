#include "utils/ZorProgressBar.h"

#include <algorithm>

namespace zor {

using namespace platform::display;

ZorProgressBar::ZorProgressBar(std::shared_ptr<Texture> texture) {
    image_ = addChild(std::make_shared<Image>(std::move(texture)));
    fullWidth_ = image_->width();
}

void ZorProgressBar::setBarSize(float width, float height) {
    fullWidth_ = width;
    image_->setHeight(height);
    apply();
}

void ZorProgressBar::setRatioH(float value) {
    ratioH_ = std::clamp(value, 0.0f, 1.0f);
    apply();
}

void ZorProgressBar::apply() {
    // Scaling the picture by the ratio and moving its right texture coordinates to the ratio
    // shows the left part at its natural proportions.
    image_->setWidth(fullWidth_ * ratioH_);
    image_->setTexCoords(Corner::TopRight, ratioH_, 0);
    image_->setTexCoords(Corner::BottomRight, ratioH_, 1);
}

}  // namespace zor
