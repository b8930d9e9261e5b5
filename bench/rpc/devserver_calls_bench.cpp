// Measures: calls per second that a devserver on loopback answers to many signed-in clients at
// once, through the whole client library (service layer, channel, the runtime's HTTP client, real
// sockets). The clients run on client threads of their own, apart from the server's threads: each
// thread pumps its own event loop for its share of the clients, and every client keeps its own
// connection. One iteration is one round: every client starts a call and the round ends when all
// have answered. A round before the timing lets every player's own object exist.
#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ZorBackend.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Stage.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Log.h"
#include "server/DevServer.h"
#include "server/base/Crypto.h"
#include "server/bigdb/BigDBStore.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace {

constexpr const char* kGame = zor::kGameId;
constexpr const char* kConnection = "bench";
constexpr const char* kSecret = "bench-connection-secret";

// Ends one call: true when it succeeded.
using CallDone = std::function<void(bool succeeded)>;
// Starts one call of a client.
using CallStarter = std::function<void(velloro::Client&, CallDone)>;

constexpr int CLIENT_THREADS = 4;

// The clients of one client thread, with the loop and the HTTP clients they use.
struct ClientGroup {
    platform::runtime::EventLoop loop{std::make_shared<platform::runtime::ManualClock>()};
    std::vector<std::shared_ptr<platform::runtime::HttpClient>> http;
    std::vector<std::shared_ptr<velloro::Client>> clients;
    // Set by the thread when a call failed or went unanswered.
    std::string failure;

    // A loop on the manual clock never waits by itself; between its iterations the thread
    // sleeps until the network has something for it, so waiting clients leave the cores to
    // the server. Ten seconds without the answers means the server is gone.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        loop.runOnce();
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.io().run_one_for(std::chrono::milliseconds(2));
            loop.runOnce();
        }
        return done();
    }

    // Every client of the group starts one call; true once all have answered well.
    bool round(const CallStarter& start) {
        int pending = static_cast<int>(clients.size());
        int failed = 0;
        for (const auto& client : clients) {
            start(*client, [&](bool succeeded) {
                --pending;
                failed += succeeded ? 0 : 1;
            });
        }
        if (!pumpUntil([&] { return pending == 0; })) {
            failure = "the devserver did not answer every call";
            return false;
        }
        if (failed > 0) {
            failure = std::to_string(failed) + " calls of a round failed";
            return false;
        }
        return true;
    }
};

// One devserver and `size` clients signed in to it through the plain connect method, spread
// over the client threads.
class ClientFleet {
  public:
    explicit ClientFleet(int size) {
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
        devserver::DevServerConfig config;
        config.httpPort = 0;
        config.roomPort = 0;
        config.game.connections = {{kConnection, kSecret}};
        server_.start(config);
        const int threads = std::min(size, CLIENT_THREADS);
        for (int i = 0; i < threads; ++i) {
            groups_.push_back(std::make_unique<ClientGroup>());
        }
        // Sign-in goes through the static entry, so it happens here, one client after another,
        // each on the loop of the thread that will use it.
        for (int i = 0; i < size && failure_.empty(); ++i) {
            signIn(*groups_[static_cast<std::size_t>(i % threads)],
                   "bench-player-" + std::to_string(i));
        }
    }

    ~ClientFleet() {
        if (!threads_.empty()) {
            start_ = nullptr;
            roundBegins_->arrive_and_wait();
            for (std::thread& thread : threads_) {
                thread.join();
            }
        }
        velloro::Velloro::configure(velloro::ClientSettings());
        for (auto& group : groups_) {
            group->clients.clear();
            for (const auto& http : group->http) {
                http->shutdown();
            }
        }
        server_.stop();
    }

    ClientFleet(const ClientFleet&) = delete;
    ClientFleet& operator=(const ClientFleet&) = delete;

    // Why the fleet or its last round failed; empty while all is well.
    const std::string& failure() const { return failure_; }

    devserver::DevServer& server() { return server_; }

    // Every client starts one call, each thread pumping its own clients; returns once all have
    // answered, false when one failed or the server stopped answering.
    bool round(const CallStarter& start) {
        if (threads_.empty()) {
            startThreads();
        }
        start_ = &start;
        roundBegins_->arrive_and_wait();
        roundEnds_->arrive_and_wait();
        for (const auto& group : groups_) {
            if (!group->failure.empty()) {
                failure_ = group->failure;
                return false;
            }
        }
        return true;
    }

  private:
    // One thread per group, each waiting for a round, playing it on its own loop, and waiting
    // for the others; a round without a call ends them.
    void startThreads() {
        const auto parties = static_cast<std::ptrdiff_t>(groups_.size() + 1);
        roundBegins_ = std::make_unique<std::barrier<>>(parties);
        roundEnds_ = std::make_unique<std::barrier<>>(parties);
        for (auto& group : groups_) {
            threads_.emplace_back([this, &group] {
                for (;;) {
                    roundBegins_->arrive_and_wait();
                    if (start_ == nullptr) {
                        return;
                    }
                    group->round(*start_);
                    roundEnds_->arrive_and_wait();
                }
            });
        }
    }

