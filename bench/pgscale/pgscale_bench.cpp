// API servers on one PostgreSQL database: range reads and saves per second with 1, 2 and 4
// velloro-devserver processes, each held to two cores of its own, the database on two more, and
// the clients on the rest; beside them, pgbench running the statements that the servers run for
// the same calls, on the same database in the same run. Then sign-ins per second with 0, 10,000
// and 50,000 players signed in within the last minutes, on PostgreSQL and on a SQLite file.
//
// Without VELLORO_BENCH_POSTGRES the benchmark starts a cluster of its own (scripts/test-postgres
// with the flushes on: fsync, full-page writes, synchronous commit), held to the first two cores
// of its CPU set. With it, the database is that one, wherever it runs. Each figure needs about 12
// cores; on fewer, the benchmark says so and runs one API server.
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "PgScaleSetup.h"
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
using bench::ServerProcess;
using pgscale::kConnection;
using pgscale::kGame;
using pgscale::kSecret;
using pgscale::Setup;
using pgscale::setup;
// The cores of the database and of each API server: two each unless the environment says
// otherwise (VELLORO_BENCH_DATABASE_CORES, VELLORO_BENCH_SERVER_CORES), so that a run can show
// where the limit sits: with the database on two cores, one API server already fills it.
int coresFromEnvironment(const char* name, int fallback) {
    const char* given = std::getenv(name);
    // An unset variable, text with no leading number, zero and a negative number all end up at the
    // fallback, because atoi answers 0 for what it cannot read.
    const int value = given == nullptr ? 0 : std::atoi(given);
    return value > 0 ? value : fallback;
}
const int kDatabaseCores = coresFromEnvironment("VELLORO_BENCH_DATABASE_CORES", 2);
const int kServerCores = coresFromEnvironment("VELLORO_BENCH_SERVER_CORES", 2);
// With four servers this makes 48 clients. seed() makes objects for that largest number even when
// the cores allow fewer servers, so each client id in use has its object.
constexpr int kClientsPerServer = 12;
constexpr int kMaxServers = 4;
constexpr int kPlayers = 1000;
// Shared by the HTTP clients, by pgbench's run time and by the time report() gives the library, so
// the compared figures come from phases of equal length.
constexpr auto kPhase = std::chrono::seconds(8);

// kSaveScript builds the same ids in SQL ('bench-client-' || :c), so a change of the prefix has to
// be made in both places.
std::string clientId(int i) {
    return "bench-client-" + std::to_string(i);
}

// Cores 2 and 3 give "2,3", the list that taskset -c takes; no cores give an empty string.
std::string joined(const std::vector<int>& cores) {
    std::string text;
    for (const int core : cores) {
        text += (text.empty() ? "" : ",") + std::to_string(core);
    }
    return text;
}

// The output of a command, run through the shell.
std::string output(const std::string& command) {
    // The exit status is dropped and a failed popen gives an empty string, so callers judge
    // success by the text or by what the command left on disk. Errors are in the text only where
    // the command itself redirects them with 2>&1.
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t read = 0;
        while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            text.append(buffer.data(), read);
        }
        pclose(pipe);
    }
    return text;
}

