#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/Animatable.h"
#include "platform/display/Transitions.h"

namespace platform::display {

class DisplayObject;

// Moves numeric values from where they are to an end value over a time, along a transition.
// A tween of a display object holds it weakly: once the object is gone or disposed, the tween is
// complete and touches nothing. Start values are read when the tween starts (after its delay).
class Tween : public Animatable {
  public:
    // The display-object properties a tween can drive by name.
    enum class Property {
        X,
        Y,
        ScaleX,
        ScaleY,
        Scale,
        Rotation,
        Alpha,
        PivotX,
        PivotY,
        Width,
        Height
    };

    // A tween of `target`'s properties lasting `seconds`.
    Tween(const std::shared_ptr<DisplayObject>& target, double seconds,
          Transition transition = Transition::Linear);
    // A tween that drives only functions.
    explicit Tween(double seconds, Transition transition = Transition::Linear);

    // Animates a property of the target to `endValue`.
    void animate(Property property, float endValue);
    void scaleTo(float scale) { animate(Property::Scale, scale); }
    void fadeTo(float alpha) { animate(Property::Alpha, alpha); }
    // Animates any value: `getter` gives the start value when the tween starts.
    void animate(std::function<float()> getter, std::function<void(float)> setter, float endValue);
    // Animates any value from `from` to `to`.
    void animate(std::function<void(float)> setter, float from, float to);

    // Seconds before the tween starts.
    void setDelay(double seconds);
    double delay() const { return delay_; }
    // How often the tween runs; 0 = without end.
    void setRepeatCount(int count) { repeatCount_ = count < 0 ? 1 : count; }
    int repeatCount() const { return repeatCount_; }
    // Seconds between repetitions.
    void setRepeatDelay(double seconds) { repeatDelay_ = seconds; }
    // Every second run goes backwards (from the end value to the start value).
    void setReverse(bool value) { reverse_ = value; }
    bool reverse() const { return reverse_; }

    void setOnStart(std::function<void()> callback) { onStart_ = std::move(callback); }
    void setOnUpdate(std::function<void()> callback) { onUpdate_ = std::move(callback); }
    void setOnRepeat(std::function<void()> callback) { onRepeat_ = std::move(callback); }
    void setOnComplete(std::function<void()> callback) { onComplete_ = std::move(callback); }

    // The object the tween was made for (possibly gone by now); null for function tweens.
    const DisplayObject* target() const { return targetAddress_; }
    double totalTime() const { return totalTime_; }
    // Seconds into the current run (negative during a delay).
    double currentTime() const { return currentTime_; }

    void advanceTime(double seconds) override;
    bool isComplete() const override;

  private:
    struct Track {
        std::optional<Property> property;
        std::function<float()> getter;
        std::function<void(float)> setter;
        std::optional<float> start;
        float end = 0;
    };

    // The target while it is alive and not disposed.
    std::shared_ptr<DisplayObject> liveTarget() const;
    void apply(float ratio, DisplayObject* target);
    // Advances within one run; returns the seconds left over after the run ended.
    double advanceRun(double seconds);

    std::weak_ptr<DisplayObject> target_;
    const DisplayObject* targetAddress_ = nullptr;
    Transition transition_;
    double totalTime_;
    double currentTime_ = 0;
    double delay_ = 0;
    double repeatDelay_ = 0;
    int repeatCount_ = 1;
    int cycle_ = -1;
    bool reverse_ = false;
    bool completed_ = false;
    std::vector<Track> tracks_;
    std::function<void()> onStart_, onUpdate_, onRepeat_, onComplete_;
};

}  // namespace platform::display
