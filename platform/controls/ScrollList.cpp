/*
 * Scrolls a row or column of equal cells behind a clipped viewport by moving content_ against the
 * scroll position. A touch takes motion_ from Idle to Held, past the drag threshold to Dragging,
 * and on release to Gliding or, through settle(), to Animating or back to Idle; onFrame() then
 * advances the glide or the tween. Here position_ changes only in applyPosition(), which
 * dispatches Event::Scroll on the spot, so a listener can start or stop motion in the middle of a
 * step, and the frame code checks for that afterwards.
 */
#include "platform/controls/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Button.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/TouchEvent.h"

namespace platform::controls {

using display::DisplayObject;
using display::Event;
using display::Point;
using display::Rectangle;
using display::Touch;
using display::TouchEvent;
using display::TouchPhase;

namespace {

// Past an end the content follows the pointer at this share of its movement.
constexpr float kEdgeElasticity = 0.33f;
// A glide past an end loses most of its speed every 1/60 second.
constexpr float kEdgeBraking = 0.7f;
// Below this speed (units per second) a glide has stopped.
constexpr float kMinVelocity = 20.0f;
// How many recent frames of a drag make up the speed of its release.
constexpr std::size_t kVelocityFrames = 4;
// How long the list takes to move for one turn of the wheel.
constexpr double kWheelSeconds = 0.25;

}  // namespace

ScrollList::ScrollList(float viewportWidth, float viewportHeight, Direction direction)
    : direction_(direction),
      viewportWidth_(viewportWidth),
      viewportHeight_(viewportHeight),
      cellWidth_(viewportWidth),
      cellHeight_(viewportHeight),
      content_(std::make_shared<display::Sprite>()) {
    addChild(content_);
    setClipRect(Rectangle{0, 0, viewportWidth_, viewportHeight_});
    addEventListener(Event::Touch, [this](Event& event) {
        if (const auto* touch = dynamic_cast<const TouchEvent*>(&event)) {
            onTouch(*touch);
        }
    });
    addEventListener(Event::EnterFrame, [this](Event& event) {
        if (const auto* frame = dynamic_cast<const display::EnterFrameEvent*>(&event)) {
            onFrame(frame->passedTime());
        }
    });
    addEventListener(Event::Wheel, [this](Event& event) {
        if (const auto* notches = event.dataAs<float>()) {
            wheel(*notches);
            event.stopPropagation();
        }
    });
    // A pointer that was down when the list left the stage never comes up here.
    addEventListener(Event::RemovedFromStage, [this](Event&) { cancelPress(); });
}

ScrollList::~ScrollList() = default;

void ScrollList::setCellSize(float width, float height) {
    cellWidth_ = width;
    cellHeight_ = height;
    layoutItems();
}

void ScrollList::setGap(float gap) {
    gap_ = gap;
    layoutItems();
}

void ScrollList::setEndPadding(float padding) {
    endPadding_ = padding;
    layoutItems();
}

float ScrollList::cellAlong() const {
    return direction_ == Direction::Vertical ? cellHeight_ : cellWidth_;
}

float ScrollList::cellStride() const {
    return cellAlong() + gap_;
}

// The gap lies only between cells, hence one fewer than there are cells. Ten cells of 50 with a
// gap of 10 and no padding are 500 + 90 = 590 long, so in a viewport of 300 the largest position
// is 290. Content shorter than the viewport gives 0.
float ScrollList::maxScrollPosition() const {
    if (items_.empty()) {
        return 0;
    }
    const float count = static_cast<float>(items_.size());
    const float contentLength = count * cellAlong() + (count - 1) * gap_ + endPadding_;
    const float viewportLength =
        direction_ == Direction::Vertical ? viewportHeight_ : viewportWidth_;
    return std::max(0.0f, contentLength - viewportLength);
}

float ScrollList::clampPosition(float position) const {
    return std::clamp(position, 0.0f, maxScrollPosition());
}

bool ScrollList::isOutOfBounds() const {
    return position_ < 0 || position_ > maxScrollPosition();
}

void ScrollList::setItems(std::vector<ListItem> items) {
    stopScrolling();
    items_ = std::move(items);
    rebuildItems();
}

std::shared_ptr<DisplayObject> ScrollList::itemObjectAt(int index) const {
    if (index < 0 || index >= static_cast<int>(itemObjects_.size())) {
        return nullptr;
    }
    return itemObjects_[index];
}

void ScrollList::setItemRenderer(ItemRenderer renderer) {
    renderer_ = std::move(renderer);
    rebuildItems();
}

void ScrollList::setLabelField(std::string field) {
    labelField_ = std::move(field);
    rebuildItems();
}

// A renderer may return null; the empty entry is still pushed, so that an index into itemObjects_
// stays the index of the item.
void ScrollList::rebuildItems() {
    content_->removeChildren();
    itemObjects_.clear();
    itemObjects_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto object = renderItem(items_[i], static_cast<int>(i));
        if (object) {
            content_->addChild(object);
        }
        itemObjects_.push_back(std::move(object));
    }
    layoutItems();
}

