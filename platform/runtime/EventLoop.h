#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/runtime/Clock.h"

namespace platform::runtime {

// The one event thread of the application. Each iteration pumps the window's events, fires the
// runtime timers that are due, runs the calls posted since the last iteration, polls the
// io_context (HTTP, sockets) and ends with the frame handlers. Every handler runs inside the
// loop's guard, so one that throws is logged and the loop goes on.
class EventLoop {
  public:
    using TimerId = std::uint64_t;
    using HandlerId = std::uint64_t;

    explicit EventLoop(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop made last on this thread, while it exists: screens reach the runtime's timers
    // through it.
    static EventLoop* current();

    // The io_context that network code runs on; it never runs out of work while the loop lives.
    boost::asio::io_context& io() { return *io_; }
    // The clock that timers and frame handlers read.
    const Clock& clock() const { return *clock_; }
    // The clock's current time in milliseconds.
    double nowMs() const { return clock_->nowMs(); }

    // Calls `fn` every `ms` milliseconds, the first time `ms` from now, until cleared.
    TimerId setInterval(double ms, std::function<void()> fn);
    // Calls `fn` once, `ms` milliseconds from now, unless cleared before.
    TimerId setTimeout(double ms, std::function<void()> fn);
    // Cancels a timer; unknown or finished ids are ignored, and a timer may clear itself.
    void clearTimer(TimerId id);

    // Runs `fn` in the next iteration, in the order of posting.
    void post(std::function<void()> fn);

    // Adds a handler for the first step of each iteration (the window's event pump).
    HandlerId addPump(std::function<void()> fn);
    // Adds a handler for the last step of each iteration, given the clock's time (drawing).
    HandlerId addFrameHandler(std::function<void(double nowMs)> fn);
    // Removes a pump or frame handler; a handler may remove itself or another one.
    void removeHandler(HandlerId id);
    // Adds a handler that runs when the loop is destroyed, before anything of the loop goes, the
    // last added first: what runs on the loop and is held elsewhere lets go of it there.
    HandlerId addShutdownHandler(std::function<void()> fn);
    // Removes a shutdown handler; unknown ids are ignored.
    void removeShutdownHandler(HandlerId id);

    // One full iteration without waiting.
    void runOnce();
    // Iterates until stop(). With a RealClock frames come at the frame interval, timers and io
    // work in between, and it sleeps while nothing is due; with any other clock every iteration
    // is a frame and it never waits (a frame handler moves the clock).
    void run();
    // Iterates until `done()` is true (true) or `limit` of real time has passed (false), checking
    // before the first iteration and after each. In between it blocks on the sockets until a
    // completion, the next timer or frame, or the limit: it never spins. Frames come at the frame
    // interval on a RealClock; on any other clock time stands still (timers due now fire, later
    // ones wait for whoever drives the clock to move it), no frame runs, and the wait is for
    // real I/O only, so a caller can wait for a socket without touching its clock.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Makes run() return after the current iteration; the loop stays stopped. Safe from any thread.
    void stop();
    // Whether stop() was called.
    bool stopped() const { return stopped_; }
    // The time between two frames in run(); 1000/60 ms unless set.
    void setFrameInterval(double ms);

    // For a ManualClock: advances the clock by `ms` in steps of `stepMs` (the last one shorter),
    // one full iteration per step, so timers fire in order in the first step at or after their
    // due time. Logs and does nothing with another clock.
    void runFor(double ms, double stepMs = 1000.0 / 60.0);

    // Runs `fn`; an exception that escapes it is logged with `label` and swallowed.
    void guarded(std::string_view label, const std::function<void()>& fn);

  private:
    struct Timer {
        double dueMs = 0;
        std::optional<double> intervalMs;  // empty for a one-shot timeout
        std::shared_ptr<std::function<void()>> fn;
    };
    struct Pump {
        HandlerId id = 0;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct FrameHandler {
        HandlerId id = 0;
        std::shared_ptr<std::function<void(double)>> fn;
    };

    TimerId addTimer(double ms, std::optional<double> intervalMs, std::function<void()> fn);
    void iterate(bool withFrame);
    void runPumps();
    void runDueTimers();
    void runPosted();
    void pollIo();
    void runFrameHandlers();
    void waitForWork();
    void waitAtMost(std::chrono::steady_clock::duration longest);
    void runOneIoFor(std::chrono::steady_clock::duration longest);
    std::optional<double> nextTimerDueMs() const;
    bool isRegistered(HandlerId id) const;

    // Destroyed first, in the destructor, so that what its pending handlers hold goes while the
    // rest of the loop still stands.
    std::unique_ptr<boost::asio::io_context> io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::pair<HandlerId, std::function<void()>>> shutdownHandlers_;
    std::shared_ptr<Clock> clock_;
    bool realTime_;  // a RealClock: run() paces frames and sleeps in between
    std::map<TimerId, Timer> timers_;
    TimerId nextTimerId_ = 1;
    std::deque<std::function<void()>> posted_;
    std::vector<Pump> pumps_;
    std::vector<FrameHandler> frameHandlers_;
    HandlerId nextHandlerId_ = 1;
    double frameIntervalMs_ = 1000.0 / 60.0;
    double nextFrameMs_ = 0;
    std::atomic<bool> stopped_ = false;
};

}  // namespace platform::runtime
