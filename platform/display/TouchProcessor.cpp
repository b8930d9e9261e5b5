/*
 * Tracks pointers by id and reports each change as a touch event. Down, move and up update the
 * stored touch, then dispatch() builds a list with the changed pointer first and sends it to that
 * pointer's target. Targets are stored weakly and locked only for sending, so tracking a pointer
 * does not keep a removed object alive.
 */
#include "platform/display/TouchProcessor.h"

#include <vector>

#include "platform/display/Stage.h"
#include "platform/display/TouchEvent.h"

namespace platform::display {

std::shared_ptr<DisplayObject> TouchProcessor::hit(Point stagePoint) {
    DisplayObject* found = stage_.hitTest(stagePoint);
    if (found == nullptr) {
        return nullptr;
    }
    auto shared = found->sharedFromThis();
    // An object that is not shared-owned is referred to without owning it.
    return shared ? shared
                  : std::shared_ptr<DisplayObject>(std::shared_ptr<DisplayObject>(), found);
}

void TouchProcessor::move(Tracked& tracked, Point stagePoint) {
    tracked.touch.previousGlobalX = tracked.touch.globalX;
    tracked.touch.previousGlobalY = tracked.touch.globalY;
    tracked.touch.globalX = stagePoint.x;
    tracked.touch.globalY = stagePoint.y;
}

void TouchProcessor::pointerDown(int id, Point stagePoint) {
    Tracked& tracked = touches_[id];
    tracked.touch.id = id;
    tracked.touch.phase = TouchPhase::Began;
    move(tracked, stagePoint);
    // Overwrites what move() just shifted, so a new touch starts with zero movement.
    tracked.touch.previousGlobalX = stagePoint.x;
    tracked.touch.previousGlobalY = stagePoint.y;
    tracked.target = hit(stagePoint);
    dispatch(tracked, nullptr);
}

void TouchProcessor::pointerMove(int id, Point stagePoint, bool pressed) {
    auto found = touches_.find(id);
    const bool isPressed =
        found != touches_.end() && found->second.touch.phase != TouchPhase::Hover;
    if (isPressed) {
        Tracked& tracked = found->second;
        tracked.touch.phase = TouchPhase::Moved;
        move(tracked, stagePoint);
        dispatch(tracked, nullptr);
        return;
    }
    if (pressed) {
        return;  // pressed outside the window: no touch began here
    }
    Tracked& tracked = touches_[id];
    tracked.touch.id = id;
    tracked.touch.phase = TouchPhase::Hover;
    move(tracked, stagePoint);
    // The old target must be read before it is replaced, so that the object being left can be
    // told.
    const auto previous = tracked.target.lock();
    const auto now = hit(stagePoint);
    tracked.target = now;
    dispatch(tracked, previous != now ? previous : nullptr);
}

void TouchProcessor::pointerUp(int id, Point stagePoint) {
    auto found = touches_.find(id);
    // A release without a press that was tracked here is ignored.
    if (found == touches_.end() || found->second.touch.phase == TouchPhase::Hover) {
        return;
    }
    Tracked& tracked = found->second;
    tracked.touch.phase = TouchPhase::Ended;
    move(tracked, stagePoint);
    // The entry is copied because erasing it ends the life of what `tracked` refers to. Erasing
    // comes before dispatch so that listeners no longer find the pointer among the active ones.
    const Tracked ended = tracked;
    // A mouse stays over the window and hovers on; a finger is gone.
    touches_.erase(found);
    dispatch(ended, nullptr);
}

void TouchProcessor::dispatch(const Tracked& changed,
                              const std::shared_ptr<DisplayObject>& alsoTell) {
    // The whole list is built before any listener runs, so a listener that changes the tracked
    // pointers does not disturb this event.
    std::vector<Touch> touches;
    Touch primary = changed.touch;
    primary.target = changed.target.lock();
    touches.push_back(primary);
    for (const auto& [id, other] : touches_) {
        if (id == changed.touch.id) {
            continue;
        }
        Touch touch = other.touch;
        touch.target = other.target.lock();
        // Only the copy becomes Stationary; the stored phase stays. Hover is kept so that a
        // hovering pointer is not taken for a pressed one.
        if (touch.phase != TouchPhase::Hover) {
            touch.phase = TouchPhase::Stationary;
        }
        touches.push_back(std::move(touch));
    }
    const auto target = primary.target;
    if (target) {
        TouchEvent event(touches);
        target->dispatchEvent(event);
    }
    if (alsoTell) {
        // The list names the new target, so getTouch() on the object that was left finds nothing
        // for this pointer, unless the new target lies below it.
        TouchEvent event(std::move(touches));
        alsoTell->dispatchEvent(event);
    }
}

}  // namespace platform::display