std::shared_ptr<DisplayObject> ScrollList::renderItem(const ListItem& item, int index) const {
    if (renderer_) {
        return renderer_(item, index);
    }
    if (auto object = item.object(labelField_)) {
        return object;
    }
    auto label =
        std::make_shared<display::TextField>(cellWidth_, cellHeight_, item.text(labelField_));
    label->setTouchable(false);
    return label;
}

void ScrollList::layoutItems() {
    const float stride = cellStride();
    for (std::size_t i = 0; i < itemObjects_.size(); ++i) {
        if (!itemObjects_[i]) {
            continue;
        }
        // The place comes from the index alone: with a stride of 60 the third item lies at 120
        // even if the second has no object.
        const float offset = static_cast<float>(i) * stride;
        if (direction_ == Direction::Vertical) {
            itemObjects_[i]->setPosition(0, offset);
        } else {
            itemObjects_[i]->setPosition(offset, 0);
        }
    }
    // A drag may hold the content past an end, and clamping it then would tear it from the finger.
    if (!isDragging()) {
        applyPosition(clampPosition(position_));
    }
}

// An unchanged position dispatches nothing. Otherwise a listener may have changed motion_ or
// tween_ by the time this returns, so callers must not rely on their earlier values.
void ScrollList::applyPosition(float position) {
    if (position == position_) {
        return;
    }
    position_ = position;
    if (direction_ == Direction::Vertical) {
        content_->setPosition(0, -position);
    } else {
        content_->setPosition(-position, 0);
    }
    dispatchEventWith(Event::Scroll);
}

void ScrollList::setScrollPosition(float position) {
    stopScrolling();
    applyPosition(clampPosition(position));
}

void ScrollList::scrollToPosition(float position, double animationTime) {
    stopScrolling();
    const float target = clampPosition(position);
    if (animationTime <= 0) {
        applyPosition(target);
        return;
    }
    animateTo(target, animationTime, Animation::Programmed);
}

void ScrollList::scrollToItem(int index, double animationTime) {
    const int last = std::max(0, numItems() - 1);
    scrollToPosition(static_cast<float>(std::clamp(index, 0, last)) * cellStride(), animationTime);
}

// Held and Dragging are left as they are, since there the finger moves the list and not the
// passing of time.
void ScrollList::stopScrolling() {
    tween_.reset();
    velocity_ = 0;
    if (motion_ == Motion::Gliding || motion_ == Motion::Animating) {
        motion_ = Motion::Idle;
    }
}

void ScrollList::wheel(float notches) {
    if (touchId_ || notches == 0) {
        return;  // a finger holds the list
    }
    // Notches given while the last ones still scroll add up from where those were going.
    const bool going = motion_ == Motion::Animating && animation_ == Animation::Programmed;
    const float from = going ? animationTarget_ : position_;
    // Positive notches lead back towards the start. With a stride of 60, a notch of -1 from 0 aims
    // at 60, and a second one given on the way aims at 120.
    float target = from - notches * cellStride();
    if (snapToCells_) {
        target = snapPosition(target, cellStride(), maxScrollPosition());
    }
    scrollToPosition(target, kWheelSeconds);
}

int ScrollList::nearestCellIndex() const {
    const float stride = cellStride();
    if (stride <= 0 || items_.empty()) {
        return 0;
    }
    const int index = static_cast<int>(std::floor(position_ / stride + 0.5f));
    return std::clamp(index, 0, numItems() - 1);
}

// The clamp comes after the rounding because the far end need not be a multiple of the stride:
// with a stride of 60 and a maximum of 290, position 280 rounds to cell 5, which is 300, and ends
// at 290.
float ScrollList::snapPosition(float position, float stride, float maxPosition) {
    if (stride <= 0) {
        return std::clamp(position, 0.0f, maxPosition);
    }
    const float cell = std::floor(position / stride + 0.5f);
    return std::clamp(cell * stride, 0.0f, maxPosition);
}

// --- the pointer -------------------------------------------------------------------------------

void ScrollList::onTouch(const TouchEvent& event) {
    if (!touchId_) {
        if (const Touch* began = event.getTouch(this, TouchPhase::Began)) {
            beginPress(*began);
        }
        return;
    }
    for (const Touch* touch : event.getTouches(this)) {
        if (touch->id != *touchId_) {
            continue;
        }
        if (touch->phase == TouchPhase::Moved) {
            movePress(*touch);
        } else if (touch->phase == TouchPhase::Ended) {
            endPress();
        }
        return;
    }
}

