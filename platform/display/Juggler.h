#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/display/Animatable.h"
#include "platform/display/DelayedCall.h"
#include "platform/display/Transitions.h"
#include "platform/display/Tween.h"

namespace platform::display {

class DisplayObject;

// Moves its animatable objects forward when it is advanced and drops those that complete.
// Objects added while it advances start on the next advance; removing is safe at any time.
class Juggler : public Animatable {
  public:
    // Adds an object (once; adding it again does nothing).
    void add(std::shared_ptr<Animatable> object);
    // Removes an object; it is not advanced any more.
    void remove(const Animatable* object);
    bool contains(const Animatable* object) const;
    // Removes every tween made for `target`.
    void removeTweens(const DisplayObject* target);
    bool containsTweens(const DisplayObject* target) const;
    // Removes everything.
    void purge();
    // How many objects are waiting to be advanced.
    int size() const;

    // A tween of `target` over `seconds`, already added.
    std::shared_ptr<Tween> tween(const std::shared_ptr<DisplayObject>& target, double seconds,
                                 Transition transition = Transition::Linear);
    // Calls `call` once after `delaySeconds`; the returned object can be removed to cancel.
    std::shared_ptr<DelayedCall> delayCall(std::function<void()> call, double delaySeconds);
    // Calls `call` every `intervalSeconds`, `repeatCount` times (0 = without end).
    std::shared_ptr<DelayedCall> repeatCall(std::function<void()> call, double intervalSeconds,
                                            int repeatCount = 0);

    // Seconds this juggler has been advanced in total.
    double elapsedTime() const { return elapsedTime_; }

    void advanceTime(double seconds) override;
    bool isComplete() const override { return false; }

  private:
    std::vector<std::shared_ptr<Animatable>> objects_;  // null = removed
    double elapsedTime_ = 0;
};

}  // namespace platform::display
