#pragma once

// Waiting in tests: a test runs its event loop until what it waits for has happened. In between
// the loop blocks on its sockets and timers (EventLoop::runUntil), so a waiting test costs no
// core that a server under test needs, and a loaded machine only makes it slower. The limit
// only bounds a broken run: it fails the wait with what was awaited instead of hanging.
//
// On a manual clock the time stands still while a test waits: timers due now fire, later ones
// wait for the test to move the clock (EventLoop::runFor), and no frame runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/runtime/EventLoop.h"

namespace testsupport {

// How long a wait may take before it counts as failed: far more than a loaded CI machine needs
// for anything a test waits for on loopback.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// How often a waiting loop asks again without an event of its own: what a test waits for may
// come true elsewhere (in the server's storage, or by a loop that the condition runs itself).
inline constexpr std::chrono::milliseconds kRecheck(20);

// Runs `loop` until `done()` holds; a failure names `what` was awaited.
[[nodiscard]] inline ::testing::AssertionResult waitFor(
    platform::runtime::EventLoop& loop, const std::function<bool()>& done,
    std::string_view what = "the awaited outcome", std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (loop.runUntil(done, std::clamp(left, std::chrono::milliseconds(0), kRecheck))) {
            return ::testing::AssertionSuccess();
        }
        if (left <= kRecheck) {
            return ::testing::AssertionFailure()
                   << "gave up after " << limit.count() << " ms waiting for " << what;
        }
    }
}

// One of several loops that a test runs on its thread, and what must hold while it runs (a
// second game side installs its own services around its turn).
struct LoopTurn {
    using Around = std::function<void(const std::function<void()>& run)>;

    platform::runtime::EventLoop* loop = nullptr;
    Around around;
};

// Runs several loops of the test's thread until `done()` holds. They take turns: each blocks on
// its own sockets for at most a short slice, so a message that one loop sends and another
// receives arrives within a turn, and nothing spins while all of them wait.
[[nodiscard]] inline ::testing::AssertionResult waitFor(
    const std::vector<LoopTurn>& loops, const std::function<bool()>& done,
    std::string_view what = "the awaited outcome", std::chrono::milliseconds limit = kPatience) {
    constexpr std::chrono::milliseconds kSlice(1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const LoopTurn& turn : loops) {
            if (!turn.around) {
                if (turn.loop->runUntil(done, kSlice)) {
                    return ::testing::AssertionSuccess();
                }
                continue;
            }
            // What the test waits for is read outside: inside, the root serves another side.
            turn.around([&] { (void)turn.loop->runUntil({}, kSlice); });
            if (done()) {
                return ::testing::AssertionSuccess();
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure()
                   << "gave up after " << limit.count() << " ms waiting for " << what;
        }
    }
}

}  // namespace testsupport
