/*
 * Drives the event loop through timers, posted calls, io work, pumps and frame handlers, and
 * checks what ran and when. Most tests use a fixture whose manual clock moves only when a test or
 * runFor() moves it, so due times and order are exact. Their callbacks append a name and the
 * clock's time to a journal, which is then compared whole. The tests on a real clock check only
 * bounds and that the loop ends, as exact times would depend on the machine.
 */
#include "platform/runtime/EventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "LogCapture.h"

namespace platform::runtime {
namespace {

// What ran, at which clock time.
struct Entry {
    std::string what;
    double atMs;
    // Compares times exactly, without tolerance, so expected entries need times that the clock's
    // steps hit precisely.
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show entries in failure
// messages.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.what << "@" << entry.atMs;
}

// A loop on a manual clock, and a journal of what ran.
class EventLoopTest : public ::testing::Test {
  protected:
    // The time is read when the callback runs, not when it is made, so an entry tells when the
    // loop got to it.
    std::function<void()> record(std::string what) {
        return [this, what] { journal.push_back({what, loop.nowMs()}); };
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Entry& entry : journal) {
            result.push_back(entry.what);
        }
        return result;
    }

    // Declared before the loop, which is initialised from it; the test keeps its own pointer to
    // move the time.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventLoop loop{clock};
    std::vector<Entry> journal;
};

TEST_F(EventLoopTest, TimeoutsFireInDueOrderAtTheFirstStepThatReachesThem) {
    loop.setTimeout(300, record("c"));
    loop.setTimeout(100, record("a"));
    loop.setTimeout(260, record("b"));
    loop.setTimeout(100, record("a2"));  // same due time: creation order

    loop.runOnce();
    EXPECT_TRUE(journal.empty());

    // In steps of 50 no step lands on 260, so "b" waits for the one at 300. There it meets "c" and
    // still goes first, its due time being earlier.
    loop.runFor(400, 50);
    EXPECT_EQ(journal, (std::vector<Entry>{{"a", 100}, {"a2", 100}, {"b", 300}, {"c", 300}}));
}

TEST_F(EventLoopTest, TimersDueInOneIterationFireInDueOrderNotCreationOrder) {
    loop.setTimeout(30, record("late"));
    loop.setInterval(10, record("early"));
    loop.setTimeout(20, record("middle"));

    // One jump past 10, 20 and 30, so a single iteration finds all three due. The interval has
    // also passed its second and third beat by then, yet fires once.
    clock->advance(35);
    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"early", "middle", "late"}));
}

TEST_F(EventLoopTest, IntervalRearmsFromItsDueTimeWithoutDrift) {
    loop.setInterval(100, record("tick"));
    loop.runFor(1000, 1000.0 / 60.0);

    std::vector<double> times;
    for (const Entry& entry : journal) {
        // The last of the ten beats is due at 1000, just where runFor() ends, so it counts too.
        times.push_back(entry.atMs);
    }
    // Each beat lands in the first step at or after its due time: never more than a step late,
    // and the lateness does not add up over the beats.
    ASSERT_EQ(times.size(), 10u);
    for (size_t beat = 0; beat < times.size(); ++beat) {
        const double due = 100.0 * static_cast<double>(beat + 1);
        // The small slack absorbs rounding in the summed steps: the first beat, at 100, is six
        // steps of 1000/60.
        EXPECT_GE(times[beat], due - 1e-6);
        EXPECT_LT(times[beat], due + 1000.0 / 60.0);
    }
}

TEST_F(EventLoopTest, IntervalThatFellBehindSkipsMissedBeats) {
    loop.setInterval(100, record("tick"));
    clock->advance(550);  // a long stall
    loop.runOnce();
    // A second iteration at the same time shows that the missed beats are dropped, not handed out
    // one per iteration.
    loop.runOnce();
    EXPECT_EQ(journal.size(), 1u);

    // After a stall the next beat comes a full interval after the late one, at 550 + 100 = 650,
    // and not at 600 where the old rhythm had it.
    loop.runFor(100, 10);
    EXPECT_EQ(journal, (std::vector<Entry>{{"tick", 550}, {"tick", 650}}));
}

TEST_F(EventLoopTest, TimerCanClearItselfAndOthersInsideItsCallback) {
    int ticks = 0;
    EventLoop::TimerId self = 0;
    // The id is captured by reference because it is known only once setInterval() has returned.
    self = loop.setInterval(10, [&] {
        if (++ticks == 3) {
            loop.clearTimer(self);
        }
    });
    EventLoop::TimerId victim = 0;
    loop.setTimeout(5, [&] { loop.clearTimer(victim); });
    // Both timers are due at 5 and the clearing one was created first. The victim is already due
    // when it is cleared, and must be skipped all the same.
    victim = loop.setTimeout(5, record("victim"));  // same iteration, after the one that clears it

    loop.runFor(100, 1);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(journal.empty());

    // Clearing an id that has no timer does nothing, so callers need not track whether a timer has
    // fired.
    loop.clearTimer(self);  // already gone
    loop.clearTimer(12345);
}

