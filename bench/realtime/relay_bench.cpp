// Measures: "hand" messages per second that the devserver's room server relays between the two
// players of many "Play" rooms, as a server's sustained rate: the room server runs in a process
// of its own held to one core (its one I/O thread does the relaying), and the players, in this
// process on the other cores, each send one message per write at a steady 150 a second, below
// the server's real rate limit (a burst of 400, then 200 a second), for seconds on end. The run
// reports the messages relayed per second, the messages offered per second, and the share of
// its core that the server used, so that a figure limited by the clients shows as such.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "RoomBenchSupport.h"
#include "bench/support/Cores.h"
#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Log.h"

namespace {

using boost::asio::ip::tcp;
using room_bench::RoomServer;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;

constexpr int kClientThreads = 8;
constexpr double kMessagesPerPlayerPerSecond = 150;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasured = std::chrono::seconds(4);

// The processor seconds a process has used (user and system), from /proc.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double user = 0;
    double system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stod(field);
        } else if (i == 15) {
            system = std::stod(field);
        }
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Player {
    std::unique_ptr<tcp::socket> socket;
    std::size_t received = 0;  // bytes
};

struct Counts {
    std::atomic<long> sent{0};
    std::atomic<long> receivedBytes{0};
};

// One client thread: its players each send one message per tick and read what has come.
void play(std::vector<Player>& players, const MessageBytes& message,
          std::chrono::steady_clock::time_point measureFrom,
          std::chrono::steady_clock::time_point end, Counts& counts) {
    const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / kMessagesPerPlayerPerSecond));
    std::vector<unsigned char> buffer(64 * 1024);
    long sent = 0;
    long received = 0;
    auto next = std::chrono::steady_clock::now();
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            break;
        }
        const bool measuring = now >= measureFrom;
        if (now >= next) {
            next += tick;
            for (Player& player : players) {
                boost::system::error_code error;
                boost::asio::write(*player.socket, boost::asio::buffer(message), error);
                if (!error && measuring) {
                    ++sent;
                }
            }
        }
        for (Player& player : players) {
            boost::system::error_code error;
            const std::size_t ready = player.socket->available(error);
            if (error || ready == 0) {
                continue;
            }
            const std::size_t got = player.socket->read_some(
                boost::asio::buffer(buffer.data(), std::min(ready, buffer.size())), error);
            if (!error && measuring) {
                received += static_cast<long>(got);
            }
        }
    }
    counts.sent += sent;
    counts.receivedBytes += received;
}

void BM_DevServerRelaySustained(benchmark::State& state) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
    const auto pairCount = static_cast<std::size_t>(state.range(0));
    const std::vector<int> cores = bench::ownCores();
    if (cores.size() < 3) {
        state.SkipWithError("needs three cores: one for the server, two for the players");
        return;
    }
    room_bench::raiseDescriptorLimit();
    auto server = std::make_unique<RoomServer>();
    const auto keys = server->issuePairKeys(pairCount);
    const std::uint16_t port = server->port();
    int stop[2];
    if (pipe(stop) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(stop[1]);
        bench::pin(0, {cores.front()});
        server->run();
        char c = 0;
        [[maybe_unused]] const auto gone = read(stop[0], &c, 1);
        _exit(0);
    }
    close(stop[0]);
    bench::pin(0, std::vector<int>(cores.begin() + 1, cores.end()));

    boost::asio::io_context io;
    std::vector<std::vector<Player>> shares(kClientThreads);
    std::size_t joined = 0;
    for (const auto& [first, second] : keys) {
        auto a = room_bench::join(io, port, first);
        auto b = room_bench::join(io, port, second);
        if (!a || !b) {
            break;
        }
        auto& share = shares[joined % kClientThreads];
        share.push_back({std::move(a)});
        share.push_back({std::move(b)});
        ++joined;
    }
    MessageBytes message;
    BinarySerializer::appendMessage(message, Message("hand", "101"));

    for (auto _ : state) {
        if (joined != pairCount) {
            state.SkipWithError("a player could not join its room");
            break;
        }
        Counts counts;
        const auto start = std::chrono::steady_clock::now();
        const auto measureFrom = start + kWarmUp;
        const auto end = measureFrom + kMeasured;
        std::vector<std::thread> clients;
        for (auto& share : shares) {
            clients.emplace_back([&share, &message, measureFrom, end, &counts] {
                play(share, message, measureFrom, end, counts);
            });
        }
        std::this_thread::sleep_until(measureFrom);
        const double cpuBefore = cpuSeconds(child);
        std::this_thread::sleep_until(end);
        const double cpuAfter = cpuSeconds(child);
        for (std::thread& client : clients) {
            client.join();
        }
        const double seconds = std::chrono::duration<double>(kMeasured).count();
        state.SetIterationTime(seconds);
        state.counters["relayed_per_s"] = static_cast<double>(counts.receivedBytes.load()) /
                                          static_cast<double>(message.size()) / seconds;
        state.counters["offered_per_s"] = static_cast<double>(counts.sent.load()) / seconds;
        state.counters["server_core_share"] = (cpuAfter - cpuBefore) / seconds;
        state.counters["rooms"] = static_cast<double>(pairCount);
    }
    shares.clear();
    close(stop[1]);
    waitpid(child, nullptr, 0);
    // The server's threads ran in the child only: this copy is let go without a stop.
    static_cast<void>(server.release());
}
BENCHMARK(BM_DevServerRelaySustained)
    ->Arg(16)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
