#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/runtime/EventLoop.h"

namespace platform::display {
class DelayedCall;
}

namespace zor {

// The runtime timers of one screen: every timer it starts is cancelled when the screen clears
// them or is gone, so that nothing fires into a screen that has been left. They run on the event
// loop's clock, which keeps counting while rendering is stopped. Where no event loop exists (a
// display list driven on its own) they fall back to the display list's juggler.
class ScreenTimers {
  public:
    using Id = std::uint64_t;

    ScreenTimers();
    ~ScreenTimers();
    ScreenTimers(const ScreenTimers&) = delete;
    ScreenTimers& operator=(const ScreenTimers&) = delete;

    // Calls `fn` once, `ms` from now. Ids are never 0.
    Id after(double ms, std::function<void()> fn);
    // Calls `fn` every `ms`, the first time `ms` from now.
    Id every(double ms, std::function<void()> fn);
    // Cancels a timer and sets `id` to 0; 0 and finished ids are ignored. A timer may clear
    // itself.
    void clear(Id& id);
    void clearAll();
    // Whether the timer is still due to fire.
    bool pending(Id id) const { return entries_.count(id) != 0; }

  private:
    struct Entry {
        platform::runtime::EventLoop::TimerId loopTimer = 0;
        std::shared_ptr<platform::display::DelayedCall> call;
    };

    Id add(double ms, bool repeat, std::function<void()> fn);
    void cancel(const Entry& entry) const;

    platform::runtime::EventLoop* loop_;
    std::map<Id, Entry> entries_;
    Id nextId_ = 1;
};

}  // namespace zor
