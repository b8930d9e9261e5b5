/*
 * Recolours a picture from its own frame event, setting a hue filter recomputed at each step; the
 * picture is held weakly, so the animation does not keep it alive.
 */
#include "utils/HueAnimation.h"

#include "ZorProfile.h"
#include "platform/display/Event.h"

namespace zor {

using namespace platform::display;

HueAnimation::HueAnimation(const std::shared_ptr<DisplayObject>& picture, double hueAtual)
    : picture_(picture), hueAtual_(hueAtual), filter_(std::make_shared<ColorMatrixFilter>()) {
    listener_ = picture->addEventListener(Event::EnterFrame, [this](Event&) {
        // With less motion asked for, the first hue stays: the picture keeps its colours.
        if (stepped_ && ZorProfile::motionReduced()) {
            return;
        }
        step();
    });
}

HueAnimation::~HueAnimation() {
    stop();
}

void HueAnimation::step() {
    stepped_ = true;
    // Starting from 10, valor is 0.52 on the first step and 0.468 on the next; the filter's reset
    // keeps successive values from adding up.
    valor_ = hueAtual_ * alteracao;
    hueAtual_ -= 1;
    filter_->reset();
    filter_->adjustHue(static_cast<float>(valor_));
    if (auto picture = picture_.lock()) {
        picture->setFilter(filter_);
    }
}

void HueAnimation::stop() {
    if (auto picture = picture_.lock(); picture && listener_ != 0) {
        picture->removeEventListener(Event::EnterFrame, listener_);
    }
    listener_ = 0;
}

}  // namespace zor
