#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "server/security/SignInThrottle.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

TEST(SignInThrottle, WaitsGrowPerAccountAndAddressUpToALimit) {
    SKIP_WITHOUT_TEST_DATABASE();
    Storage storage(testDatabase());
    SignInThrottle throttle(storage.signInFailures());
    double now = 0;
    std::vector<double> waits;
    for (int failure = 1; failure <= 12; ++failure) {
        throttle.failed("bob", "10.0.0.1", now);
        waits.push_back(throttle.waitMs("bob", "10.0.0.1", now));
        // Each failure lands just as the previous wait ends. Failures 1 to 3 cost nothing, the 4th
        // costs 1000 ms, the 9th 32000, and the 10th would double to 64000 but is cut to 60000, as
        // are the 11th and 12th.
        now += waits.back();
    }
    // Three free failures, then 1 s, 2 s, 4 s ... up to a minute.
    EXPECT_EQ(waits[0], 0);
    EXPECT_EQ(waits[2], 0);
    EXPECT_EQ(waits[3], 1000);
    EXPECT_EQ(waits[4], 2000);
    EXPECT_EQ(waits[5], 4000);
    EXPECT_EQ(waits.back(), 60000) << "the wait never grows into a lock-out";

    // The owner at another address is not slowed by someone else's guesses on the account.
    EXPECT_EQ(throttle.waitMs("bob", "10.0.0.2", now), 0);
    // The guessing address is slowed on every account once it has failed often enough.
    const double lastFailure = now - waits.back();
    // The loop has already moved now past the last wait, so lastFailure steps back to the 12th
    // failure. Carol has no failures of her own, which leaves the address's count as the only
    // source of this wait.
    EXPECT_GT(throttle.waitMs("carol", "10.0.0.1", lastFailure), 0);
    // Failures are forgotten after a quiet while, and a success clears its account's count.
    EXPECT_EQ(throttle.waitMs("bob", "10.0.0.1", now + 15 * 60 * 1000), 0);
    throttle.succeeded("bob", "10.0.0.1");
    EXPECT_LE(throttle.waitMs("bob", "10.0.0.1", now + 60000), 0);
}

// A guess counts when it comes in, but the wait after it runs from when its hash said no: a
// slow hash must not use up the wait before the guesser even hears of the failure.
TEST(SignInThrottle, TheWaitRunsFromTheAnswerOfAFailedGuess) {
    SKIP_WITHOUT_TEST_DATABASE();
    Storage storage(testDatabase());
    SignInThrottle throttle(storage.signInFailures());
    for (int guess = 0; guess < 3; ++guess) {
        ASSERT_EQ(throttle.attempt("bob", "10.0.0.1", 0), 0);
    }
    ASSERT_EQ(throttle.attempt("bob", "10.0.0.1", 0), 0) << "the fourth guess is let through";
    throttle.confirmedFailure("bob", "10.0.0.1", 5000);
    EXPECT_EQ(throttle.waitMs("bob", "10.0.0.1", 5500), 500);
    EXPECT_EQ(throttle.waitMs("bob", "10.0.0.1", 6000), 0);
    // An answer never moves the wait back.
    throttle.confirmedFailure("bob", "10.0.0.1", 4000);
    EXPECT_EQ(throttle.waitMs("bob", "10.0.0.1", 5500), 500);
}

// Attempts that come at once take turns at their counters: of many guesses on one account at
// the same moment, no more pass than would pass one after another.
TEST(SignInThrottle, AttemptsAtOnceOnOneAccountPassNoMoreThanOneAfterAnother) {
    SKIP_WITHOUT_TEST_DATABASE();
    SharedTestDatabase shared;
    Storage storage(shared.location());
    SignInThrottle throttle(storage.signInFailures());
    int passedInTurn = 0;
    while (throttle.attempt("ann", "10.0.0.1", 0) == 0) {
        ++passedInTurn;
    }
    ASSERT_GT(passedInTurn, 0);

    constexpr int kGuessers = 16;
    std::latch start(kGuessers);
    std::atomic<int> passedAtOnce = 0;
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuessers; ++i) {
        guessers.emplace_back([&] {
            // Each thread opens its connection first, so that the guesses meet at the counter.
            (void)throttle.waitMs("bob", "10.0.0.2", 0);
            start.arrive_and_wait();
            if (throttle.attempt("bob", "10.0.0.2", 0) == 0) {
                ++passedAtOnce;
            }
        });
    }
    for (std::thread& guesser : guessers) {
        guesser.join();
    }
    EXPECT_EQ(passedAtOnce, passedInTurn);
}

