/*
 * Converts a pointer's stored stage positions into an object's space at call time, and climbs the
 * parent chain to tell whether the pointer's target belongs to an object.
 */
#include "platform/display/Touch.h"

#include "platform/display/DisplayObjectContainer.h"

namespace platform::display {

Point Touch::getLocation(const DisplayObject& space) const {
    return space.globalToLocal(Point{globalX, globalY});
}

Point Touch::getPreviousLocation(const DisplayObject& space) const {
    return space.globalToLocal(Point{previousGlobalX, previousGlobalY});
}

bool Touch::isTouching(const DisplayObject* object) const {
    // The climb starts at the target itself, so a directly hit object matches; an empty target or
    // a null `object` gives false.
    for (const DisplayObject* node = target.get(); node != nullptr; node = node->parent()) {
        if (node == object) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::display
