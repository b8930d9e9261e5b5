// The room server on bytes from a hostile client. A well-behaved player waits in a room; the
// fuzzed client joins the same room with a valid key and then sends the input. The server must
// handle or refuse every input without a crash, keep the other player's connection, and once
// both have gone hold no player.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "bridge/utils/RoomProtocol.h"
#include "fuzz/InterruptedConnect.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Log.h"
#include "server/rooms/RoomListener.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/RoomTypeTable.h"

namespace {

using boost::asio::ip::tcp;
using devserver::RoomListener;
using devserver::RoomRegistry;

struct Server {
    Server() {
        clock.set(1.7e12);
        listener = std::make_shared<RoomListener>(
            io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0), registry, clock);
        listener->start();
    }
    ~Server() {
        listener->close();
        io.poll();
    }

    boost::asio::io_context io;
    platform::runtime::ManualClock clock;
    RoomRegistry registry{clock};
    std::shared_ptr<RoomListener> listener;
};

Server& server() {
    static Server instance;
    return instance;
}

// A socket connected to the listener, though the fuzzer's timers interrupt connects.
std::unique_ptr<tcp::socket> connectedSocket(Server& s) {
    const tcp::endpoint listener(boost::asio::ip::address_v4::loopback(), s.listener->port());
    auto socket = fuzzing::connectedDespiteInterrupts(s.io, [&](tcp::socket& fresh) {
        boost::system::error_code error;
        fresh.connect(listener, error);
        return error;
    });
    if (!socket) {
        std::abort();
    }
    return socket;
}

// A client socket that has sent the byte 0x00 and a join with a fresh key into the room.
std::unique_ptr<tcp::socket> joinedClient(Server& s, const std::string& roomId,
                                          const std::string& user) {
    auto [key, refused] = s.registry.issueJoinKey(roomId, user, {});
    if (!key) {
        std::abort();
    }
    auto socket = connectedSocket(s);
    velloro::MessageBytes bytes{velloro::protocol::kPolicyByte};
    velloro::BinarySerializer::appendMessage(
        bytes, velloro::Message(std::string(velloro::protocol::kJoin), *key));
    boost::asio::write(*socket, boost::asio::buffer(bytes));
    return socket;
}

void pump(Server& s, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        s.io.poll();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Off);
    Server& s = server();
    // Rooms that pairing made and nobody joined are let go after a while; let that while pass.
    s.clock.advance(11 * 60000.0);
    // Every type of the table, and one that no row names.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> names{"Lobby"};
        for (const devserver::RoomType& type : devserver::roomTypes()) {
            names.emplace_back(type.name);
        }
        return names;
    }();
    const std::string roomType = size > 0 ? types[data[0] % types.size()] : "Lobby";
    // A plain variable, not a structured binding: the lambda below captures it.
    const auto roomId = s.registry.createRoom("", roomType, false, {}, false).first;
    if (!roomId) {
        std::abort();
    }
    auto waiting = joinedClient(s, *roomId, "waiting-user");
    auto hostile = joinedClient(s, *roomId, "hostile-user");
    pump(s, 20);
    if (size > 1) {
        boost::system::error_code ignored;
        boost::asio::write(*hostile, boost::asio::buffer(data + 1, size - 1), ignored);
    }
    pump(s, 50);
    boost::system::error_code ignored;
    hostile->close(ignored);
    waiting->close(ignored);
    const auto settled = [&] {
        return s.listener->sessionCount() == 0 && s.registry.playersIn(*roomId) == 0;
    };
    for (int i = 0; i < 10000 && !settled(); ++i) {
        s.io.poll();
    }
    // A room that pairing made for the two stays until it expires; nothing else may remain.
    if (!settled() || s.registry.roomCount() > 1) {
        std::abort();
    }
    return 0;
}
