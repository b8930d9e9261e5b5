/*
 * Keeps listeners in lists by type and delivers events to them along a chain of dispatchers.
 * dispatchEvent settles the chain first, then lets each member run its listeners through
 * invokeListeners until one stops the event. Registrations are shared between the live lists and
 * the copy a running dispatch works on; their removed flag is how a removal reaches that copy.
 * Each path that takes a registration out of a list must therefore set the flag too.
 */
#include "platform/display/EventDispatcher.h"

#include <algorithm>

namespace platform::display {
namespace {

// One counter serves all dispatchers, so an id is not repeated on another object. Counting starts
// at 1, which leaves 0 as the value of an unset registration.
EventDispatcher::ListenerId nextListenerId() {
    static EventDispatcher::ListenerId counter = 0;
    return ++counter;
}

}  // namespace

EventDispatcher::ListenerId EventDispatcher::addEventListener(const std::string& type,
                                                              Listener listener) {
    auto registration = std::make_shared<Registration>();
    registration->id = nextListenerId();
    registration->listener = std::move(listener);
    listeners_[type].push_back(registration);
    return registration->id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id) {
    const auto found = listeners_.find(type);
    if (found == listeners_.end()) {
        return;
    }
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->removed = true;
            // Erasing invalidates the iterator, so the loop has to end here; ids are unique, so no
            // second match is missed.
            list.erase(it);
            break;
        }
    }
    // Types without listeners leave the map, so dispatching them ends at the lookup.
    if (list.empty()) {
        listeners_.erase(found);
    }
}

void EventDispatcher::removeEventListeners(const std::string& type) {
    const auto found = listeners_.find(type);
    if (found == listeners_.end()) {
        return;
    }
    for (const auto& registration : found->second) {
        registration->removed = true;
    }
    listeners_.erase(found);
}

void EventDispatcher::removeEventListeners() {
    for (const auto& [type, list] : listeners_) {
        for (const auto& registration : list) {
            registration->removed = true;
        }
    }
    listeners_.clear();
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    const auto found = listeners_.find(type);
    return found != listeners_.end() && !found->second.empty();
}

void EventDispatcher::dispatchEvent(Event& event) {
    // Clearing the stop flags lets the same Event object be dispatched again after a listener
    // stopped it.
    event.target_ = this;
    event.propagationStopped_ = false;
    event.immediateStopped_ = false;

    // The chain is fixed before any listener runs, and every member that is shared-owned is kept
    // alive, so a listener that removes or drops objects of the chain cannot pull it away.
    std::vector<EventDispatcher*> chain{this};
    if (event.bubbles()) {
        for (EventDispatcher* up = bubbleParent(); up != nullptr; up = up->bubbleParent()) {
            chain.push_back(up);
        }
    }
    std::vector<std::shared_ptr<EventDispatcher>> keepAlive;
    keepAlive.reserve(chain.size());
    for (EventDispatcher* member : chain) {
        // The lock yields null for an object not owned by a shared_ptr, such as one on the stack.
        // Its owner must keep it alive until the dispatch ends.
        if (auto owned = member->weak_from_this().lock()) {
            keepAlive.push_back(std::move(owned));
        }
    }

    for (EventDispatcher* member : chain) {
        member->invokeListeners(event);
        // If a listener on the middle of three objects calls stopPropagation, the rest of that
        // object's listeners have already run by now, and the third object is skipped.
        if (event.propagationStopped_) {
            break;
        }
    }
    event.currentTarget_ = nullptr;
}

void EventDispatcher::dispatchEventWith(const std::string& type, bool bubbles, std::any data) {
    Event event(type, bubbles, std::move(data));
    dispatchEvent(event);
}

void EventDispatcher::invokeListeners(Event& event) {
    const auto found = listeners_.find(event.type());
    if (found == listeners_.end()) {
        return;
    }
    // The copy is needed because a listener may grow, shrink or erase the live list. With
    // listeners A, B and C, where A removes C and adds D, this dispatch runs A and B, and D waits
    // for the next one.
    const Registrations snapshot = found->second;
    event.currentTarget_ = this;
    for (const auto& registration : snapshot) {
        if (registration->removed) {
            continue;
        }
        // The snapshot keeps the registration alive, so a listener may remove itself.
        registration->listener(event);
        if (event.immediateStopped_) {
            break;
        }
    }
}

}  // namespace platform::display
