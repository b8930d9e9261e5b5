/*
 * Moves a set of values toward their end values as time is fed in. advanceTime hands its seconds
 * to advanceRun, which moves the clock through one run, fires the callbacks and has apply write
 * the values; seconds left over go into the next run. One clock, currentTime_, serves waiting and
 * running alike: it is at or below zero during a delay and climbs to totalTime_ during a run.
 * Delays and tracks are meant to be set up before time is fed in.
 */
#include "platform/display/Tween.h"

#include <algorithm>

#include "platform/display/DisplayObject.h"

namespace platform::display {
namespace {

// A zero-length tween still runs once: it jumps to its end on the first advance.
constexpr double kShortestTime = 1e-4;

float readProperty(const DisplayObject& o, Tween::Property property) {
    using P = Tween::Property;
    switch (property) {
        case P::X:
            return o.x();
        case P::Y:
            return o.y();
        case P::ScaleX:
            return o.scaleX();
        case P::ScaleY:
            return o.scaleY();
        // One start value has to serve both axes, so scaleX stands for the pair and scaleY is not
        // looked at.
        case P::Scale:
            return o.scaleX();
        case P::Rotation:
            return o.rotation();
        case P::Alpha:
            return o.alpha();
        case P::PivotX:
            return o.pivotX();
        case P::PivotY:
            return o.pivotY();
        case P::Width:
            return o.width();
        case P::Height:
            return o.height();
    }
    return 0;
}

void writeProperty(DisplayObject& o, Tween::Property property, float value) {
    using P = Tween::Property;
    switch (property) {
        case P::X:
            o.setX(value);
            break;
        case P::Y:
            o.setY(value);
            break;
        case P::ScaleX:
            o.setScaleX(value);
            break;
        case P::ScaleY:
            o.setScaleY(value);
            break;
        case P::Scale:
            o.setScale(value);
            break;
        case P::Rotation:
            o.setRotation(value);
            break;
        case P::Alpha:
            o.setAlpha(value);
            break;
        case P::PivotX:
            o.setPivotX(value);
            break;
        case P::PivotY:
            o.setPivotY(value);
            break;
        case P::Width:
            o.setWidth(value);
            break;
        case P::Height:
            o.setHeight(value);
            break;
    }
}

}  // namespace

Tween::Tween(const std::shared_ptr<DisplayObject>& target, double seconds, Transition transition)
    : target_(target),
      targetAddress_(target.get()),
      transition_(transition),
      totalTime_(std::max(seconds, kShortestTime)) {}

Tween::Tween(double seconds, Transition transition)
    : transition_(transition), totalTime_(std::max(seconds, kShortestTime)) {}

void Tween::animate(Property property, float endValue) {
    // Property tracks exist only on a tween made with a target, which is what lets apply
    // dereference the target for them.
    if (targetAddress_ != nullptr) {
        tracks_.push_back(Track{property, {}, {}, std::nullopt, endValue});
    }
}

void Tween::animate(std::function<float()> getter, std::function<void(float)> setter,
                    float endValue) {
    tracks_.push_back(
        Track{std::nullopt, std::move(getter), std::move(setter), std::nullopt, endValue});
}

void Tween::animate(std::function<void(float)> setter, float from, float to) {
    tracks_.push_back(Track{std::nullopt, {}, std::move(setter), from, to});
}

void Tween::setDelay(double seconds) {
    // Swaps the old delay for the new one and keeps the time already waited: 0.25 s into a delay
    // of 1 the clock is at -0.75, and setDelay(2) makes it -1.75.
    currentTime_ = currentTime_ + delay_ - seconds;
    delay_ = seconds;
}

std::shared_ptr<DisplayObject> Tween::liveTarget() const {
    auto target = target_.lock();
    return target && !target->isDisposed() ? target : nullptr;
}

bool Tween::isComplete() const {
    // A function tween has a null targetAddress_, so the missing target does not count as its end.
    return completed_ || (targetAddress_ != nullptr && !liveTarget());
}

void Tween::apply(float ratio, DisplayObject* target) {
    // Runs count from 0, so the odd ones (second, fourth) go backwards.
    const bool reversed = reverse_ && cycle_ % 2 == 1;
    const float progress =
        reversed ? transitionValue(transition_, 1 - ratio) : transitionValue(transition_, ratio);
    for (Track& track : tracks_) {
        // Filled once and kept, so later runs start from the same value rather than from where the
        // last one ended.
        if (!track.start) {
            track.start = track.property ? readProperty(*target, *track.property)
                          : track.getter ? track.getter()
                                         : 0.0f;
        }
        // From 10 to 20 at progress 0.25 this gives 12.5.
        const float value = *track.start + (track.end - *track.start) * progress;
        if (track.property) {
            writeProperty(*target, *track.property, value);
        } else if (track.setter) {
            track.setter(value);
        }
    }
}

void Tween::advanceTime(double seconds) {
    // Completion is tested again before each run because callbacks may dispose the target. A 1 s
    // tween repeated three times without pauses, given 2.5 s, uses 1, 1 and 0.5.
    while (seconds > 0 && !isComplete()) {
        seconds = advanceRun(seconds);
    }
}

double Tween::advanceRun(double seconds) {
    const double previous = currentTime_;
    // Includes any delay still to wait: at -1 with a total of 2, rest is 3, so a step of 3.5 ends
    // the run and carries 0.5.
    const double rest = totalTime_ - currentTime_;
    const double carry = seconds > rest ? seconds - rest : 0;
    currentTime_ = std::min(currentTime_ + seconds, totalTime_);
    if (currentTime_ <= 0) {
        return 0;  // still waiting out a delay
    }
    // Held for the whole step: a callback may drop the last other owner.
    const auto target = liveTarget();
    if (targetAddress_ != nullptr && !target) {
        return 0;
    }
    // cycle_ stays at -1 until the first run begins, so onStart_ fires once. It fires before apply
    // reads start values, so the callback can still change them.
    if (cycle_ < 0 && previous <= 0) {
        cycle_ = 0;
        if (onStart_) {
            onStart_();
        }
    }
    apply(static_cast<float>(currentTime_ / totalTime_), target.get());
    if (onUpdate_) {
        onUpdate_();
    }
    if (previous < totalTime_ && currentTime_ >= totalTime_) {
        // A count of 3 drops to 2, then 1, and the run made at 1 is the last; 0 is never counted
        // down.
        if (repeatCount_ == 0 || repeatCount_ > 1) {
            // The pause is a negative clock, just like the first delay. Clock and counters are
            // updated before onRepeat_, so the callback sees the coming run.
            currentTime_ = -repeatDelay_;
            ++cycle_;
            if (repeatCount_ > 1) {
                --repeatCount_;
            }
            if (onRepeat_) {
                onRepeat_();
            }
        } else {
            // Set before the callback, so isComplete() is already true inside it.
            completed_ = true;
            if (onComplete_) {
                onComplete_();
            }
            return 0;
        }
    }
    return carry;
}

}  // namespace platform::display