void ScrollList::beginPress(const Touch& touch) {
    // Read before stopScrolling(), which would wipe out the motion this asks about.
    pressCaughtMotion_ = isScrolling();
    stopScrolling();
    touchId_ = touch.id;
    motion_ = Motion::Held;
    pressStartAlong_ = along(touch.getLocation(*this));
    pressStartPosition_ = position_;
    // Stopping a moving list is not a tap on what lies under the finger.
    if (pressCaughtMotion_) {
        cancelPressesInItems(touch);
    }
}

void ScrollList::movePress(const Touch& touch) {
    // An animation started while the finger is down, by scrollToPosition() say, wins: later moves
    // of this press are ignored.
    if (motion_ != Motion::Held && motion_ != Motion::Dragging) {
        return;
    }
    const float pointer = along(touch.getLocation(*this));
    if (motion_ == Motion::Held) {
        const float moved = pointer - pressStartAlong_;
        if (std::abs(moved) < dragThreshold_) {
            return;
        }
        motion_ = Motion::Dragging;
        // Counted from the threshold on, so that the content does not jump when it starts.
        pressStartAlong_ += moved > 0 ? dragThreshold_ : -dragThreshold_;
        lastFramePosition_ = position_;
        velocitySamples_.clear();
        cancelPressesInItems(touch);
    }
    const float maxPosition = maxScrollPosition();
    // Pulled past an end from the start, the press began on a stretched edge: undo the give.
    float start = pressStartPosition_;
    if (elastic_ && start < 0) {
        start /= kEdgeElasticity;
    } else if (elastic_ && start > maxPosition) {
        start = maxPosition + (start - maxPosition) / kEdgeElasticity;
    }
    // The content follows the finger, so the position runs against the pointer. With a threshold
    // of 10, a pointer going from 100 to 88 has its start moved to 90, and the position grows by
    // only 2.
    const float wanted = start - (pointer - pressStartAlong_);
    float next = wanted;
    if (!elastic_) {
        next = clampPosition(wanted);
    } else if (wanted < 0) {
        // At a share of 0.33 a wanted position of -30 is shown as -9.9. A press that begins at
        // -9.9 is divided back to -30 above, so the stretched edge goes on from where it was
        // without a jump.
        next = wanted * kEdgeElasticity;
    } else if (wanted > maxPosition) {
        next = maxPosition + (wanted - maxPosition) * kEdgeElasticity;
    }
    applyPosition(next);
}

// A tap on a list at rest within its range ends here without a scroll event. After a caught motion
// settle() still runs, so that the interrupted scroll reaches its cell and its
// Event::ScrollComplete.
void ScrollList::endPress() {
    touchId_.reset();
    const bool caught = pressCaughtMotion_;
    pressCaughtMotion_ = false;
    if (motion_ == Motion::Dragging) {
        velocity_ = releaseVelocity();
        if (isOutOfBounds() || std::abs(velocity_) < kMinVelocity) {
            velocity_ = 0;
            settle();
        } else {
            motion_ = Motion::Gliding;
        }
    } else if (motion_ == Motion::Held) {
        motion_ = Motion::Idle;
        if (caught || isOutOfBounds()) {
            settle();
        }
    }
}

void ScrollList::cancelPress() {
    touchId_.reset();
    pressCaughtMotion_ = false;
    if (motion_ == Motion::Held || motion_ == Motion::Dragging) {
        motion_ = Motion::Idle;
        applyPosition(clampPosition(position_));
    }
}

// Walks from the touched object up to the list, so a button is found even when the finger lies on
// something inside it. Disabled buttons are skipped, or the second call would switch them on.
void ScrollList::cancelPressesInItems(const Touch& touch) {
    for (DisplayObject* node = touch.target.get(); node != nullptr && node != this;
         node = node->parent()) {
        // A button has no call that drops a press; switching it off and on again does that.
        if (auto* button = dynamic_cast<display::Button*>(node); button && button->enabled()) {
            button->setEnabled(false);
            button->setEnabled(true);
        }
    }
}

// --- motion over time --------------------------------------------------------------------------

void ScrollList::onFrame(double seconds) {
    // recordVelocity() divides by this time, so zero must not get through.
    if (seconds <= 0) {
        return;
    }
    switch (motion_) {
        case Motion::Dragging:
            recordVelocity(seconds);
            break;
        case Motion::Gliding:
            glide(seconds);
            break;
        case Motion::Animating: {
            // Held here: a "scroll" listener may start another animation meanwhile.
            const auto tween = tween_;
            if (!tween) {
                break;
            }
            tween->advanceTime(seconds);
            // A listener that replaced the animation during the step left another tween in tween_,
            // and the end of the old one must not finish it. The member is emptied before
            // onAnimationDone(), which may put a new tween there through settle().
            if (tween_ == tween && tween->isComplete()) {
                tween_.reset();
                onAnimationDone(animation_);
            }
            break;
        }
        case Motion::Idle:
        case Motion::Held:
            break;
    }
}

