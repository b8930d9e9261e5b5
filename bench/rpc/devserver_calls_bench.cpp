// Calls per second that a devserver on loopback answers to several signed-in clients at once,
// through the whole client library: the service layer, the channel, the runtime's HTTP client
// and real sockets. The server answers on its own thread; the clients share the benchmark's
// event loop, as many games would share one machine's network, but each keeps a connection of
// its own. One iteration is one round: every client starts a call and the round ends when all
// of them have answered.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
#include "server/bigdb/BigDBStore.h"
#include "server/security/Crypto.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace {

constexpr const char* kGame = "zor-local";
constexpr const char* kConnection = "bench";
constexpr const char* kSecret = "bench-connection-secret";

// Ends one call: true when it succeeded.
using CallDone = std::function<void(bool succeeded)>;
// Starts one call of a client.
using CallStarter = std::function<void(velloro::Client&, CallDone)>;

// One devserver and `size` clients signed in to it through the plain connect method.
class ClientFleet {
  public:
    explicit ClientFleet(int size) {
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
        devserver::DevServerConfig config;
        config.httpPort = 0;
        config.roomPort = 0;
        config.game.connections = {{kConnection, kSecret}};
        server_.start(config);
        for (int i = 0; i < size && failure_.empty(); ++i) {
            signIn("bench-player-" + std::to_string(i));
        }
    }

    ~ClientFleet() {
        velloro::Velloro::configure(velloro::ClientSettings());
        clients_.clear();
        for (const auto& http : http_) {
            http->shutdown();
        }
        server_.stop();
    }

    ClientFleet(const ClientFleet&) = delete;
    ClientFleet& operator=(const ClientFleet&) = delete;

    // Why the fleet or its last round failed; empty while all is well.
    const std::string& failure() const { return failure_; }

    devserver::DevServer& server() { return server_; }

    // Every client starts one call; returns once all have answered, false when one failed or
    // the server stopped answering.
    bool round(const CallStarter& start) {
        int pending = static_cast<int>(clients_.size());
        int failed = 0;
        for (const auto& client : clients_) {
            start(*client, [&](bool succeeded) {
                --pending;
                failed += succeeded ? 0 : 1;
            });
        }
        if (!pumpUntil([&] { return pending == 0; })) {
            failure_ = "the devserver did not answer every call";
            return false;
        }
        if (failed > 0) {
            failure_ = std::to_string(failed) + " calls of a round failed";
            return false;
        }
        return true;
    }

  private:
    // Each client gets an HTTP client of its own, hence its own kept-alive connection, as a
    // separate game would have.
    void signIn(const std::string& userId) {
        auto http = std::make_shared<platform::runtime::HttpClient>(loop_.io());
        velloro::ClientSettings settings;
        settings.apiBaseUrl = server_.apiBaseUrl();
        settings.clientAPI = "zor-bench";
        settings.transport = std::make_shared<velloro::RuntimeHttpTransport>(http);
        velloro::Velloro::configure(settings);
        http_.push_back(std::move(http));

        std::shared_ptr<velloro::Client> client;
        std::optional<std::string> error;
        velloro::Velloro::connect(
            stage_, kGame, kConnection, userId, devserver::hmacSha256Hex(kSecret, userId),
            [&](std::shared_ptr<velloro::Client> signedIn) { client = std::move(signedIn); },
            [&](const velloro::VelloroError& e) { error = e.message(); });
        if (!pumpUntil([&] { return client || error; })) {
            failure_ = "no answer to the sign-in of " + userId;
        } else if (error) {
            failure_ = "sign-in of " + userId + " failed: " + *error;
        } else {
            clients_.push_back(std::move(client));
        }
    }

    // The loop never waits, so the bound is a count of iterations: far more than any answer on
    // loopback needs, and only reached when the server is gone.
    bool pumpUntil(const std::function<bool()>& done) {
        for (long i = 0; i < 20'000'000 && !done(); ++i) {
            loop_.runOnce();
        }
        return done();
    }

    platform::runtime::EventLoop loop_{std::make_shared<platform::runtime::ManualClock>()};
    devserver::DevServer server_;
    std::shared_ptr<platform::display::Stage> stage_ =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    std::vector<std::shared_ptr<platform::runtime::HttpClient>> http_;
    std::vector<std::shared_ptr<velloro::Client>> clients_;
    std::string failure_;
};

// Runs rounds of `start` for the benchmark and reports the calls answered per second.
void runRounds(benchmark::State& state, ClientFleet& fleet, const CallStarter& start) {
    if (!fleet.failure().empty()) {
        state.SkipWithError(fleet.failure().c_str());
        return;
    }
    const auto clients = state.range(0);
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

// The cheapest signed-in call: the player's own object, which the game loads before every cloud
// save.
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
        const devserver::BigDBCaller caller{config, kGame, "bench-seeder"};
        devserver::BigDBStore::Repeated<velloro::messages::NewBigDBObject> objects;
        for (int i = 0; i < count; ++i) {
            const std::string key = "seeded" + std::to_string(i);
            *objects.Add() = velloro::Converter::toNewBigDBObject(
                velloro::BigDB::kPlayerObjects, key,
                {{"username", "fb" + std::to_string(i)},
                 {"score", (i * 7919) % 10'007},
                 {"name", "Player " + std::to_string(i)},
                 {"foto", "http://127.0.0.1/p" + std::to_string(i) + ".png"}});
        }
        store.createObjects(caller, objects, false);
    });
}

// The game's global leaderboard: the top 90 of 1000 players by score, a larger answer that
// every client decodes into database objects.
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
