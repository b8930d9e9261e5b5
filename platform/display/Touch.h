#pragma once

#include <memory>

#include "platform/display/Geometry.h"

namespace platform::display {

class DisplayObject;

// Where a pointer is in its life: pressed, moving pressed, held still, released, or (a mouse
// with no button down) hovering.
enum class TouchPhase { Began, Moved, Stationary, Ended, Hover };

// One pointer (the mouse or a finger) as the stage sees it, in stage units.
struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    float globalX = 0, globalY = 0;
    float previousGlobalX = 0, previousGlobalY = 0;
    // The object that was hit when the pointer went down (kept until it is released), or the
    // one under a hovering pointer.
    std::shared_ptr<DisplayObject> target;

    // The position in `space`'s coordinates.
    Point getLocation(const DisplayObject& space) const;
    Point getPreviousLocation(const DisplayObject& space) const;
    // True when the target is `object` or lies below it.
    bool isTouching(const DisplayObject* object) const;
};

}  // namespace platform::display
