#include "game/SpinningHand.h"

#include <numbers>

#include "platform/display/Engine.h"

namespace zor {

using namespace platform::display;

SpinningHand::SpinningHand(std::shared_ptr<Texture> texture, float x, float y, float width,
                           float height, bool clockwise)
    : clockwise_(clockwise) {
    picture_ = addChild(std::make_shared<Image>(std::move(texture)));
    picture_->setWidth(width);
    picture_->setHeight(height);
    setPivotX(width / 2);
    setPivotY(height / 2);
    setPosition(x + width / 2, y + height / 2);
    setTouchable(false);
}

void SpinningHand::start() {
    Engine* engine = Engine::current();
    if (!engine || tween_) {
        return;
    }
    const float turn = 2 * std::numbers::pi_v<float>;
    const float from = rotation();
    tween_ = std::make_shared<Tween>(std::static_pointer_cast<DisplayObject>(sharedFromThis()),
                                     SECONDS_PER_TURN);
    tween_->animate([this](float value) { setRotation(value); }, from,
                    from + (clockwise_ ? turn : -turn));
    tween_->setRepeatCount(0);
    engine->juggler().add(tween_);
}

void SpinningHand::stop() {
    if (!tween_) {
        return;
    }
    if (Engine* engine = Engine::current()) {
        engine->juggler().remove(tween_.get());
    }
    tween_.reset();
}

void SpinningHand::setTexture(std::shared_ptr<Texture> texture) {
    picture_->setTexture(std::move(texture));
}

void SpinningHand::dispose() {
    stop();
    Sprite::dispose();
}

}  // namespace zor