TEST(SignInThrottle, GuessesFromManyAddressesCostBoundedMemory) {
    SKIP_WITHOUT_TEST_DATABASE();
    Storage storage(testDatabase());
    SignInThrottle::Policy policy;
    policy.maxEntries = 100;
    SignInThrottle throttle(storage.signInFailures(), policy);
    for (int i = 0; i < 1000; ++i) {
        // Splitting i by 256 gives each round its own address: i = 999 becomes 3 and 231, as 3 *
        // 256 + 231 = 999. The time is i as well, so higher addresses have the newer failures.
        throttle.failed("bob", "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                        i);
    }
    // The newest counts are kept.
    for (int failure = 0; failure < 3; ++failure) {
        // This address failed once in the loop, at i = 999. Three more failures make four, the
        // first count that brings a wait, so the check below fails if that earlier entry was
        // dropped.
        throttle.failed("bob", "10.0.3.231", 1000);
    }
    EXPECT_GT(throttle.waitMs("bob", "10.0.3.231", 1000), 0);
    auto held = storage.database().prepare("SELECT COUNT(*) FROM sign_in_failures");
    ASSERT_TRUE(held.step());
    EXPECT_LE(held.int64(0), 100);
}

// Holds the password work of the server until the test releases it.
class HeldWork final : public BackgroundWork {
  public:
    void run(std::function<void()> work, std::function<void()> then) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(work), std::move(then)});
        }
        arrived_.notify_all();
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    // Blocks until `count` jobs wait; false when they did not come within the limit.
    bool awaitJobs(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return jobs_.size() >= count; });
    }
    // Runs the held work here and each continuation on the server's thread.
    void release(DevServer& server) {
        std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& [work, then] : jobs) {
            work();
            server.withStorage([&then = then](Storage&) { then(); });
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};

class PasswordGuessingTest : public ServerTest {
  protected:
    // Folds the answer into one number, 0 for success and the error code otherwise.
    int connectCode(const std::string& who, const std::string& password) {
        const ApiAnswer answer = call(method::kSimpleConnect, simpleConnectArgs(who, password));
        return answer.success ? 0 : errorOf(answer).code;
    }
    // The same through a load balancer that names the client in X-Forwarded-For.
    int connectCodeFrom(const std::string& client, const std::string& who,
                        const std::string& password) {
        // The client under test is the last entry of the header, the place where the nearest proxy
        // appends the peer it saw. The entry before it is constant, so a server that read the
        // first one would count every client as the same.
        const ApiAnswer answer =
            unframe(post(ports.http, "/api/" + std::to_string(method::kSimpleConnect),
                         velloro::encodeRequestBody(simpleConnectArgs(who, password)),
                         {{"X-Forwarded-For", "198.51.100.1, " + client}})
                        .body);
        return answer.success ? 0 : errorOf(answer).code;
    }
};

TEST_F(PasswordGuessingTest, PasswordHashingNeverHoldsUpOtherCalls) {
    auto held = std::make_shared<HeldWork>();
    auto withHeldWork = config();
    withHeldWork.passwordWork = held;
    startServer(withHeldWork);
    std::thread registering([&] {
        EXPECT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "correct horse")).success);
    });
    EXPECT_TRUE(held->awaitJobs(1)) << "the registration's hash never came";
    EXPECT_EQ(get(ports.http, "/health").status, 200) << "answered while a hash is waiting";
    held->release(server);
    registering.join();

    // Eight guessers at once, and an unknown user, who costs a hash too. Each attempt counts
    // as a failure before its hash runs, so of the eight at once only the free ones are hashed
    // and the others wait at once, as if they had come one after another.
    std::vector<std::thread> guessers;
    std::vector<int> codes(9, -1);
    for (int i = 0; i < 9; ++i) {
        guessers.emplace_back([&, i] {
            codes[static_cast<std::size_t>(i)] =
                connectCode(i < 8 ? "bob" : "nobody", "guess " + std::to_string(i));
        });
    }
    EXPECT_TRUE(held->awaitJobs(5)) << "five hashes never came";
    EXPECT_EQ(get(ports.http, "/health").status, 200) << "answered while five hashes wait";
    held->release(server);
    for (std::thread& guesser : guessers) {
        guesser.join();
    }
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 23), 4) << "the free failures were checked";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 4) << "the rest waited, unhashed";
    EXPECT_EQ(codes.back(), 22);
    EXPECT_EQ(held->waiting(), 0u);
}

