#pragma once

#include <any>
#include <string>
#include <utility>

namespace platform::display {

class EventDispatcher;

// Something that happened to a dispatcher: a type name, whether it climbs the display tree,
// and an optional payload. Listeners receive it by reference and may stop it.
class Event {
  public:
    // The standard event types.
    static constexpr const char* Added = "added";  // bubbles; child got a parent
    static constexpr const char* AddedToStage =
        "addedToStage";                                // to each object reaching the stage
    static constexpr const char* Removed = "removed";  // bubbles; child leaves its parent
    static constexpr const char* RemovedFromStage = "removedFromStage";  // each object leaving it
    static constexpr const char* EnterFrame = "enterFrame";  // every frame, with the passed time
    static constexpr const char* Triggered = "triggered";    // bubbles; a button was pressed
    static constexpr const char* Touch = "touch";            // bubbles; see TouchEvent
    static constexpr const char* Complete = "complete";      // something finished loading
    static constexpr const char* Scroll = "scroll";          // a scrolling control moved
    static constexpr const char* ScrollComplete = "scrollComplete";  // ... and came to rest
    // The mouse wheel, bubbling from the object under the pointer; data = notches (float).
    static constexpr const char* Wheel = "wheel";
    static constexpr const char* KeyDown = "keyDown";  // to the stage; data = key name
    static constexpr const char* Resize = "resize";    // to the stage after a refit

    explicit Event(std::string type, bool bubbles = false, std::any data = {})
        : type_(std::move(type)), bubbles_(bubbles), data_(std::move(data)) {}
    virtual ~Event() = default;

    // The type name listeners registered for.
    const std::string& type() const { return type_; }
    // True when the event climbs from its target through every parent.
    bool bubbles() const { return bubbles_; }
    // The object the event was dispatched on.
    EventDispatcher* target() const { return target_; }
    // The object whose listeners are running now (the target or one of its parents).
    EventDispatcher* currentTarget() const { return currentTarget_; }

    // The payload given at dispatch, if any.
    const std::any& data() const { return data_; }
    // The payload as T, or null when there is none of that type.
    template <typename T>
    const T* dataAs() const {
        return std::any_cast<T>(&data_);
    }

    // No further objects up the chain see the event; the current object's listeners still do.
    void stopPropagation() { propagationStopped_ = true; }
    // Not even the remaining listeners of the current object see it.
    void stopImmediatePropagation() {
        propagationStopped_ = true;
        immediateStopped_ = true;
    }
    bool isPropagationStopped() const { return propagationStopped_; }

  private:
    friend class EventDispatcher;

    std::string type_;
    bool bubbles_ = false;
    std::any data_;
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    bool propagationStopped_ = false;
    bool immediateStopped_ = false;
};

}  // namespace platform::display
