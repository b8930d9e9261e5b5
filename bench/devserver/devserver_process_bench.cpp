// The leaderboard's call, the top 90 players of 1000 by score, answered by a real
// velloro-devserver process held to two cores (its CPU affinity, as taskset sets it) on a SQLite
// file (or, with VELLORO_BENCH_POSTGRES=postgresql://..., a fresh schema of that PostgreSQL
// database), to clients on the other cores: each benchmark thread is one client with a kept-alive
// connection of its own, signed in as a player whose object exists. Calls are plain HTTP with
// the framed request body the client library sends, so the figure is the server's.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "bridge/BigDB.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/Converter.h"
#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBStore.h"
#include "server/security/Crypto.h"
#include "server/storage/Storage.h"

namespace {

namespace http = boost::beast::http;

constexpr const char* kGame = "zor-local";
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

// The cores of this process, in order.
std::vector<int> ownCores() {
    // Asks for the affinity mask rather than the machine's core count, so a run already confined
    // by taskset or a container splits just the cores it may use.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set)) {
            cores.push_back(core);
        }
    }
    return cores;
}

// A pid of 0 means the calling thread. Threads and processes it starts afterwards inherit the
// mask; those already running keep theirs.
void pin(pid_t pid, const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) {
        CPU_SET(core, &set);
    }
    sched_setaffinity(pid, sizeof set, &set);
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

// The devserver process, started on the seeded file and killed at the end.
class ServerProcess {
  public:
    // Blocks until the server has printed its first line or closed its output. No failure throws
    // for a missing binary, pipe or process: port() then stays 0, which setup() reports.
    ServerProcess(const std::string& binary, const std::string& database,
                  const std::vector<int>& cores) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // Done in the child before exec: the mask survives exec, so every thread the server
            // starts is held to these cores from its beginning.
            pin(0, cores);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // Port 0 lets the system choose a free port, which is why the address has to be read
            // back. The null pointer needs its cast because it ends a variadic argument list.
            execl(binary.c_str(), binary.c_str(), "--db", database.c_str(), "--http-port", "0",
                  "--room-port", "0", "--log-level", "warning", static_cast<char*>(nullptr));
            // Reached only when exec failed. _exit skips the exit handlers and the buffered output
            // copied from the benchmark process, which a plain exit would run and flush a second
            // time.
            _exit(127);
        }
        // The parent must drop its own write end; otherwise the read below would never see end of
        // file, and would hang, if the server died before printing a line.
        close(out[1]);
        // Its first line names the address: "listening on http://127.0.0.1:PORT".
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        close(out[0]);
        // The last colon is the one before the port; an earlier one follows "http".
        const auto colon = line.rfind(':');
        if (line.starts_with("listening on ") && colon != std::string::npos) {
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
        }
    }
    ~ServerProcess() {
        // The guard matters beyond tidiness: kill with a pid of -1 would signal every process this
        // user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting reaps the child and ensures it has let go of the database before main()
            // deletes the folder.
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same pid a second time.
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// The message of a framed answer when it is a success (status byte 1).
std::optional<std::string> successMessage(const std::string& body) {
    std::size_t at = 0;
    if (body.empty()) {
        return std::nullopt;
    }
    // A first byte other than 0 announces an optional field: a two-byte big-endian length and that
    // many bytes, all before the status byte. For 01 00 05 the status is at 3 + 5 = 8 and the
    // message starts at 9; for a first byte of 0 they are at 1 and 2.
    if (body[at++] != 0) {
        if (body.size() < 3) {
            return std::nullopt;
        }
        at = 3 + ((static_cast<unsigned char>(body[1]) << 8) | static_cast<unsigned char>(body[2]));
    }
    // Also catches a length that points past the end of the body.
    if (at >= body.size() || body[at] != 1) {
        return std::nullopt;
    }
    return body.substr(at + 1);
}

// One client with its kept-alive connection.
class Client {
  public:
    explicit Client(std::uint16_t port) : stream_(io_) {
        stream_.connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }

    // Gives nothing both for a failed connection and for an answer whose status byte is not 1; the
    // HTTP status itself is not looked at.
    std::optional<std::string> call(int method, const std::string& body,
                                    const std::string& token = {}) {
        http::request<http::string_body> request{http::verb::post, "/api/" + std::to_string(method),
                                                 11};
        request.set(http::field::host, "127.0.0.1");
        if (!token.empty()) {
            request.set("playertoken", token);
        }
        request.body() = body;
        // Sets Content-Length from the body, so it must come after the body is assigned.
        request.prepare_payload();
        boost::beast::error_code error;
        http::write(stream_, request, error);
        http::response<http::string_body> response;
        if (!error) {
            http::read(stream_, buffer_, response, error);
        }
        if (error) {
            return std::nullopt;
        }
        return successMessage(response.body());
    }

  private:
    // Declared before stream_, which is constructed from it and must be destroyed first.
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    // Kept between calls because a read may take in more bytes than one response needs, and the
    // next read has to start with them.
    boost::beast::flat_buffer buffer_;
};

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
    velloro::messages::ConnectArgs args;
    args.set_game_id(kGame);
    args.set_connection_id(kConnection);
    args.set_user_id(clientId(i));
    // Proves the user id with an HMAC keyed by the connection secret; the secret itself is not
    // sent.
    args.set_auth(devserver::hmacSha256Hex(kSecret, clientId(i)));
    const auto answer = client.call(velloro::api::kConnect, velloro::encodeRequestBody(args));
    velloro::messages::ConnectOutput output;
    if (!answer || !output.ParseFromString(*answer)) {
        return std::nullopt;
    }
    return output.token();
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