// Guessers on many addresses each get their few free failures, but the account counts them
// all: past a ceiling every attempt on it waits, the owner's too, however many addresses the
// guessers have. The wait grows and stays within a minute; the owner gets in after it.
TEST_F(PasswordGuessingTest, GuessesFromManyAddressesSlowTheAccountButNeverLockItOut) {
    auto behindProxy = config();
    behindProxy.proxies.trustedProxies = parseProxyList("127.0.0.1");
    startServer(behindProxy);
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "correct horse")).success);
    const SignInThrottle::Policy policy;
    int checked = 0;
    for (int address = 0; address < 64; ++address) {
        for (int guess = 0; guess < 8; ++guess) {
            if (connectCodeFrom("203.0.113." + std::to_string(address), "bob", "guess") == 23) {
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, policy.freeAnywhereFailures + 1)
        << "only the account's free failures and the first one beyond them were checked";
    const std::string owner = "198.51.100.200";
    EXPECT_EQ(connectCodeFrom(owner, "bob", "correct horse"), 1) << "the owner waits too";
    for (int i = 0; i < 12; ++i) {
        advanceClock(policy.longestWaitMs);
        EXPECT_EQ(connectCodeFrom("203.0.114." + std::to_string(i), "bob", "guess"), 23) << i;
    }
    EXPECT_EQ(connectCodeFrom(owner, "bob", "correct horse"), 1);
    advanceClock(policy.longestWaitMs);
    EXPECT_EQ(connectCodeFrom(owner, "bob", "correct horse"), 0)
        << "a minute after the latest guess the owner gets in";
}

TEST_F(PasswordGuessingTest, RepeatedFailuresAreSlowedButTheOwnerStillGetsIn) {
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "correct horse")).success);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connectCode("bob", "guess"), 23);
    }
    EXPECT_EQ(connectCode("bob", "guess"), 23) << "the fourth failure is still checked";
    // Now every attempt waits, the right password too, and nothing is hashed meanwhile.
    const ApiAnswer throttled =
        call(method::kSimpleConnect, simpleConnectArgs("BOB", "correct horse"));
    ASSERT_FALSE(throttled.success);
    EXPECT_EQ(errorOf(throttled).code, 1);
    EXPECT_EQ(errorOf(throttled).message, "Too many failed sign-ins; try again in 1 second");
    advanceClock(1000);
    // This is the fifth failure, so the wait grows from 1000 to 2000 ms. The throttled attempt
    // after it is not counted as a failure, or 2000 ms would not be enough for the owner below.
    EXPECT_EQ(connectCode("bob", "guess"), 23);
    EXPECT_EQ(connectCode("bob", "correct horse"), 1) << "the wait doubled";
    advanceClock(2000);
    EXPECT_EQ(connectCode("bob", "correct horse"), 0) << "the owner gets in after the wait";
    EXPECT_EQ(connectCode("bob", "guess"), 23) << "a success starts the count afresh";

    // However long the guessing goes on, the wait stays within a minute.
    for (int i = 0; i < 20; ++i) {
        // Moving a full minute each round covers the longest wait. The two unknown names take
        // turns, so the shared address gathers failures faster than either name does.
        advanceClock(60 * 1000);
        EXPECT_NE(connectCode("nobody" + std::to_string(i % 2), "guess"), 0);
    }
    advanceClock(60 * 1000);
    EXPECT_EQ(connectCode("bob", "correct horse"), 0);
}

TEST_F(PasswordGuessingTest, BehindATrustedProxyGuessersAreCountedByTheirOwnAddress) {
    auto behindProxy = config();
    behindProxy.proxies.trustedProxies = parseProxyList("127.0.0.1");
    startServer(behindProxy);
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "correct horse")).success);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(connectCodeFrom("203.0.113.7", "bob", "guess"), 23);
    }
    EXPECT_EQ(connectCodeFrom("203.0.113.7", "bob", "correct horse"), 1) << "the guesser waits";
    EXPECT_EQ(connectCodeFrom("203.0.113.8", "bob", "correct horse"), 0)
        << "the owner behind the same proxy is not slowed by a few guesses";
}

TEST_F(PasswordGuessingTest, WithoutTrustedProxiesTheForwardedHeaderChangesNothing) {
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "correct horse")).success);
    for (int i = 0; i < 4; ++i) {
        // Each guess claims a different client, yet the fifth attempt is throttled, so all four
        // were counted under the address of the connection itself.
        EXPECT_EQ(connectCodeFrom("203.0.113." + std::to_string(i), "bob", "guess"), 23);
    }
    EXPECT_EQ(connectCodeFrom("203.0.113.99", "bob", "correct horse"), 1)
        << "a guesser cannot pose as a new address";
}

}  // namespace
}  // namespace devserver::testing
