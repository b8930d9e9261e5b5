// Measures: "hand" messages per second that the devserver's room server relays between the two
// players of many "Play" rooms, with its real per-connection limits, every player sending at
// once from client threads other than the server's.
//
// The rate limit allows a burst of 400 messages and 200 a second after that, so each player sends
// its share of the run as a few bursts that stay within it: the figure is what the server relays,
// never a count of messages it refused.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "RoomBenchSupport.h"
#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Log.h"

namespace {

using boost::asio::ip::tcp;
using room_bench::RoomServer;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;

constexpr int CLIENT_THREADS = 4;
// Messages each player sends per round, and rounds per run: 10 x 30 stays inside the burst of
// 400 that the server's rate limit allows each connection.
constexpr int MESSAGES_PER_ROUND = 30;
constexpr int ROUNDS = 10;

struct Pair {
    std::unique_ptr<tcp::socket> first;
    std::unique_ptr<tcp::socket> second;
};

// Both players of each pair send a burst to the other, then read the other's burst.
void playRound(std::vector<Pair>& pairs, std::size_t begin, std::size_t end,
               const MessageBytes& burst) {
    MessageBytes received(burst.size());
    for (std::size_t i = begin; i < end; ++i) {
        boost::asio::write(*pairs[i].first, boost::asio::buffer(burst));
        boost::asio::write(*pairs[i].second, boost::asio::buffer(burst));
    }
    for (std::size_t i = begin; i < end; ++i) {
        boost::asio::read(*pairs[i].first, boost::asio::buffer(received));
        boost::asio::read(*pairs[i].second, boost::asio::buffer(received));
    }
}

void BM_DevServerRelayManyRooms(benchmark::State& state) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
    const auto pairCount = static_cast<std::size_t>(state.range(0));
    room_bench::raiseDescriptorLimit();
    RoomServer server;
    const auto keys = server.issuePairKeys(pairCount);
    server.run();

    boost::asio::io_context clientIo;
    std::vector<Pair> pairs;
    for (const auto& [first, second] : keys) {
        auto a = room_bench::join(clientIo, server.port(), first);
        auto b = room_bench::join(clientIo, server.port(), second);
        if (!a || !b) {
            state.SkipWithError("a player could not join its room");
            return;
        }
        pairs.push_back({std::move(a), std::move(b)});
    }
    MessageBytes burst;
    for (int i = 0; i < MESSAGES_PER_ROUND; ++i) {
        BinarySerializer::appendMessage(burst, Message("hand", std::to_string(100 + i % 5)));
    }

    for (auto _ : state) {
        std::vector<std::thread> clients;
        const std::size_t share = (pairs.size() + CLIENT_THREADS - 1) / CLIENT_THREADS;
        for (std::size_t begin = 0; begin < pairs.size(); begin += share) {
            const std::size_t end = std::min(pairs.size(), begin + share);
            clients.emplace_back(
                [&pairs, &burst, begin, end] { playRound(pairs, begin, end, burst); });
        }
        for (std::thread& client : clients) {
            client.join();
        }
    }
    const auto relayed = static_cast<double>(state.iterations()) * static_cast<double>(pairCount) *
                         2 * MESSAGES_PER_ROUND;
    state.counters["relayed"] = benchmark::Counter(relayed, benchmark::Counter::kIsRate);
    state.counters["rooms"] = static_cast<double>(pairCount);
}
BENCHMARK(BM_DevServerRelayManyRooms)
    ->Arg(16)
    ->Arg(1000)
    ->Iterations(ROUNDS)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