// Runs on each frame of a drag, moved or not, so a finger at rest fills the samples with zeros:
// after four still frames the release speed is 0.
void ScrollList::recordVelocity(double seconds) {
    velocitySamples_.push_back(static_cast<float>((position_ - lastFramePosition_) / seconds));
    if (velocitySamples_.size() > kVelocityFrames) {
        velocitySamples_.pop_front();
    }
    lastFramePosition_ = position_;
}

float ScrollList::releaseVelocity() const {
    // Later frames weigh more: the speed just before the release is what the finger meant.
    float sum = 0;
    float weights = 0;
    float weight = 1;
    // The oldest sample has weight 1 and the newest the largest: 100, 200, 300 and 400 give 3000 /
    // 10 = 300, against a plain mean of 250. A drag released before its first frame has no samples
    // and gives 0.
    for (const float sample : velocitySamples_) {
        sum += sample * weight;
        weights += weight;
        weight += 1;
    }
    return weights > 0 ? sum / weights : 0;
}

void ScrollList::glide(double seconds) {
    float next = position_ + static_cast<float>(velocity_ * seconds);
    const float maxPosition = maxScrollPosition();
    const bool outside = next < 0 || next > maxPosition;
    if (outside && !elastic_) {
        next = std::clamp(next, 0.0f, maxPosition);
        velocity_ = 0;
    }
    const float keep = outside ? kEdgeBraking : decelerationRate_;
    // The share kept is per 1/60 second, so the braking does not depend on the frame rate: past an
    // end one frame of 1/30 second leaves 0.7 * 0.7 = 0.49 of the speed, as two of 1/60 do.
    velocity_ *= static_cast<float>(std::pow(keep, seconds * 60));
    applyPosition(next);
    // A listener of Event::Scroll may have stopped the glide or begun an animation, which settle()
    // must not override.
    if (motion_ == Motion::Gliding && std::abs(velocity_) < kMinVelocity) {
        velocity_ = 0;
        settle();
    }
}

void ScrollList::animateTo(float position, double seconds, Animation kind) {
    tween_ = std::make_shared<display::Tween>(seconds, display::Transition::EaseOut);
    tween_->animate([this](float value) { applyPosition(value); }, position_, position);
    animation_ = kind;
    animationTarget_ = position;
    motion_ = Motion::Animating;
}

void ScrollList::onAnimationDone(Animation kind) {
    if (kind == Animation::SpringBack) {
        settle();
    } else {
        finishScroll();
    }
}

// First back into range, then onto a cell, then done. A spring-back comes here again through
// onAnimationDone(), since it may end between two cells, while a snap goes straight to
// finishScroll().
void ScrollList::settle() {
    if (isOutOfBounds()) {
        animateTo(clampPosition(position_), settleDuration_, Animation::SpringBack);
        return;
    }
    if (snapToCells_) {
        const float target = snapPosition(position_, cellStride(), maxScrollPosition());
        if (std::abs(target - position_) > 0.01f) {
            animateTo(target, settleDuration_, Animation::Snap);
            return;
        }
        applyPosition(target);
    }
    finishScroll();
}

void ScrollList::finishScroll() {
    // Idle is set before the event, so that a scroll started by a listener is not overwritten.
    motion_ = Motion::Idle;
    dispatchEventWith(Event::ScrollComplete);
}

// --- the display list --------------------------------------------------------------------------

Rectangle ScrollList::getBounds(const DisplayObject* targetSpace) const {
    return getTransformationMatrix(targetSpace)
        .transform(Rectangle{0, 0, viewportWidth_, viewportHeight_});
}

DisplayObject* ScrollList::hitTest(Point localPoint) {
    // The viewport is tested first because the content reaches beyond it and clipped rows must not
    // take touches. Inside it the list itself answers for gaps and empty space, so that a drag can
    // begin there.
    if (!isHitTestable() ||
        !Rectangle{0, 0, viewportWidth_, viewportHeight_}.contains(localPoint)) {
        return nullptr;
    }
    if (DisplayObject* hit = DisplayObjectContainer::hitTest(localPoint)) {
        return hit;
    }
    return this;
}

void ScrollList::dispose() {
    tween_.reset();
    touchId_.reset();
    motion_ = Motion::Idle;
    DisplayObjectContainer::dispose();
}

}  // namespace platform::controls
