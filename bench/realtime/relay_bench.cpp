// The devserver's room server relaying a match: pairs of raw clients in "Play" rooms, the first
// of each pair sending "hand" and the second reading it back from the server, every pair at
// once. The server runs on a thread of its own, as velloro-devserver does.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Log.h"
#include "server/WallClock.h"
#include "server/rooms/RoomListener.h"
#include "server/rooms/RoomRegistry.h"

namespace {

using boost::asio::ip::tcp;
using velloro::BinarySerializer;
using velloro::Message;
using velloro::MessageBytes;

struct RelayServer {
    RelayServer() {
        devserver::RoomSessionLimits limits;
        limits.messagesPerSecond = 1e12;
        limits.maxBurst = 1e12;
        listener = std::make_shared<devserver::RoomListener>(
            io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0), registry, clock, limits);
        listener->start();
    }
    ~RelayServer() {
        boost::asio::post(io, [this] {
            listener->close();
            io.stop();
        });
        if (thread.joinable()) {
            thread.join();
        }
    }
    void run() {
        thread = std::thread([this] { io.run(); });
    }

    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
        boost::asio::make_work_guard(io);
    devserver::WallClock clock;
    devserver::RoomRegistry registry{clock};
    std::shared_ptr<devserver::RoomListener> listener;
    std::thread thread;
};

// A blocking client that has joined with this key and read its join result.
std::unique_ptr<tcp::socket> join(boost::asio::io_context& io, int port, const std::string& key) {
    auto socket = std::make_unique<tcp::socket>(io);
    socket->connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
    socket->set_option(tcp::no_delay(true));
    MessageBytes bytes{0x00};
    BinarySerializer::appendMessage(bytes, Message("join", key));
    boost::asio::write(*socket, boost::asio::buffer(bytes));
    const MessageBytes accepted =
        BinarySerializer::SerializeMessage(Message("velloro.joinresult", true));
    MessageBytes answer(accepted.size());
    boost::asio::read(*socket, boost::asio::buffer(answer));
    return socket;
}

void BM_DevServerRelayPairs(benchmark::State& state) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
    const auto pairs = static_cast<int>(state.range(0));
    RelayServer server;
    std::vector<std::pair<std::string, std::string>> keys;
    for (int i = 0; i < pairs; ++i) {
        const auto [room, refused] = server.registry.createRoom("", "Play", false, {}, false);
        keys.emplace_back(*server.registry.issueJoinKey(*room, "a", {}).first,
                          *server.registry.issueJoinKey(*room, "b", {}).first);
    }
    server.run();
    boost::asio::io_context clientIo;
    std::vector<std::unique_ptr<tcp::socket>> senders;
    std::vector<std::unique_ptr<tcp::socket>> receivers;
    for (const auto& [first, second] : keys) {
        senders.push_back(join(clientIo, server.listener->port(), first));
        receivers.push_back(join(clientIo, server.listener->port(), second));
    }
    const MessageBytes hand = BinarySerializer::SerializeMessage(Message("hand", "102"));
    MessageBytes echo(hand.size());
    for (auto _ : state) {
        for (auto& sender : senders) {
            boost::asio::write(*sender, boost::asio::buffer(hand));
        }
        for (auto& receiver : receivers) {
            boost::asio::read(*receiver, boost::asio::buffer(echo));
        }
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_DevServerRelayPairs)->Arg(1)->Arg(16)->Arg(128)->UseRealTime();

}  // namespace
