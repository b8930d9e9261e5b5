#pragma once

#include <optional>
#include <vector>

#include "platform/display/Event.h"
#include "platform/display/Touch.h"

namespace platform::display {

// The "touch" event: sent (bubbling) to the target of a pointer that changed, listing every
// current pointer; the ones that did not change are Stationary.
class TouchEvent : public Event {
  public:
    // A touch; inside this class `Touch` alone names the event type constant.
    using TouchPoint = platform::display::Touch;

    explicit TouchEvent(std::vector<TouchPoint> touches)
        : Event(Event::Touch, true), touches_(std::move(touches)) {}

    const std::vector<TouchPoint>& touches() const { return touches_; }
    // The first touch on `target` (or below it) in `phase` (any phase when none), or null.
    const TouchPoint* getTouch(const DisplayObject* target,
                               std::optional<TouchPhase> phase = std::nullopt) const;
    // Every touch on `target` (or below it) in `phase`.
    std::vector<const TouchPoint*> getTouches(const DisplayObject* target,
                                              std::optional<TouchPhase> phase = std::nullopt) const;
    // True when any touch lies on `target` or below it.
    bool interactsWith(const DisplayObject* target) const { return getTouch(target) != nullptr; }

  private:
    std::vector<TouchPoint> touches_;
};

}  // namespace platform::display