// Scored players and an object for every client player, as the leaderboard reads them.
void seed(const std::string& location) {
    devserver::Storage storage(location);
    storage.games().setConnectionSecret(kGame, kConnection, kSecret);
    const devserver::BigDBConfig config;
    devserver::BigDBStore store(storage.database());
    // 1000 seeded players and 12 * 4 clients make 1048 objects: i = 999 is "seeded999", i = 1000
    // is "bench-client-0" and i = 1047 is "bench-client-47".
    for (int i = 0; i < kPlayers + kClientsPerServer * kMaxServers; ++i) {
        const bool client = i >= kPlayers;
        const std::string key = client ? clientId(i - kPlayers) : "seeded" + std::to_string(i);
        // The caller's user id is the object's key, so each player makes the object under their
        // own id.
        const devserver::BigDBCaller player{config, kGame, key};
        // The score steps by 7919 modulo 10,007: i = 1 gives 7919 and i = 2 gives 15,838 - 10,007
        // = 5831. The two numbers share no factor and i stays below 10,007, so no two seeded
        // scores are equal and the index order is well mixed.
        devserver::BigDBStore::Repeated<velloro::messages::NewBigDBObject> objects;
        *objects.Add() = velloro::Converter::toNewBigDBObject(
            velloro::BigDB::kPlayerObjects, key,
            {{"username", "user" + std::to_string(i)},
             {"score", (i * 7919) % 10'007},
             {"name", "Player " + std::to_string(i)},
             {"foto", "http://127.0.0.1/p" + std::to_string(i) + ".png"}});
        store.createObjects(player, objects, false);
    }
    // The planner gets its statistics right after the bulk load, so the first figure does not run
    // on plans made for empty tables.
    if (storage.database().engine() == devserver::SqlEngine::PostgreSQL) {
        storage.database().execute("ANALYZE");
    }
}

// Tells main() whether setup() ever ran, since asking setup() itself would build the database.
bool setUp = false;

}  // namespace

namespace pgscale {

int serverCoresEach() {
    return kServerCores;
}

Setup& setup() {
    // The static's initialiser runs once, on the first call, and its result is kept even when it
    // holds a problem. A failed start is therefore reported by each PostgreSQL benchmark and not
    // tried again.
    static Setup shared = [] {
        // Set before the first early return, so that main() also clears the folder of a setup that
        // failed halfway.
        setUp = true;
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
        Setup made;
        made.servers = kMaxServers;
        // The list is dealt out from the front: the database, then the servers, then the clients.
        // With cores 0 to 11 and the default sizes, the database gets 0-1, four servers get 2-9
        // and the clients get 10-11.
        std::vector<int> cores = bench::ownCores();
        made.folder = std::filesystem::temp_directory_path() /
                      ("velloro-pgscale-" + devserver::randomToken().substr(0, 12));
        std::filesystem::create_directories(made.folder);
        std::string url;
        if (const char* given = std::getenv("VELLORO_BENCH_POSTGRES"); given != nullptr) {
            url = given;
            made.note = "database: VELLORO_BENCH_POSTGRES, not held to cores here";
        } else {
            // The least that works is the database, one server and one core for clients: 2 + 2 + 1
            // = 5 by default.
            if (static_cast<int>(cores.size()) < kDatabaseCores + kServerCores + 1) {
                made.problem = "needs at least five cores";
                return made;
            }
            const std::vector<int> databaseCores(cores.begin(), cores.begin() + kDatabaseCores);
            // Taken off the list so that no server or client is placed on the database's cores
            // further down.
            cores.erase(cores.begin(), cores.begin() + kDatabaseCores);
            const std::string state = (made.folder / "postgres").string();
            // taskset holds the script to the cores, and the processes it starts inherit that
            // affinity.
            const std::string started = output(
                "TEST_POSTGRES_SETTINGS='-c fsync=on -c full_page_writes=on "
                "-c synchronous_commit=on -c shared_buffers=256MB' taskset -c " +
                joined(databaseCores) + " " SOURCE_DIR "/scripts/test-postgres start " + state +
                " 2>&1");
            // The url file is the sign of success, as output() does not pass on the script's exit
            // status. If no word can be read from it, the script's own output becomes the message.
            std::ifstream file(state + "/url");
            if (!(file >> url)) {
                made.problem = "PostgreSQL did not start: " + started;
                return made;
            }
            // Set only once the URL is known; main() stops a cluster only when this is true.
            made.ownCluster = true;
            made.note = "database on cores " + joined(databaseCores);
        }
        const int serverCoresNeeded = kServerCores * kMaxServers;
        // Four servers take 2 * 4 = 8 cores and the clients want at least two more, so 10 must be
        // left after the database's share. There is no step in between: with fewer, the run falls
        // to one server and the larger figures are skipped.
        if (static_cast<int>(cores.size()) < serverCoresNeeded + 2) {
            made.servers = 1;
            made.note += "; fewer than 12 cores: one API server only";
        }
        made.serverCores.assign(cores.begin(), cores.begin() + kServerCores * made.servers);
        made.clientCores.assign(cores.begin() + kServerCores * made.servers, cores.end());
        // A random schema name keeps this run's tables apart from whatever else the database
        // holds.
        const std::string schema = "pgscale_" + devserver::randomToken().substr(0, 12);
        devserver::Database(url).execute("CREATE SCHEMA " + schema);
        // %3D is an encoded "=", so each connection opened with this URL starts with its search
        // path set to the new schema. The "?" is added here, so the base URL must not carry a
        // query of its own.
        made.location = url + "?options=-csearch_path%3D" + schema;
        seed(made.location);
        // Threads inherit the affinity of the thread that starts them, so the client threads made
        // later in runClients() stay on these cores too. It comes after the seeding, which need
        // not be confined.
        bench::pin(0, made.clientCores);
        // Encoded once and sent unchanged by each read, so the clients spend no time on encoding
        // while reads are measured.
        velloro::messages::LoadIndexRangeArgs args;
        args.set_table(velloro::BigDB::kPlayerObjects);
        args.set_index("ByScore");
        args.set_limit(90);
        made.rangeBody = velloro::encodeRequestBody(args);
        return made;
    }();
    return shared;
}

}  // namespace pgscale

