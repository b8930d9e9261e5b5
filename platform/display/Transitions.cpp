/*
 * Maps progress t to an eased value; each curve runs from 0 at t = 0 to 1 at t = 1, and t is not
 * clamped.
 */
#include "platform/display/Transitions.h"

namespace platform::display {

float transitionValue(Transition transition, float t) {
    switch (transition) {
        case Transition::Linear:
            return t;
        case Transition::EaseIn:
            return t * t;
        case Transition::EaseOut:
            return 1 - (1 - t) * (1 - t);
        case Transition::EaseInOut:
            // Both halves meet at 0.5 when t is 0.5.
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Transition::EaseInQuint:
            return t * t * t * t * t;
        case Transition::EaseOutQuint: {
            const float r = 1 - t;
            return 1 - r * r * r * r * r;
        }
    }
    return t;
}

}  // namespace platform::display
