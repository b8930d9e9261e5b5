#pragma once

namespace platform::display {

// Something the juggler moves forward in time: tweens, delayed calls, other jugglers.
class Animatable {
  public:
    virtual ~Animatable() = default;
    // Moves the object `seconds` forward.
    virtual void advanceTime(double seconds) = 0;
    // True once the object has nothing more to do; the juggler then drops it.
    virtual bool isComplete() const = 0;
};

}  // namespace platform::display