namespace {

// The servers of one figure, each on two cores of its own.
std::vector<std::unique_ptr<ServerProcess>> startServers(const std::string& location, int count) {
    const Setup& shared = setup();
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int s = 0; s < count; ++s) {
        // Server s takes its own slice: with two cores each, server 1 gets elements 2 and 3. The
        // count must not exceed shared.servers, or the slice would run past the end of
        // serverCores; ApiServers() checks this first.
        const std::vector<int> cores(shared.serverCores.begin() + s * kServerCores,
                                     shared.serverCores.begin() + (s + 1) * kServerCores);
        servers.push_back(std::make_unique<ServerProcess>(
            BINARY_DIR "/server/velloro-devserver", location, cores,
            std::vector<std::string>{"--no-rooms", "--no-console"}));
    }
    return servers;
}

// A save of the client's own object: a new score, as a game sends it after a match.
std::string saveBody(int client, int round) {
    // The score moves by 17 each round, so a save always differs from the client's one before:
    // client 2 sends 262 in round 0 and 313 in round 3. The converter is used just to encode the
    // properties, which are then copied into the change set.
    velloro::messages::SaveObjectChangesArgs args;
    auto* changeset = args.add_changesets();
    changeset->set_table(velloro::BigDB::kPlayerObjects);
    changeset->set_key(clientId(client));
    *changeset->mutable_changes() =
        velloro::Converter::toNewBigDBObject(velloro::BigDB::kPlayerObjects, clientId(client),
                                             {{"score", (client * 131 + round * 17) % 10'007}})
            .properties();
    return velloro::encodeRequestBody(args);
}

enum class Work { Reads, Saves, SignIns };

// Clients of the servers, kClientsPerServer for each, calling for one phase; calls per second.
double runClients(const std::vector<std::unique_ptr<ServerProcess>>& servers, Work work,
                  std::atomic<int>& failures) {
    const Setup& shared = setup();
    const int clients = kClientsPerServer * static_cast<int>(servers.size());
    // Each thread counts for itself and adds its total once at the end, so the clients do not
    // contend for this counter during the phase.
    std::atomic<long> calls{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::chrono::steady_clock::time_point start;
    for (int c = 0; c < clients; ++c) {
        // c is captured by value because the loop goes on changing it. The rest may be captured by
        // reference, since all threads are joined before this function returns.
        threads.emplace_back([&, c] {
            // Clients are dealt round the servers in turn: with two servers, client 5 calls server
            // 1, and each server gets 12.
            Client client(servers[static_cast<std::size_t>(c) % servers.size()]->port());
            // Signing in happens before the start signal, so reads and saves are measured without
            // it.
            const auto token = bench::signIn(client, kGame, kConnection, kSecret, clientId(c));
            // Counted even when the sign-in failed; otherwise the main thread would wait for this
            // client forever.
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            if (!token) {
                ++failures;
                return;
            }
            // A call begun just before the end is still finished and counted, so a thread can run
            // a little over the phase.
            const auto end = std::chrono::steady_clock::now() + kPhase;
            long done = 0;
            for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
                std::optional<std::string> answer;
                switch (work) {
                    case Work::Reads:
                        answer =
                            client.call(velloro::api::kLoadIndexRange, shared.rangeBody, *token);
                        break;
                    case Work::Saves:
                        answer = client.call(velloro::api::kSaveObjectChanges, saveBody(c, round),
                                             *token);
                        break;
                    case Work::SignIns:
                        // The new token serves just as proof of success; the one from before the
                        // phase is not replaced.
                        answer = bench::signIn(client, kGame, kConnection, kSecret, clientId(c));
                        break;
                }
                // One failed call ends this client and leaves its calls out of the total. The
                // callers then discard the whole figure, as failures is no longer zero.
                if (!answer) {
                    ++failures;
                    return;
                }
                ++done;
            }
            calls += done;
        });
    }
    while (ready.load() < clients) {
        std::this_thread::yield();
    }
    // Read before the signal, so no counted call can begin ahead of the measured span.
    start = std::chrono::steady_clock::now();
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    // The span reaches to the last join and not just to kPhase, so that calls running over the end
    // are divided by the time they really took.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(calls.load()) / seconds;
}

void report(benchmark::State& state, const char* counter, double rate) {
    // The benchmarks are registered with manual time, so each iteration has to set it. It is the
    // nominal phase; the measured result is the counter.
    state.SetIterationTime(std::chrono::duration<double>(kPhase).count());
    state.counters[counter] = rate;
    state.SetLabel(setup().note);
}

void ApiServers(benchmark::State& state, Work work) {
    Setup& shared = setup();
    const int count = static_cast<int>(state.range(0));
    // The problem's text lives in the static Setup, so its pointer stays valid after this function
    // returns.
    if (!shared.problem.empty() || count > shared.servers) {
        state.SkipWithError(shared.problem.empty() ? "too few cores" : shared.problem.c_str());
        return;
    }
    for (auto _ : state) {
        const auto servers = startServers(shared.location, count);
        for (const auto& server : servers) {
            // Port 0 marks a server that did not come up, and runClients() connects without
            // checking.
            if (server->port() == 0) {
                state.SkipWithError("a devserver did not start");
                return;
            }
        }
        std::atomic<int> failures{0};
        const double rate = runClients(servers, work, failures);
        if (failures.load() > 0) {
            state.SkipWithError("calls failed");
            return;
        }
        report(state, work == Work::Reads ? "reads_per_s" : "saves_per_s", rate);
    }
}

// The statements of a range read and of a save as the servers run them: the player token's
// session, then the range joined with its objects; or the session, then in one transaction the
// object locked, written, and its index entries replaced.
constexpr const char* kReadScript = R"sql(
SELECT game_id, user_id FROM sessions WHERE token_hash = '\x00'::bytea AND created_ms > 0;
SELECT o.object_key, o.version, o.creator, o.properties, o.owner_user_id, o.complete_encoding
FROM bigdb_index_entries e JOIN bigdb_objects o
    ON o.game_id = e.game_id AND o.table_name = e.table_name AND o.object_key = e.object_key
WHERE e.game_id = 'zor-local' AND e.table_name = 'PlayerObjects' AND e.index_name = 'ByScore'
    AND e.sort_key >= '\x'::bytea
ORDER BY e.sort_key, e.object_key LIMIT 90;
)sql";

// :clients comes from pgbench's -D option. The row lock makes two connections that drew the same
// client take turns. The username key stays the same for a client, so after its first save only
// the score entry is replaced, and ON CONFLICT skips the entry that was kept. The literal game,
// table and key prefix must match what seed() wrote, or the statements would find no rows.
constexpr const char* kSaveScript = R"sql(
\set c random(0, :clients - 1)
SELECT game_id, user_id FROM sessions WHERE token_hash = '\x00'::bytea AND created_ms > 0;
BEGIN;
SELECT object_key, version, creator, properties, owner_user_id FROM bigdb_objects
WHERE game_id = 'zor-local' AND table_name = 'PlayerObjects' AND object_key = 'bench-client-' || :c
FOR UPDATE;
UPDATE bigdb_objects SET version = md5(random()::text), properties = properties,
    owner_user_id = owner_user_id, complete_encoding = 1
WHERE game_id = 'zor-local' AND table_name = 'PlayerObjects' AND object_key = 'bench-client-' || :c;
WITH fresh (index_name, sort_key) AS (VALUES ('ByScore'::text, decode(md5(random()::text), 'hex')),
    ('ByUsername'::text, decode(md5('user' || :c), 'hex'))),
gone AS (DELETE FROM bigdb_index_entries e WHERE e.game_id = 'zor-local'
    AND e.table_name = 'PlayerObjects' AND e.object_key = 'bench-client-' || :c
    AND NOT EXISTS (SELECT 1 FROM fresh f WHERE f.index_name = e.index_name
                    AND f.sort_key = e.sort_key))
INSERT INTO bigdb_index_entries (game_id, table_name, index_name, sort_key, object_key)
SELECT 'zor-local', 'PlayerObjects', index_name, sort_key, 'bench-client-' || :c FROM fresh
ON CONFLICT DO NOTHING;
COMMIT;
)sql";

// pgbench's rate for the script with `clients` connections on the client cores.
double pgbenchRate(const std::string& script, int clients) {
    const Setup& shared = setup();
    const auto file = shared.folder / "script.sql";
    // The temporary stream is flushed and closed at the end of this statement, before pgbench
    // opens the file.
    std::ofstream(file) << script;
    std::ostringstream command;
    // -n skips the vacuum of pgbench's standard tables, which this schema does not have. Streaming
    // the path puts it in double quotes, and the URL gets single quotes because the shell would
    // treat its "?" as a pattern.
    command << "taskset -c " << joined(shared.clientCores) << " pgbench -n -M prepared -c "
            << clients << " -j " << std::min<int>(clients, 4) << " -T "
            << std::chrono::duration_cast<std::chrono::seconds>(kPhase).count()
            << " -D clients=" << kClientsPerServer * shared.servers << " -f " << file << " '"
            << shared.location << "' 2>&1";
    const std::string text = output(command.str());
    // The number follows the six characters of "tps = ". Output without them, as after a failed
    // start, gives -1, which no real rate can be.
    const auto at = text.find("tps = ");
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + 6, nullptr);
}

