// A room's relay while players sign in: one velloro-devserver process with its rooms (API and
// room server in one, held to two cores) carries a "Play" room whose first player sends a message
// every 10 ms to the second; first for 2 s alone, then while 12 clients sign in 10,000 distinct
// players through the same server. The figure is the delay from a message's write to its
// arrival at the other player (the longest and the 99th percentile, alone and during the
// sign-ins) beside the sign-ins per second; a server whose own thread waited on a sign-in's
// storage or hashing would show it as a delay of that length. On PostgreSQL (the benchmark's
// cluster) and on a SQLite file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "PgScaleSetup.h"
#include "bench/support/ServerProcesses.h"
#include "bridge/Message.h"
#include "bridge/RoomTypes.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/utils/BinarySerializer.h"
#include "bridge/utils/RoomProtocol.h"
#include "server/storage/Storage.h"

namespace {

using boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Measures delay by position, not by content. A writer thread stamps slot n of one array just
// before it writes message n, a listener thread stamps slot n of another when the nth fixed-length
// block has arrived, and the difference is the delay. The main thread takes both seats, starts the
// two threads and reads the writer's counter before and after the sign-ins, which splits the
// messages into two groups. Both threads must be joined before the arrays are read. A static
// initialiser registers one run per kind of storage.
constexpr int kSignIns = 10'000;
constexpr int kSignInClients = 12;
constexpr auto kInterval = std::chrono::milliseconds(10);  // below the rooms' rate limit
constexpr auto kAlone = std::chrono::seconds(2);
// Sizes the timestamp arrays and caps the writer: at one message per 10 ms it is reached after
// about 1,000 s.
constexpr int kMaxMessages = 100'000;

// The message of number `n`; every one has the same length, so the reader can cut the stream.
velloro::MessageBytes numbered(int n) {
    char digits[16];
    // Zero padding keeps the length constant: 42 becomes "000000000042", which with its terminator
    // takes 13 of the 16 bytes.
    std::snprintf(digits, sizeof digits, "%012d", n);
    velloro::MessageBytes bytes;
    velloro::BinarySerializer::appendMessage(bytes, velloro::Message("hand", digits));
    return bytes;
}

// A seat in the room: its join key asked of the API, then the room port joined with it.
std::unique_ptr<tcp::socket> takeSeat(boost::asio::io_context& io, bench::Client& client,
                                      const std::string& token, bool create) {
    std::optional<std::string> answer;
    std::string key;
    std::uint16_t port = 0;
    // The creating call has to succeed before the joining one is made, since both name the same
    // room id and the join request carries no room type.
    if (create) {
        velloro::messages::CreateJoinRoomArgs args;
        args.set_room_id("relay-during-signins");
        args.set_room_type(velloro::rooms::kMatchRoomType);
        answer =
            client.call(velloro::api::kCreateJoinRoom, velloro::encodeRequestBody(args), token);
        velloro::messages::CreateJoinRoomOutput output;
        // The endpoint count is checked here because endpoints(0) is read below.
        if (!answer || !output.ParseFromString(*answer) || output.endpoints_size() == 0) {
            return nullptr;
        }
        key = output.join_key();
        port = static_cast<std::uint16_t>(output.endpoints(0).port());
    } else {
        velloro::messages::JoinRoomArgs args;
        args.set_room_id("relay-during-signins");
        answer = client.call(velloro::api::kJoinRoom, velloro::encodeRequestBody(args), token);
        velloro::messages::JoinRoomOutput output;
        if (!answer || !output.ParseFromString(*answer) || output.endpoints_size() == 0) {
            return nullptr;
        }
        key = output.join_key();
        port = static_cast<std::uint16_t>(output.endpoints(0).port());
    }
    auto socket = std::make_unique<tcp::socket>(io);
    boost::system::error_code error;
    socket->connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), error);
    // Small messages would otherwise be held back by Nagle's algorithm, and that wait would be
    // counted as relay delay.
    socket->set_option(tcp::no_delay(true), error);
    // The policy byte goes out ahead of the join message, in the same write.
    velloro::MessageBytes join{velloro::protocol::kPolicyByte};
    velloro::BinarySerializer::appendMessage(
        join, velloro::Message(std::string(velloro::protocol::kJoin), key));
    boost::asio::write(*socket, boost::asio::buffer(join), error);
    // The accepting answer is encoded locally and compared byte for byte, so nothing is parsed.
    // Reading exactly its length also leaves the stream at the start of whatever the room sends
    // next, which the listener's counting depends on.
    const auto accepted = velloro::BinarySerializer::SerializeMessage(
        velloro::Message(std::string(velloro::protocol::kJoinResult), true));
    velloro::MessageBytes result(accepted.size());
    boost::asio::read(*socket, boost::asio::buffer(result), error);
    return error || result != accepted ? nullptr : std::move(socket);
}

