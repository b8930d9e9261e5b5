#include "platform/runtime/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/post.hpp>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

// Step times of runFor are sums of fractions; a due time within this much counts as reached.
constexpr double kDueToleranceMs = 1e-6;

// Per thread: a devserver thread with a loop of its own must not take the game's place.
thread_local EventLoop* currentLoop = nullptr;

}  // namespace

EventLoop::EventLoop(std::shared_ptr<Clock> clock)
    : io_(std::make_unique<boost::asio::io_context>()),
      work_(boost::asio::make_work_guard(*io_)),
      clock_(clock ? std::move(clock) : std::make_shared<RealClock>()),
      realTime_(dynamic_cast<RealClock*>(clock_.get()) != nullptr) {
    currentLoop = this;
}

EventLoop::~EventLoop() {
    while (!shutdownHandlers_.empty()) {
        const std::function<void()> handler = std::move(shutdownHandlers_.back().second);
        shutdownHandlers_.pop_back();
        guarded("shutdown handler", handler);
    }
    // Handlers let go of what they hold while the whole loop still stands: one that ends a
    // socket or clears a timer meets a loop that is there, only empty.
    {
        const auto timers = std::move(timers_);
        const auto posted = std::move(posted_);
        const auto pumps = std::move(pumps_);
        const auto frames = std::move(frameHandlers_);
        timers_.clear();
        posted_.clear();
        pumps_.clear();
        frameHandlers_.clear();
    }
    work_.reset();
    io_.reset();
    timers_.clear();
    posted_.clear();
    if (currentLoop == this) {
        currentLoop = nullptr;
    }
}

EventLoop::HandlerId EventLoop::addShutdownHandler(std::function<void()> fn) {
    const HandlerId id = nextHandlerId_++;
    shutdownHandlers_.emplace_back(id, std::move(fn));
    return id;
}

void EventLoop::removeShutdownHandler(HandlerId id) {
    std::erase_if(shutdownHandlers_, [id](const auto& entry) { return entry.first == id; });
}

EventLoop* EventLoop::current() {
    return currentLoop;
}

EventLoop::TimerId EventLoop::setInterval(double ms, std::function<void()> fn) {
    return addTimer(ms, std::max(ms, 0.0), std::move(fn));
}

EventLoop::TimerId EventLoop::setTimeout(double ms, std::function<void()> fn) {
    return addTimer(ms, std::nullopt, std::move(fn));
}