TEST_F(EventLoopTest, ZeroDelayTimerSetInsideATimerWaitsForTheNextIteration) {
    loop.setTimeout(0, [&] {
        journal.push_back({"outer", loop.nowMs()});
        loop.setTimeout(0, record("inner"));
        loop.setInterval(0, record("interval"));
    });
    // The clock stands still in this test, so the inner timers are due as soon as they are set;
    // only the rule about iterations holds them back.
    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"outer"}));

    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"outer", "inner", "interval"}));

    loop.runOnce();  // a zero interval fires once per iteration
    EXPECT_EQ(names(), (std::vector<std::string>{"outer", "inner", "interval", "interval"}));
}

TEST_F(EventLoopTest, PostedCallsRunInOrderInTheNextIteration) {
    loop.post(record("a"));
    loop.post([&] {
        journal.push_back({"b", loop.nowMs()});
        // Work posted while the posts run is left for the next iteration, so a callback that keeps
        // posting itself cannot stop an iteration from ending.
        loop.post(record("posted by b"));
    });
    loop.post(record("c"));
    EXPECT_TRUE(journal.empty());

    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "posted by b"}));
}

TEST_F(EventLoopTest, IterationRunsPumpsTimersPostsIoThenFrames) {
    // Registered in the reverse of the expected order, so the result cannot come from the order of
    // registration.
    loop.addFrameHandler([&](double) { journal.push_back({"frame", loop.nowMs()}); });
    boost::asio::post(loop.io(), record("io"));
    loop.post(record("post"));
    loop.setTimeout(0, record("timer"));
    loop.addPump(record("pump"));

    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"pump", "timer", "post", "io", "frame"}));
}

TEST_F(EventLoopTest, HandlerRemovedDuringAnIterationDoesNotRunAgain) {
    EventLoop::HandlerId second = 0;
    EventLoop::HandlerId first = loop.addFrameHandler([&](double) {
        journal.push_back({"first", loop.nowMs()});
        loop.removeHandler(first);
        // The second handler is still to come in this iteration, so its removal has to take effect
        // at once.
        loop.removeHandler(second);
        // A handler added while the frame handlers run first runs in the next iteration.
        loop.addFrameHandler([&](double) { journal.push_back({"added", loop.nowMs()}); });
    });
    second = loop.addFrameHandler([&](double) { journal.push_back({"second", loop.nowMs()}); });
    const EventLoop::HandlerId pump = loop.addPump(record("pump"));

    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"pump", "first"}));

    loop.removeHandler(pump);
    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"pump", "first", "added"}));
}

TEST_F(EventLoopTest, EscapingExceptionsAreLoggedWithTheirPlaceAndTheLoopGoesOn) {
    LogCapture log;
    // Each failing callback below goes in ahead of a recording one of its kind, so an exception
    // that cut a phase short would show as a missing entry.
    const auto fail = [](const char* what) { return [what] { throw std::runtime_error(what); }; };
    loop.addPump(fail("pump broke"));
    loop.addPump(record("pump"));
    loop.setTimeout(0, fail("timer broke"));
    loop.setTimeout(0, record("timer"));
    loop.post(fail("post broke"));
    loop.post(record("post"));
    boost::asio::post(loop.io(), fail("io broke"));
    boost::asio::post(loop.io(), record("io"));
    // Not a std::exception, so there is no message to log and the line says "unknown exception".
    loop.addFrameHandler([](double) { throw 42; });
    loop.addFrameHandler([&](double) { journal.push_back({"frame", loop.nowMs()}); });

    loop.runOnce();
    EXPECT_EQ(names(), (std::vector<std::string>{"pump", "timer", "post", "io", "frame"}));
    for (const char* line : {"EventLoop - uncaught exception in pump: pump broke",
                             "EventLoop - uncaught exception in timer: timer broke",
                             "EventLoop - uncaught exception in post: post broke",
                             "EventLoop - uncaught exception in io: io broke",
                             "EventLoop - uncaught exception in frame: unknown exception"}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }

    loop.runOnce();  // the pumps and frame handlers stay registered
    EXPECT_EQ(names(),
              (std::vector<std::string>{"pump", "timer", "post", "io", "frame", "pump", "frame"}));
}