// Both values stay 0 when there were no samples, so a 0 does not mean an instant delivery.
struct Delays {
    double longestMs = 0;
    double p99Ms = 0;
};

// Takes its own copy because it sorts. The 99th percentile is the element at size * 99 / 100: with
// 200 samples that is index 198, the second longest, and with 100 or fewer it is the longest
// itself.
Delays delaysOf(std::vector<double> ms) {
    if (ms.empty()) {
        return {};
    }
    std::sort(ms.begin(), ms.end());
    return {ms.back(), ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

void RelayDuringSignIns(benchmark::State& state, bool postgres) {
    pgscale::Setup& shared = pgscale::setup();
    if (postgres && !shared.problem.empty()) {
        state.SkipWithError(shared.problem.c_str());
        return;
    }
    const std::string location =
        postgres ? shared.location : (shared.folder / "relay-signins.db").string();
    {
        // Scoped so that this storage is closed before the server process opens the same location;
        // the secret has to be stored first for the sign-ins below to use it.
        devserver::Storage storage(location);
        storage.games().setConnectionSecret(pgscale::kGame, pgscale::kConnection, pgscale::kSecret);
    }
    const std::vector<int> cores(shared.serverCores.begin(),
                                 shared.serverCores.begin() + pgscale::serverCoresEach());
    for (auto _ : state) {
        const bench::ServerProcess server(BINARY_DIR "/server/velloro-devserver", location, cores,
                                          {"--no-console"});
        if (server.port() == 0) {
            state.SkipWithError("the devserver did not start");
            return;
        }
        bench::Client first(server.port());
        bench::Client second(server.port());
        const auto firstToken = bench::signIn(first, pgscale::kGame, pgscale::kConnection,
                                              pgscale::kSecret, "relay-first");
        const auto secondToken = bench::signIn(second, pgscale::kGame, pgscale::kConnection,
                                               pgscale::kSecret, "relay-second");
        // Declared before the sockets so that it outlives them. It is never run, as the sockets
        // are only used with blocking calls.
        boost::asio::io_context io;
        auto sender = firstToken ? takeSeat(io, first, *firstToken, true) : nullptr;
        auto reader = secondToken ? takeSeat(io, second, *secondToken, false) : nullptr;
        if (!sender || !reader) {
            state.SkipWithError("the two players could not take their seats");
            return;
        }

        // Allocated at full size up front: the threads write by index, and a growing vector would
        // move its elements under them.
        std::vector<Clock::time_point> sent(kMaxMessages);
        std::vector<Clock::time_point> arrived(kMaxMessages);
        std::atomic<int> written{0};
        std::atomic<bool> stop{false};
        const std::size_t length = numbered(0).size();
        std::thread writer([&] {
            auto next = Clock::now();
            for (int n = 0; n < kMaxMessages && !stop.load(); ++n) {
                std::this_thread::sleep_until(next);
                // Advances from the planned time, not the actual one, so a slow write does not
                // lower the average rate. If message 0 blocks for 35 ms, messages 1, 2 and 3
                // follow at once and message 4 goes at 40 ms.
                next += kInterval;
                const auto bytes = numbered(n);
                // Stamped before the write, so time spent blocked in it counts towards the delay.
                sent[static_cast<std::size_t>(n)] = Clock::now();
                boost::system::error_code error;
                boost::asio::write(*sender, boost::asio::buffer(bytes), error);
                if (error) {
                    break;
                }
                written = n + 1;
            }
        });
        std::atomic<int> read{0};
        std::thread listener([&] {
            velloro::MessageBytes bytes(length);
            for (int n = 0; n < kMaxMessages; ++n) {
                boost::system::error_code error;
                boost::asio::read(*reader, boost::asio::buffer(bytes), error);
                if (error) {
                    break;
                }
                arrived[static_cast<std::size_t>(n)] = Clock::now();
                read = n + 1;
            }
        });

        std::this_thread::sleep_for(kAlone);
        // A count, and so also the number of the first message that belongs to the sign-in phase.
        const int aloneUntil = written.load();
        std::atomic<int> next{0};
        std::atomic<int> failures{0};
        const auto signInsStart = Clock::now();
        std::vector<std::thread> players;
        for (int c = 0; c < kSignInClients; ++c) {
            players.emplace_back([&] {
                bench::Client client(server.port());
                // The shared counter hands each number to exactly one client, so no player name is
                // used twice in a run; a client stops at its first number past the end.
                for (int n = next++; n < kSignIns; n = next++) {
                    if (!bench::signIn(client, pgscale::kGame, pgscale::kConnection,
                                       pgscale::kSecret, "signin-" + std::to_string(n))) {
                        ++failures;
                    }
                }
            });
        }
        for (std::thread& player : players) {
            player.join();
        }
        const double signInSeconds =
            std::chrono::duration<double>(Clock::now() - signInsStart).count();
        // Taken before the writer is stopped, so messages written after the last sign-in are left
        // out of the figures.
        const int duringUntil = written.load();
        stop = true;
        writer.join();
        // The last messages arrive within moments; the socket's close ends the reader after.
        const auto readDeadline = Clock::now() + std::chrono::seconds(5);
        // The deadline keeps a lost message from hanging the run.
        while (read.load() < written.load() && Clock::now() < readDeadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        boost::system::error_code ignored;
        reader->shutdown(tcp::socket::shutdown_both, ignored);
        listener.join();

        // A message that never arrived would leave its slot at the clock's epoch and yield a
        // meaningless negative delay, so the run is rejected before any subtraction.
        if (failures.load() > 0 || read.load() < duringUntil) {
            state.SkipWithError("sign-ins failed or messages were lost");
            return;
        }
        std::vector<double> alone;
        std::vector<double> during;
        // With aloneUntil at 200, messages 0 to 199 count as alone and those from 200 on as
        // during.
        for (int n = 0; n < duringUntil; ++n) {
            const double ms =
                std::chrono::duration<double, std::milli>(arrived[static_cast<std::size_t>(n)] -
                                                          sent[static_cast<std::size_t>(n)])
                    .count();
            (n < aloneUntil ? alone : during).push_back(ms);
        }
        const Delays quiet = delaysOf(alone);
        const Delays busy = delaysOf(during);
        // Only the sign-in phase is reported as the time; server start, seating and the quiet
        // phase are excluded.
        state.SetIterationTime(signInSeconds);
        state.counters["signins_per_s"] = kSignIns / signInSeconds;
        state.counters["alone_longest_ms"] = quiet.longestMs;
        state.counters["alone_p99_ms"] = quiet.p99Ms;
        state.counters["during_longest_ms"] = busy.longestMs;
        state.counters["during_p99_ms"] = busy.p99Ms;
        state.counters["messages_during"] = static_cast<double>(during.size());
        state.SetLabel(shared.note);
    }
}

// The initialiser registers both variants during static initialisation. One iteration each,
// because a second would sign in the same names against the same location.
const bool registered = [] {
    for (const bool postgres : {true, false}) {
        benchmark::RegisterBenchmark(
            postgres ? "RelayDuringSignIns/postgres" : "RelayDuringSignIns/sqlite",
            RelayDuringSignIns, postgres)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