EventLoop::TimerId EventLoop::addTimer(double ms, std::optional<double> intervalMs,
                                       std::function<void()> fn) {
    const TimerId id = nextTimerId_++;
    timers_.emplace(id, Timer{nowMs() + std::max(ms, 0.0), intervalMs,
                              std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

void EventLoop::clearTimer(TimerId id) {
    timers_.erase(id);
}

void EventLoop::post(std::function<void()> fn) {
    posted_.push_back(std::move(fn));
}

EventLoop::HandlerId EventLoop::addPump(std::function<void()> fn) {
    const HandlerId id = nextHandlerId_++;
    pumps_.push_back({id, std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

EventLoop::HandlerId EventLoop::addFrameHandler(std::function<void(double nowMs)> fn) {
    const HandlerId id = nextHandlerId_++;
    frameHandlers_.push_back({id, std::make_shared<std::function<void(double)>>(std::move(fn))});
    return id;
}

void EventLoop::removeHandler(HandlerId id) {
    std::erase_if(pumps_, [id](const Pump& pump) { return pump.id == id; });
    std::erase_if(frameHandlers_, [id](const FrameHandler& handler) { return handler.id == id; });
}

bool EventLoop::isRegistered(HandlerId id) const {
    return std::any_of(pumps_.begin(), pumps_.end(),
                       [id](const Pump& pump) { return pump.id == id; }) ||
           std::any_of(frameHandlers_.begin(), frameHandlers_.end(),
                       [id](const FrameHandler& handler) { return handler.id == id; });
}

void EventLoop::runOnce() {
    iterate(true);
}

void EventLoop::iterate(bool withFrame) {
    runPumps();
    runDueTimers();
    runPosted();
    pollIo();
    if (withFrame) {
        runFrameHandlers();
    }
}

void EventLoop::runPumps() {
    // A copy, so that handlers may add or remove handlers while this step runs.
    const std::vector<Pump> pumps = pumps_;
    for (const Pump& pump : pumps) {
        if (isRegistered(pump.id)) {
            guarded("pump", *pump.fn);
        }
    }
}

void EventLoop::runDueTimers() {
    const double now = nowMs();
    // Taken before any callback runs: a timer set by a callback waits for the next iteration,
    // even with 0 ms, and each timer fires at most once per iteration.
    std::vector<std::pair<double, TimerId>> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.dueMs <= now + kDueToleranceMs) {
            due.emplace_back(timer.dueMs, id);
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [dueMs, id] : due) {
        const auto found = timers_.find(id);
        if (found == timers_.end()) {
            continue;  // cleared by an earlier callback of this step
        }
        // Held here, so that a callback that clears its own timer keeps running.
        const std::shared_ptr<std::function<void()>> fn = found->second.fn;
        if (const std::optional<double> interval = found->second.intervalMs) {
            double next = dueMs + *interval;
            if (next <= now) {
                next = now + *interval;  // fell behind: skip the missed beats, no burst
            }
            found->second.dueMs = next;
        } else {
            timers_.erase(found);
        }
        guarded("timer", *fn);
    }
}

void EventLoop::runPosted() {
    std::deque<std::function<void()>> batch;
    batch.swap(posted_);
    for (const std::function<void()>& fn : batch) {
        guarded("post", fn);
    }
}

void EventLoop::pollIo() {
    if (io_->stopped()) {
        io_->restart();
    }
    // A throwing completion handler leaves poll(); poll again so the other ready ones still run.
    for (;;) {
        try {
            io_->poll();
            return;
        } catch (const std::exception& error) {
            Log::error(logLine("EventLoop - uncaught exception in io: ", error.what()));
        } catch (...) {
            Log::error("EventLoop - uncaught exception in io: unknown exception");
        }
    }
}

void EventLoop::runFrameHandlers() {
    const std::vector<FrameHandler> handlers = frameHandlers_;
    for (const FrameHandler& handler : handlers) {
        if (isRegistered(handler.id)) {
            guarded("frame", [&] { (*handler.fn)(nowMs()); });
        }
    }
}

void EventLoop::run() {
    nextFrameMs_ = nowMs();
    while (!stopped_) {
        if (!realTime_) {
            // Time only moves when its owner moves it: every iteration is a frame, no waiting.
            iterate(true);
            continue;
        }
        const double now = nowMs();
        const bool frameDue = now + kDueToleranceMs >= nextFrameMs_;
        if (frameDue) {
            nextFrameMs_ += frameIntervalMs_;
            if (nextFrameMs_ <= now) {
                nextFrameMs_ = now + frameIntervalMs_;
            }
        }
        iterate(frameDue);
        if (!stopped_) {
            waitForWork();
        }
    }
}

void EventLoop::waitForWork() {
    if (!posted_.empty()) {
        return;
    }
    double wakeMs = nextFrameMs_;
    if (const std::optional<double> timerMs = nextTimerDueMs()) {
        wakeMs = std::min(wakeMs, *timerMs);
    }
    const double waitMs = wakeMs - nowMs();
    if (waitMs <= 0) {
        return;
    }
    // Sleeps until the next frame or timer, or runs the first io completion that arrives.
    runOneIoFor(std::chrono::microseconds(static_cast<long long>(waitMs * 1000.0)));
}

void EventLoop::runOneIoFor(std::chrono::steady_clock::duration longest) {
    if (io_->stopped()) {
        io_->restart();
    }
    try {
        io_->run_one_for(longest);
    } catch (const std::exception& error) {
        Log::error(logLine("EventLoop - uncaught exception in io: ", error.what()));
    } catch (...) {
        Log::error("EventLoop - uncaught exception in io: unknown exception");
    }
}

bool EventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    using std::chrono::steady_clock;
    const steady_clock::time_point start = steady_clock::now();
    // A limit past what the clock can hold means no limit.
    // Compared in milliseconds: a limit such as milliseconds::max() would overflow the clock's
    // finer duration.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
        steady_clock::time_point::max() - start);
    const steady_clock::time_point deadline =
        limit >= room ? steady_clock::time_point::max()
                      : start + std::max(limit, std::chrono::milliseconds(0));
    nextFrameMs_ = nowMs();
    for (;;) {
        if (done && done()) {
            return true;
        }
        const steady_clock::time_point now = steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        bool frameDue = false;
        if (realTime_) {
            const double clockNow = nowMs();
            frameDue = clockNow + kDueToleranceMs >= nextFrameMs_;
            if (frameDue) {
                nextFrameMs_ += frameIntervalMs_;
                if (nextFrameMs_ <= clockNow) {
                    nextFrameMs_ = clockNow + frameIntervalMs_;
                }
            }
        }
        iterate(frameDue);
        if (done && done()) {
            return true;
        }
        const steady_clock::time_point afterIteration = steady_clock::now();
        if (afterIteration >= deadline) {
            return false;
        }
        waitAtMost(deadline - afterIteration);
    }
}

void EventLoop::waitAtMost(std::chrono::steady_clock::duration longest) {
    if (!posted_.empty()) {
        return;
    }
    const auto fromMs = [](double ms) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(ms));
    };
    // Bounded, so that a wait without a limit never overflows the io's deadline.
    std::chrono::steady_clock::duration wait =
        std::min<std::chrono::steady_clock::duration>(longest, std::chrono::hours(1));
    if (const std::optional<double> timerMs = nextTimerDueMs()) {
        const double untilDue = *timerMs - nowMs();
        if (untilDue <= kDueToleranceMs) {
            return;  // due now (set by a callback of this iteration): the next one fires it
        }
        if (realTime_) {
            wait = std::min(wait, fromMs(untilDue));
        }
    }
    if (realTime_ && !frameHandlers_.empty()) {
        const double untilFrame = nextFrameMs_ - nowMs();
        if (untilFrame <= 0) {
            return;
        }
        wait = std::min(wait, fromMs(untilFrame));
    }
    runOneIoFor(wait);
}

std::optional<double> EventLoop::nextTimerDueMs() const {
    std::optional<double> earliest;
    for (const auto& [id, timer] : timers_) {
        if (!earliest || timer.dueMs < *earliest) {
            earliest = timer.dueMs;
        }
    }
    return earliest;
}

void EventLoop::stop() {
    stopped_ = true;
    boost::asio::post(*io_, [] {});  // wakes a run() that waits for io
}

void EventLoop::setFrameInterval(double ms) {
    frameIntervalMs_ = std::max(ms, 0.0);
}

void EventLoop::runFor(double ms, double stepMs) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    if (manual == nullptr) {
        Log::error("EventLoop - runFor(): needs a ManualClock");
        return;
    }
    if (ms <= 0) {
        return;
    }
    if (stepMs <= 0) {
        stepMs = ms;
    }
    // Each step from the start, not summed, so that the last one lands exactly on the end.
    const double start = manual->nowMs();
    const double end = start + ms;
    for (long step = 1;; ++step) {
        const double at = std::min(start + static_cast<double>(step) * stepMs, end);
        manual->set(at);
        runOnce();
        if (at >= end) {
            return;
        }
    }
}

void EventLoop::guarded(std::string_view label, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        Log::error(logLine("EventLoop - uncaught exception in ", label, ": ", error.what()));
    } catch (...) {
        Log::error(logLine("EventLoop - uncaught exception in ", label, ": unknown exception"));
    }
}

}  // namespace platform::runtime