TEST_F(EventLoopTest, GuardedRunsTheFunctionAndContainsItsException) {
    LogCapture log;
    bool ran = false;
    // The function runs inside the call itself, without an iteration of the loop.
    loop.guarded("work", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_NO_THROW(loop.guarded("Client.connect", [] { throw std::logic_error("bad"); }));
    EXPECT_TRUE(log.contains("EventLoop - uncaught exception in Client.connect: bad"));
}

TEST_F(EventLoopTest, RunForStepsTheClockAndEndsExactlyOnTime) {
    std::vector<double> frames;
    loop.addFrameHandler([&](double now) { frames.push_back(now); });
    clock->set(1000);

    // 50 is not a multiple of 20, so the last step is cut to 10: 1020, 1040, 1050.
    loop.runFor(50, 20);
    EXPECT_EQ(frames, (std::vector<double>{1020, 1040, 1050}));
    EXPECT_EQ(loop.nowMs(), 1050);

    frames.clear();
    loop.runFor(0);
    EXPECT_TRUE(frames.empty());
}

TEST_F(EventLoopTest, RunForWithARealClockRefusesWithALogLine) {
    LogCapture log;
    // Without a clock argument the loop runs on real time, which runFor() cannot step; it returns
    // before any iteration.
    EventLoop real;
    int frames = 0;
    real.addFrameHandler([&](double) { ++frames; });
    real.runFor(1000);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(log.contains("EventLoop - runFor(): needs a ManualClock"));
}

TEST_F(EventLoopTest, RunOnAManualClockIteratesUntilStopped) {
    int frames = 0;
    loop.addFrameHandler([&](double) {
        // run() does not move a manual clock, so the frame handler does. The first iteration sees
        // 0 and the eleventh 100, the first time at or past 95.
        clock->advance(10);
        ++frames;
    });
    loop.setTimeout(95, [&] { loop.stop(); });

    loop.run();
    EXPECT_TRUE(loop.stopped());
    EXPECT_EQ(frames, 11);  // the iteration that reached 100 ms stopped, and still drew

    loop.run();  // stays stopped
    EXPECT_EQ(frames, 11);
}

TEST(EventLoopRealClock, RunReturnsWhenIoWorkStopsIt) {
    EventLoop loop;
    bool stoppedFromIo = false;
    boost::asio::post(loop.io(), [&] {
        stoppedFromIo = true;
        loop.stop();
    });
    loop.run();
    EXPECT_TRUE(stoppedFromIo);
    EXPECT_TRUE(loop.stopped());
}

TEST_F(EventLoopTest, RunUntilOnAManualClockRunsReadyWorkButLeavesTheClockAlone) {
    LogCapture log;
    clock->set(500);
    loop.setTimeout(0, record("due now"));
    loop.setTimeout(10, record("later"));
    loop.post([&] {
        // A chain of work, a timer due now among it, and a throwing callback on the way.
        loop.setTimeout(0, [&] {
            loop.post([] { throw std::runtime_error("broke on the way"); });
            loop.post(record("end of chain"));
        });
    });

    const bool done =
        loop.runUntil([&] { return !journal.empty() && journal.back().what == "end of chain"; },
                      std::chrono::seconds(30));
    EXPECT_TRUE(done);
    // "later", due at 510, is absent: the chain took several iterations, but none moved the clock.
    EXPECT_EQ(journal, (std::vector<Entry>{{"due now", 500}, {"end of chain", 500}}));
    EXPECT_EQ(loop.nowMs(), 500);
    EXPECT_TRUE(log.contains("EventLoop - uncaught exception in post: broke on the way"));

    // Already done: nothing runs; never done: the (short, real) limit ends it with false.
    EXPECT_TRUE(loop.runUntil([] { return true; }, std::chrono::milliseconds(0)));
    EXPECT_FALSE(loop.runUntil([] { return false; }, std::chrono::milliseconds(20)));
    // No limit at all: runs until done.
    loop.post(record("without a limit"));
    EXPECT_TRUE(
        loop.runUntil([&] { return journal.size() == 3; }, std::chrono::milliseconds::max()));
    EXPECT_EQ(names(), (std::vector<std::string>{"due now", "end of chain", "without a limit"}));
}

TEST_F(EventLoopTest, RunUntilOnAManualClockWaitsForRealIo) {
    LogCapture log;
    // An asio timer follows the system's steady clock, so it expires although the manual clock
    // stands still; runUntil() has to wait for it.
    boost::asio::steady_timer timer(loop.io(), std::chrono::milliseconds(5));
    bool fired = false;
    timer.async_wait([&](const boost::system::error_code&) {
        // Set before the throw, so the condition holds even though the handler fails.
        fired = true;
        throw std::runtime_error("io handler broke");
    });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, std::chrono::seconds(30)));
    EXPECT_TRUE(log.contains("EventLoop - uncaught exception in io: io handler broke"));
}

TEST(EventLoopRealClock, RunUntilSleepsUntilTimersAndFramesWithoutSpinning) {
    EventLoop loop;
    loop.setFrameInterval(20);
    int frames = 0;
    int iterations = 0;
    // Pumps run once per iteration, so this counts how often the loop woke.
    loop.addPump([&] { ++iterations; });
    loop.addFrameHandler([&](double) { ++frames; });
    bool fired = false;
    loop.setTimeout(60, [&] { fired = true; });

    EXPECT_TRUE(loop.runUntil([&] { return fired; }, std::chrono::seconds(30)));
    EXPECT_GE(loop.nowMs(), 60);
    EXPECT_GE(frames, 2);
    // A wake per frame and per timer, not a busy loop (which would iterate thousands of times).
    EXPECT_LE(iterations, 3 * frames + 10);
}

}  // namespace
}  // namespace platform::runtime
