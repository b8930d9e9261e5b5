/*
 * Runs two independent tweens on one picture: an endless turn and a short reaction to a round. The
 * turn writes only the rotation, the reaction only scale, x and alpha, so both can play at once.
 * Each tween calls back into this object, so dispose() takes both off the juggler first.
 */
#include "game/SpinningHand.h"

#include <cmath>
#include <numbers>

#include "ZorProfile.h"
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
    // The losing shake moves x, so the resting place is kept to swing around and return to.
    homeX_ = x + width / 2;
    setTouchable(false);
}

void SpinningHand::react(Reaction reaction) {
    endReaction();
    // Stored before the engine check, so lastReaction() is right even when nothing can be
    // animated; showReaction() also picks its case from it.
    reaction_ = reaction;
    Engine* engine = Engine::current();
    if (!engine || reaction == Reaction::None) {
        return;
    }
    reactionTween_ = std::make_shared<Tween>(REACTION_SECONDS);
    reactionTween_->animate([this](float progress) { showReaction(progress); }, 0, 1);
    // Draws the end state explicitly, leaving the hand at rest. The tween itself is kept until the
    // next endReaction().
    reactionTween_->setOnComplete([this] { showReaction(1); });
    engine->juggler().add(reactionTween_);
}

void SpinningHand::showReaction(float progress) {
    const float pi = std::numbers::pi_v<float>;
    const float swell = std::sin(pi * progress);  // 0 at both ends, 1 half way
    switch (reaction_) {
        case Reaction::Win:
            setScale(1 + 0.28f * swell);
            break;
        case Reaction::Loss:
            // Three full swings that die away: at progress 1/12 the sine is 1 and the offset 14 *
            // 11/12, about 12.8 units. Half way through, alpha is lowest at 0.55.
            setX(homeX_ + 14 * std::sin(6 * pi * progress) * (1 - progress));
            setAlpha(1 - 0.45f * swell);
            break;
        case Reaction::Draw:
            setScale(1 - 0.12f * swell);
            break;
        case Reaction::None:
            break;
    }
}

void SpinningHand::endReaction() {
    if (reactionTween_) {
        if (Engine* engine = Engine::current()) {
            engine->juggler().remove(reactionTween_.get());
        }
        reactionTween_.reset();
    }
    // A reaction cut short leaves its values half way, so all three it may have changed are put
    // back.
    setScale(1);
    setX(homeX_);
    setAlpha(1);
}

void SpinningHand::start() {
    Engine* engine = Engine::current();
    // With less motion asked for, the hands stand upright.
    if (!engine || tween_ || ZorProfile::motionReduced()) {
        // A tween already present means the hand is turning, so a second start() changes nothing.
        return;
    }
    const float turn = 2 * std::numbers::pi_v<float>;
    // Turning begins at the present angle, so a stopped hand resumes without a jump. Each repeat
    // joins up too, as the end lies exactly one full turn away.
    const float from = rotation();
    // sharedFromThis() needs a shared_ptr that already owns this object, so start() cannot be
    // called from the constructor.
    tween_ = std::make_shared<Tween>(std::static_pointer_cast<DisplayObject>(sharedFromThis()),
                                     SECONDS_PER_TURN);
    tween_->animate([this](float value) { setRotation(value); }, from,
                    from + (clockwise_ ? turn : -turn));
    // A count of 0 repeats without end, so only stop() ends the turning.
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
    endReaction();
    Sprite::dispose();
}

}  // namespace zor
