/*
 * Filters an event's touches by phase and by target, where a touch on a descendant counts too.
 */
#include "platform/display/TouchEvent.h"

namespace platform::display {

// The result points into this event's own list, so it must not be kept after the event is gone.
const TouchEvent::TouchPoint* TouchEvent::getTouch(const DisplayObject* target,
                                                   std::optional<TouchPhase> phase) const {
    for (const TouchPoint& touch : touches_) {
        if ((!phase || touch.phase == *phase) && touch.isTouching(target)) {
            return &touch;
        }
    }
    return nullptr;
}

std::vector<const TouchEvent::TouchPoint*> TouchEvent::getTouches(
    const DisplayObject* target, std::optional<TouchPhase> phase) const {
    std::vector<const TouchPoint*> found;
    for (const TouchPoint& touch : touches_) {
        if ((!phase || touch.phase == *phase) && touch.isTouching(target)) {
            found.push_back(&touch);
        }
    }
    return found;
}

}  // namespace platform::display