void Pgbench(benchmark::State& state, Work work) {
    Setup& shared = setup();
    if (!shared.problem.empty()) {
        state.SkipWithError(shared.problem.c_str());
        return;
    }
    for (auto _ : state) {
        // The connections equal the clients of the largest server run the cores allow: 48 with
        // four servers, 12 with one.
        const double rate = pgbenchRate(work == Work::Reads ? kReadScript : kSaveScript,
                                        kClientsPerServer * shared.servers);
        if (rate < 0) {
            state.SkipWithError("pgbench failed");
            return;
        }
        report(state, work == Work::Reads ? "reads_per_s" : "saves_per_s", rate);
    }
}

// Sessions of `recent` players signed in within the last four minutes, as the count of players
// online and the sweep of expired sessions meet them.
void seedSessions(devserver::Database& db, int recent) {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Clears what earlier figures left, so that exactly `recent` sessions exist when the server
    // starts.
    db.execute("DELETE FROM sessions");
    // One transaction for all the rows: committing 50,000 inserts one by one would mean a flush
    // for each.
    devserver::Transaction transaction(db);
    // The i % 240 below spreads the sign-ins over the last 239 seconds: player 250 signed in 10
    // seconds ago.
    for (int i = 0; i < recent; ++i) {
        db.prepare(
              "INSERT INTO sessions (token_hash, game_id, user_id, created_ms) "
              "VALUES (?1, ?2, ?3, ?4)")
            .bindBlob(1, devserver::sha256("recent" + std::to_string(i)))
            .bind(2, kGame)
            .bind(3, "recent-" + std::to_string(i))
            .bind(4, static_cast<std::int64_t>(nowMs - (i % 240) * 1000))
            .run();
    }
    transaction.commit();
    if (db.engine() == devserver::SqlEngine::PostgreSQL) {
        db.execute("ANALYZE sessions");
    }
}

