// The leaderboard's call, the top 90 players of 1000 by score, answered by a real
// velloro-devserver process held to two cores (its CPU affinity, as taskset sets it) on a SQLite
// file (or, with VELLORO_BENCH_POSTGRES=postgresql://..., a fresh schema of that PostgreSQL
// database), to clients on the other cores: each benchmark thread is one client with a kept-alive
// connection of its own, signed in as a player whose object exists. Calls are plain HTTP with
// the framed request body the client library sends, so the figure is the server's.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ZorBackend.h"
#include "bench/support/ServerProcesses.h"
#include "bridge/BigDB.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"
#include "server/base/Crypto.h"
#include "server/bigdb/BigDBStore.h"
#include "server/storage/Storage.h"

namespace {

using bench::Client;
using bench::ownCores;
using bench::pin;
using bench::ServerProcess;

constexpr const char* kGame = zor::kGameId;
constexpr const char* kConnection = "bench";
constexpr const char* kSecret = "bench-connection-secret";
constexpr int kServerCores = 2;
// Upper bound on benchmark threads: seed() makes an object for clients 0 to 63 alone, and the
// thread index picks the client, so a ThreadRange above 64 needs a larger value here.
constexpr int kMaxClients = 64;

// Serves as object key in seed() and as user id in signIn(); both must come from here, or a
// signed-in player would have no object of their own.
std::string clientId(int i) {
    return "bench-client-" + std::to_string(i);
}

// 1000 scored players, and an object for every client player.
void seed(const std::string& path) {
    devserver::Storage storage(path);
    // The server checks sign-ins against this stored secret, so it has to be the one signIn()
    // computes its HMAC with.
    storage.games().setConnectionSecret(kGame, kConnection, kSecret);
    const devserver::BigDBConfig config;
    devserver::BigDBStore store(storage.database());
    // Each player creates the object under their own id.
    for (int i = 0; i < 1000; ++i) {
        // Scores below are spread without ties: 7919 and 10007 share no factor, so i from 0 to 999
        // gives 1000 different remainders, such as 7919 for i = 1 and 15838 % 10007 = 5831 for i =
        // 2.
        const std::string key = "seeded" + std::to_string(i);
        const devserver::BigDBCaller player{config, kGame, key};
        devserver::BigDBStore::Repeated<velloro::messages::NewBigDBObject> objects;
        *objects.Add() = velloro::Converter::toNewBigDBObject(
            velloro::BigDB::kPlayerObjects, key,
            {{"username", "fb" + std::to_string(i)},
             {"score", (i * 7919) % 10'007},
             {"name", "Player " + std::to_string(i)},
             {"foto", "http://127.0.0.1/p" + std::to_string(i) + ".png"}});
        store.createObjects(player, objects, false);
    }
    // Clients score 0 to 63. As the seeded scores are all different, at least 936 of them are
    // higher, which keeps the clients' own objects out of the top 90.
    for (int i = 0; i < kMaxClients; ++i) {
        const devserver::BigDBCaller player{config, kGame, clientId(i)};
        devserver::BigDBStore::Repeated<velloro::messages::NewBigDBObject> own;
        *own.Add() = velloro::Converter::toNewBigDBObject(
            velloro::BigDB::kPlayerObjects, clientId(i),
            {{"username", "client" + std::to_string(i)}, {"score", i}, {"name", clientId(i)}});
        store.createObjects(player, own, false);
    }
    // The statistics that PostgreSQL's autovacuum gathers within a minute of such a load, so the
    // planner joins by key from the first call, as it does on a database in use.
    if (storage.database().engine() == devserver::SqlEngine::PostgreSQL) {
        storage.database().execute("ANALYZE");
    }
}

// Everything the threads share: the server and the request they send.
struct Setup {
    // Stays empty when there are too few cores; main() then has nothing to delete.
    std::filesystem::path folder;
    std::unique_ptr<ServerProcess> server;
    std::string rangeBody;
    // When not empty, the benchmark is skipped with this text.
    std::string problem;
};

// The first caller builds the setup while other threads wait on the static's initialization, so
// all thread counts share one seeded server.
Setup& setup() {
    static Setup shared = [] {
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
        Setup made;
        const std::vector<int> cores = ownCores();
        if (static_cast<int>(cores.size()) < kServerCores + 1) {
            made.problem = "needs at least three cores: two for the server, one for clients";
            return made;
        }
        made.folder = std::filesystem::temp_directory_path() /
                      ("velloro-bench-" + devserver::randomToken().substr(0, 12));
        std::filesystem::create_directories(made.folder);
        std::string database = (made.folder / "devserver.db").string();
        if (const char* postgres = std::getenv("VELLORO_BENCH_POSTGRES"); postgres != nullptr) {
            const std::string schema = "bench_" + devserver::randomToken().substr(0, 12);
            devserver::Database(postgres).execute("CREATE SCHEMA " + schema);
            // %3D is an encoded "=": the option sets search_path to the new schema on each
            // connection, for seed() and the server alike. The URL must not have a query part of
            // its own, since one is appended here.
            database = std::string(postgres) + "?options=-csearch_path%3D" + schema;
        }
        // The storage is closed when this returns, before the server opens the same database.
        seed(database);
        // With cores 0 to 3, the server gets 0 and 1 and the clients 2 and 3.
        const std::vector<int> serverCores(cores.begin(), cores.begin() + kServerCores);
        const std::vector<int> clientCores(cores.begin() + kServerCores, cores.end());
        made.server = std::make_unique<ServerProcess>(BINARY_DIR "/server/velloro-devserver",
                                                      database, serverCores);
        pin(0, clientCores);
        if (made.server->port() == 0) {
            made.problem = "the devserver did not start";
        }
        velloro::messages::LoadIndexRangeArgs args;
        args.set_table(velloro::BigDB::kPlayerObjects);
        args.set_index("ByScore");
        args.set_limit(90);
        // Encoded once here, so that the timed loop doesn't pay for it.
        made.rangeBody = velloro::encodeRequestBody(args);
        return made;
    }();
    return shared;
}

std::optional<std::string> signIn(Client& client, int i) {
    return bench::signIn(client, kGame, kConnection, kSecret, clientId(i));
}

void DevServerProcessTop90(benchmark::State& state) {
    Setup& shared = setup();
    if (!shared.problem.empty()) {
        state.SkipWithError(shared.problem.c_str());
        return;
    }
    // Connecting and signing in happen before the loop and are therefore not timed.
    Client client(shared.server->port());
    const auto token = signIn(client, state.thread_index());
    if (!token) {
        state.SkipWithError("sign-in failed");
        return;
    }
    for (auto _ : state) {
        const auto answer = client.call(velloro::api::kLoadIndexRange, shared.rangeBody, *token);
        // Ninety players' picture addresses alone exceed 2000 bytes, so a shorter answer than this
        // cannot be the full leaderboard.
        if (!answer || answer->size() < 1000) {
            state.SkipWithError("a range read failed");
            return;
        }
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because a client mostly sleeps while the server works, which its CPU time
// would not show. The thread counts double: 1, 2, 4, 8, 16.
BENCHMARK(DevServerProcessTop90)
    ->ThreadRange(1, 16)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Setup& shared = setup();
    // The server has to stop before its database folder is removed, which is why this main()
    // replaces BENCHMARK_MAIN.
    shared.server.reset();
    if (!shared.folder.empty()) {
        std::filesystem::remove_all(shared.folder);
    }
    return 0;
}
