#pragma once

namespace platform::display {

// How a tween's value moves from its start to its end over time.
enum class Transition {
    Linear,        // evenly
    EaseIn,        // slow start (quadratic)
    EaseOut,       // slow end (quadratic)
    EaseInOut,     // slow start and end (quadratic in, then quadratic out)
    EaseInQuint,   // a strong slow start (fifth power)
    EaseOutQuint,  // a strong slow end
};

// The share of the way (usually 0..1) that the transition has gone at `ratio` 0..1 of the time.
float transitionValue(Transition transition, float ratio);

}  // namespace platform::display
