/*
 * Advances a list of animations by elapsed time and drops the finished ones. Removal only nulls an
 * entry, and the list is compacted at the end of advanceTime, so a callback may add or remove
 * objects without shifting the indexes the loop is using. The factory methods build a tween or
 * delayed call, add it and hand back a shared pointer that the caller can use to remove it.
 */
#include "platform/display/Juggler.h"

#include <algorithm>

namespace platform::display {

void Juggler::add(std::shared_ptr<Animatable> object) {
    // The juggler refuses itself because advancing it would then recurse without end, and a
    // duplicate would be advanced twice per step.
    if (object && object.get() != this && !contains(object.get())) {
        objects_.push_back(std::move(object));
    }
}

void Juggler::remove(const Animatable* object) {
    for (auto& entry : objects_) {
        if (entry.get() == object) {
            entry.reset();
        }
    }
}

bool Juggler::contains(const Animatable* object) const {
    // Removed entries are null, so without this test a null argument would match them.
    return object != nullptr &&
           std::any_of(objects_.begin(), objects_.end(),
                       [object](const auto& entry) { return entry.get() == object; });
}

void Juggler::removeTweens(const DisplayObject* target) {
    if (target == nullptr) {
        return;
    }
    for (auto& entry : objects_) {
        const auto* tween = dynamic_cast<const Tween*>(entry.get());
        if (tween != nullptr && tween->target() == target) {
            entry.reset();
        }
    }
}

bool Juggler::containsTweens(const DisplayObject* target) const {
    return target != nullptr &&
           std::any_of(objects_.begin(), objects_.end(), [target](const auto& e) {
               const auto* tween = dynamic_cast<const Tween*>(e.get());
               // A finished tween may stay listed until advanceTime clears it, so it is not
               // counted.
               return tween != nullptr && tween->target() == target && !tween->isComplete();
           });
}

void Juggler::purge() {
    for (auto& entry : objects_) {
        entry.reset();
    }
}

int Juggler::size() const {
    return static_cast<int>(std::count_if(objects_.begin(), objects_.end(),
                                          [](const auto& entry) { return entry != nullptr; }));
}

std::shared_ptr<Tween> Juggler::tween(const std::shared_ptr<DisplayObject>& target, double seconds,
                                      Transition transition) {
    auto tween = std::make_shared<Tween>(target, seconds, transition);
    add(tween);
    return tween;
}

std::shared_ptr<DelayedCall> Juggler::delayCall(std::function<void()> call, double delaySeconds) {
    auto delayed = std::make_shared<DelayedCall>(std::move(call), delaySeconds);
    add(delayed);
    return delayed;
}

std::shared_ptr<DelayedCall> Juggler::repeatCall(std::function<void()> call, double intervalSeconds,
                                                 int repeatCount) {
    auto delayed = std::make_shared<DelayedCall>(std::move(call), intervalSeconds);
    delayed->setRepeatCount(repeatCount);
    add(delayed);
    return delayed;
}

void Juggler::advanceTime(double seconds) {
    elapsedTime_ += seconds;
    // Only the objects present now are advanced; the list may grow or lose members meanwhile.
    const size_t count = objects_.size();
    for (size_t i = 0; i < count; ++i) {
        // The copy keeps the object alive if its own callback removes it, and stays valid if an
        // add reallocates the vector.
        std::shared_ptr<Animatable> object = objects_[i];
        if (!object) {
            continue;
        }
        if (!object->isComplete()) {
            object->advanceTime(seconds);
        }
        // The slot is checked again because advancing the object may have emptied it or changed
        // the list.
        if (object->isComplete() && i < objects_.size() && objects_[i] == object) {
            objects_[i].reset();
        }
    }
    // Closes the gaps and keeps the order: A, null, C becomes A, C.
    std::erase_if(objects_, [](const auto& entry) { return entry == nullptr; });
}

}  // namespace platform::display
