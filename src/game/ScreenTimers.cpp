/*
 * Starts callbacks on the event loop or, failing that, on the juggler, and keeps an entry for each
 * one until it fires for the last time or is cancelled. after() and every() both go through add(),
 * which picks the clock; clear(), clearAll() and the destructor go through cancel(), which undoes
 * the timer on that same clock. loop_ is the loop that was current at construction and is compared
 * with the current one before use, so a loop that has gone is not touched.
 */
#include "game/ScreenTimers.h"

#include <utility>

#include "platform/display/DelayedCall.h"
#include "platform/display/Engine.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::display::DelayedCall;
using platform::display::Engine;
using platform::runtime::EventLoop;
using platform::runtime::Log;

ScreenTimers::ScreenTimers() : loop_(EventLoop::current()) {}

ScreenTimers::~ScreenTimers() {
    clearAll();
}

ScreenTimers::Id ScreenTimers::after(double ms, std::function<void()> fn) {
    return add(ms, false, std::move(fn));
}

ScreenTimers::Id ScreenTimers::every(double ms, std::function<void()> fn) {
    return add(ms, true, std::move(fn));
}

ScreenTimers::Id ScreenTimers::add(double ms, bool repeat, std::function<void()> fn) {
    // Ids count up from 1 and are not handed out again, so a stale id cannot cancel a newer timer.
    const Id id = nextId_++;
    // A one-shot timer forgets itself before it runs, so that its function may start it anew.
    auto fire = [this, id, repeat, fn = std::move(fn)] {
        // A repeating timer keeps its entry while fn runs, so fn can still find and clear it.
        if (!repeat) {
            entries_.erase(id);
        }
        fn();
    };
    Entry entry;
    if (loop_ && EventLoop::current() == loop_) {
        entry.loopTimer = repeat ? loop_->setInterval(ms, std::move(fire))
                                 : loop_->setTimeout(ms, std::move(fire));
    } else if (Engine* engine = Engine::current()) {
        // DelayedCall counts in seconds: 250 ms becomes 0.25.
        entry.call = std::make_shared<DelayedCall>(std::move(fire), ms / 1000.0);
        // A repeat count of 0 means without end.
        entry.call->setRepeatCount(repeat ? 0 : 1);
        engine->juggler().add(entry.call);
    } else {
        Log::warning("ScreenTimers - add() - no event loop and no display list: never fires");
    }
    entries_.emplace(id, std::move(entry));
    return id;
}

void ScreenTimers::clear(Id& id) {
    if (auto found = entries_.find(id); found != entries_.end()) {
        // Cancel first: the entry holds the only handle to the running timer.
        cancel(found->second);
        entries_.erase(found);
    }
    id = 0;
}

void ScreenTimers::clearAll() {
    for (const auto& [id, entry] : entries_) {
        cancel(entry);
    }
    entries_.clear();
}

void ScreenTimers::cancel(const Entry& entry) const {
    // A loop or an engine that is gone took its timers with it.
    if (entry.loopTimer != 0 && loop_ && EventLoop::current() == loop_) {
        loop_->clearTimer(entry.loopTimer);
    }
    if (entry.call) {
        if (Engine* engine = Engine::current()) {
            engine->juggler().remove(entry.call.get());
        }
    }
}

}  // namespace zor
