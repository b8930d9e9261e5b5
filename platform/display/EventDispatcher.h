#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/Event.h"

namespace platform::display {

// Holds listeners by event type and runs them. Adding or removing listeners while an event is
// being dispatched is safe: a removed listener is not called any more, an added one is called
// from the next dispatch on.
class EventDispatcher : public std::enable_shared_from_this<EventDispatcher> {
  public:
    using Listener = std::function<void(Event&)>;
    using ListenerId = std::uint64_t;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    virtual ~EventDispatcher() = default;

    // Registers a listener; the id removes it again.
    ListenerId addEventListener(const std::string& type, Listener listener);
    // Removes one listener of the type.
    void removeEventListener(const std::string& type, ListenerId id);
    // Removes every listener of the type.
    void removeEventListeners(const std::string& type);
    // Removes every listener.
    void removeEventListeners();
    // True when at least one listener waits for the type.
    bool hasEventListener(const std::string& type) const;

    // Runs the listeners of the event's type on this object and, for a bubbling event, on every
    // parent up the chain until one stops it.
    void dispatchEvent(Event& event);
    // Dispatches a plain event built from the arguments.
    void dispatchEventWith(const std::string& type, bool bubbles = false, std::any data = {});

  protected:
    // The next object up the chain for bubbling events; none by default.
    virtual EventDispatcher* bubbleParent() const { return nullptr; }

  private:
    struct Registration {
        ListenerId id = 0;
        Listener listener;
        bool removed = false;
    };
    using Registrations = std::vector<std::shared_ptr<Registration>>;

    // Runs this object's listeners; the event's current target is set to this.
    void invokeListeners(Event& event);

    std::unordered_map<std::string, Registrations> listeners_;
};

}  // namespace platform::display
