// Measures: the memory the devserver's room server holds for each joined, idle room connection
// (heap in use and resident size, before and after its players have joined two to a "Play"
// room), for as many connections as this process may hold descriptors, up to 20,000.
//
// The players live in a child process, so the server's descriptors are its own. Both processes
// raise their soft descriptor limit to the hard one; when that limit is below what the count
// needs, the run says so and holds fewer. The kernel's socket buffers are not process memory and
// are not counted.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RoomBenchSupport.h"
#include "platform/runtime/Log.h"

namespace {

using room_bench::RoomServer;

constexpr std::size_t WANTED_CONNECTIONS = 20'000;
// Descriptors a process needs besides its connections: standard streams, the listener, the
// event loop's own, the pipes to the other process.
constexpr std::size_t SPARE_DESCRIPTORS = 32;

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The child: joins every key, says how many joined, then holds them until the parent closes
// its end of `release`.
[[noreturn]] void holdPlayers(std::uint16_t port,
                              const std::vector<std::pair<std::string, std::string>>& keys,
                              int report, int release) {
    room_bench::raiseDescriptorLimit();
    boost::asio::io_context io;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> players;
    for (const auto& [first, second] : keys) {
        auto a = room_bench::join(io, port, first);
        auto b = a ? room_bench::join(io, port, second) : nullptr;
        if (!a || !b) {
            break;
        }
        players.push_back(std::move(a));
        players.push_back(std::move(b));
    }
    const std::size_t joined = players.size();
    (void)!write(report, &joined, sizeof joined);
    char done = 0;
    (void)!read(release, &done, 1);
    _exit(0);
}

void BM_DevServerIdleRoomConnections(benchmark::State& state) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
    const std::size_t limit = room_bench::raiseDescriptorLimit();
    const std::size_t connections =
        std::min(WANTED_CONNECTIONS, (limit - SPARE_DESCRIPTORS) / 2 * 2);
    if (connections < WANTED_CONNECTIONS) {
        std::fprintf(stderr,
                     "idle room connections: the descriptor limit of %zu caps the run at %zu "
                     "connections instead of %zu\n",
                     limit, connections, WANTED_CONNECTIONS);
    }
    for (auto _ : state) {
        const std::size_t heapBefore = heapInUse();
        const std::size_t residentBefore = residentBytes();
        devserver::RoomServiceLimits roomLimits;
        // Every key is issued before the players come, so the registry may hold them all.
        roomLimits.maxPendingKeys = connections;
        roomLimits.maxRooms = connections / 2;
        auto server = std::make_unique<RoomServer>(roomLimits);
        const auto keys = server->issuePairKeys(connections / 2);

        int report[2];
        int release[2];
        if (pipe(report) != 0 || pipe(release) != 0) {
            state.SkipWithError("no pipe to the players' process");
            return;
        }
        // Forked before the server's thread starts, so the child inherits no lock held by it.
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            close(release[1]);
            holdPlayers(server->port(), keys, report[1], release[0]);
        }
        close(report[1]);
        close(release[0]);
        server->run();
        std::size_t joined = 0;
        if (read(report[0], &joined, sizeof joined) != sizeof joined) {
            joined = 0;
        }
        const std::size_t heapAfter = heapInUse();
        const std::size_t residentAfter = residentBytes();
        close(release[1]);
        waitpid(child, nullptr, 0);
        close(report[0]);
        server.reset();

        if (joined == 0) {
            state.SkipWithError("no player joined");
            return;
        }
        const auto per = [joined](std::size_t before, std::size_t after) {
            return after > before
                       ? static_cast<double>(after - before) / static_cast<double>(joined)
                       : 0.0;
        };
        state.counters["connections"] = static_cast<double>(joined);
        state.counters["heap_per_connection_bytes"] = per(heapBefore, heapAfter);
        state.counters["resident_per_connection_bytes"] = per(residentBefore, residentAfter);
        state.counters["capped_by_descriptor_limit"] = connections < WANTED_CONNECTIONS ? 1 : 0;
    }
}
BENCHMARK(BM_DevServerIdleRoomConnections)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