    // Each client gets an HTTP client of its own, hence its own kept-alive connection, as a
    // separate game would have.
    void signIn(ClientGroup& group, const std::string& userId) {
        auto http = std::make_shared<platform::runtime::HttpClient>(group.loop.io());
        velloro::ClientSettings settings;
        settings.apiBaseUrl = server_.apiBaseUrl();
        settings.clientAPI = "zor-bench";
        settings.transport = std::make_shared<velloro::RuntimeHttpTransport>(http);
        velloro::Velloro::configure(settings);
        group.http.push_back(std::move(http));

        std::shared_ptr<velloro::Client> client;
        std::optional<std::string> error;
        velloro::Velloro::connect(
            stage_, kGame, kConnection, userId, devserver::hmacSha256Hex(kSecret, userId),
            [&](std::shared_ptr<velloro::Client> signedIn) { client = std::move(signedIn); },
            [&](const velloro::VelloroError& e) { error = e.message(); });
        if (!group.pumpUntil([&] { return client || error; })) {
            failure_ = "no answer to the sign-in of " + userId;
        } else if (error) {
            failure_ = "sign-in of " + userId + " failed: " + *error;
        } else {
            group.clients.push_back(std::move(client));
        }
    }

    devserver::DevServer server_;
    std::shared_ptr<platform::display::Stage> stage_ =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    std::vector<std::unique_ptr<ClientGroup>> groups_;
    std::string failure_;
    const CallStarter* start_ = nullptr;
    std::unique_ptr<std::barrier<>> roundBegins_;
    std::unique_ptr<std::barrier<>> roundEnds_;
    std::vector<std::thread> threads_;
};

// Runs rounds of `start` for the benchmark and reports the calls answered per second.
void runRounds(benchmark::State& state, ClientFleet& fleet, const CallStarter& start) {
    if (!fleet.failure().empty()) {
        state.SkipWithError(fleet.failure().c_str());
        return;
    }
    const auto clients = state.range(0);
    // The first calls make what the later ones find (the player's own object, say).
    if (!fleet.round(start)) {
        state.SkipWithError(fleet.failure().c_str());
        return;
    }
    std::int64_t calls = 0;
    for (auto _ : state) {
        if (!fleet.round(start)) {
            state.SkipWithError(fleet.failure().c_str());
            return;
        }
        calls += clients;
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["clients"] = static_cast<double>(clients);
}

// Measures: the cheapest signed-in call, the player's own object, which the game loads before every
// cloud save.
void DevServerLoadMyPlayerObject(benchmark::State& state) {
    ClientFleet fleet(static_cast<int>(state.range(0)));
    runRounds(state, fleet, [](velloro::Client& client, CallDone done) {
        client.bigDB().loadMyPlayerObject(
            [done](std::shared_ptr<velloro::DatabaseObject>) { done(true); },
            [done](const velloro::VelloroError&) { done(false); });
    });
}
BENCHMARK(DevServerLoadMyPlayerObject)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Stores `count` player objects with scores straight into the server's database.
void storePlayers(devserver::DevServer& server, int count) {
    server.withStorage([count](devserver::Storage& storage) {
        const devserver::BigDBConfig config;
        devserver::BigDBStore store(storage.database());
        // A player's object is keyed by the player's id and made by that player alone.
        for (int i = 0; i < count; ++i) {
            const std::string key = "seeded" + std::to_string(i);
            const devserver::BigDBCaller caller{config, kGame, key};
            devserver::BigDBStore::Repeated<velloro::messages::NewBigDBObject> objects;
            *objects.Add() = velloro::Converter::toNewBigDBObject(
                velloro::BigDB::kPlayerObjects, key,
                {{"username", "fb" + std::to_string(i)},
                 {"score", (i * 7919) % 10'007},
                 {"name", "Player " + std::to_string(i)},
                 {"foto", "http://127.0.0.1/p" + std::to_string(i) + ".png"}});
            store.createObjects(caller, objects, false);
        }
    });
}

// Measures: the game's global leaderboard, the top 90 of 1000 players by score, a larger answer
// that every client decodes into database objects.
void DevServerLeaderboardTop90(benchmark::State& state) {
    ClientFleet fleet(static_cast<int>(state.range(0)));
    if (fleet.failure().empty()) {
        storePlayers(fleet.server(), 1000);
    }
    runRounds(state, fleet, [](velloro::Client& client, CallDone done) {
        client.bigDB().loadRange(
            velloro::BigDB::kPlayerObjects, "ByScore", {}, velloro::Value(), velloro::Value(), 90,
            [done](const std::vector<std::shared_ptr<velloro::DatabaseObject>>& objects) {
                done(objects.size() == 90);
            },
            [done](const velloro::VelloroError&) { done(false); });
    });
}
BENCHMARK(DevServerLeaderboardTop90)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