void SignIns(benchmark::State& state, bool postgres) {
    Setup& shared = setup();
    if (postgres && !shared.problem.empty()) {
        state.SkipWithError(shared.problem.c_str());
        return;
    }
    const std::string location =
        postgres ? shared.location : (shared.folder / "signin.db").string();
    // The first SQLite figure makes the file and stores the secret the clients sign in with; the
    // later ones find it and go on with it.
    if (!postgres && !std::filesystem::exists(location)) {
        devserver::Storage storage(location);
        storage.games().setConnectionSecret(kGame, kConnection, kSecret);
    }
    for (auto _ : state) {
        {
            // The inner block closes this connection before the server opens the same database.
            devserver::Storage storage(location);
            seedSessions(storage.database(), static_cast<int>(state.range(0)));
        }
        const auto servers = startServers(location, 1);
        if (servers.front()->port() == 0) {
            state.SkipWithError("the devserver did not start");
            return;
        }
        std::atomic<int> failures{0};
        const double rate = runClients(servers, Work::SignIns, failures);
        if (failures.load() > 0) {
            state.SkipWithError("sign-ins failed");
            return;
        }
        report(state, "signins_per_s", rate);
    }
}

void registerAll() {
    // One iteration is enough, as it already lasts a whole phase. Manual time keeps the seeding
    // and the start of the servers out of the reported time.
    const auto once = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    // The argument is the number of servers; those beyond what the cores allow are registered all
    // the same and skipped when they run.
    once(benchmark::RegisterBenchmark("PostgresReads/servers", ApiServers, Work::Reads)
             ->Arg(1)
             ->Arg(2)
             ->Arg(4));
    once(benchmark::RegisterBenchmark("PostgresReads/pgbench", Pgbench, Work::Reads));
    once(benchmark::RegisterBenchmark("PostgresSaves/servers", ApiServers, Work::Saves)
             ->Arg(1)
             ->Arg(2)
             ->Arg(4));
    once(benchmark::RegisterBenchmark("PostgresSaves/pgbench", Pgbench, Work::Saves));
    // Here the argument is the number of recent sessions, and a single server answers in each
    // case.
    once(benchmark::RegisterBenchmark("PostgresSignIns/recent", SignIns, true)
             ->Arg(0)
             ->Arg(10'000)
             ->Arg(50'000));
    once(benchmark::RegisterBenchmark("SqliteSignIns/recent", SignIns, false)
             ->Arg(0)
             ->Arg(10'000)
             ->Arg(50'000));
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Nothing was set up if no benchmark ran, for example when the filter matched none, and
    // calling setup() below would then start a database just to remove it.
    if (!setUp) {
        return 0;
    }
    Setup& shared = setup();
    // The cluster's data lies inside the folder, so it has to be stopped before the folder is
    // deleted. A database given through the environment is left running.
    if (shared.ownCluster) {
        output(SOURCE_DIR "/scripts/test-postgres stop " + (shared.folder / "postgres").string() +
               " 2>&1");
    }
    if (!shared.folder.empty()) {
        std::filesystem::remove_all(shared.folder);
    }
    return 0;
}
