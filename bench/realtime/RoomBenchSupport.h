#pragma once

// The room server of the devserver on a thread of its own, and blocking clients that join it,
// for the room benchmarks.
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "bridge/utils/RoomProtocol.h"
#include "server/base/WallClock.h"
#include "server/rooms/RoomListener.h"
#include "server/rooms/RoomRegistry.h"

namespace room_bench {

using boost::asio::ip::tcp;

// Raises this process's soft limit of open descriptors to its hard limit; returns the limit.
inline std::size_t raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The devserver's room listener and registry with their real limits, except where a benchmark
// says otherwise, served by one I/O thread as velloro-devserver serves them.
class RoomServer {
  public:
    explicit RoomServer(devserver::RoomServiceLimits roomLimits = {},
                        devserver::RoomSessionLimits sessionLimits = {})
        : registry_(clock_, std::move(roomLimits)) {
        listener_ = std::make_shared<devserver::RoomListener>(
            io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0), registry_, clock_,
            sessionLimits);
        listener_->start();
    }
    ~RoomServer() {
        boost::asio::post(io_, [this] {
            listener_->close();
            io_.stop();
        });
        if (thread_.joinable()) {
            thread_.join();
        } else {
            io_.run();
        }
    }
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Join keys for both players of `count` new "Play" rooms, each player a user of its own.
    // Call before run().
    std::vector<std::pair<std::string, std::string>> issuePairKeys(std::size_t count) {
        std::vector<std::pair<std::string, std::string>> keys;
        for (std::size_t i = 0; i < count; ++i) {
            const auto room = registry_.createRoom("", "Play", false, {}, false).first;
            const std::string n = std::to_string(i);
            const auto first =
                room ? registry_.issueJoinKey(*room, "a" + n, {}).first : std::nullopt;
            const auto second =
                room ? registry_.issueJoinKey(*room, "b" + n, {}).first : std::nullopt;
            if (!first || !second) {
                break;
            }
            keys.emplace_back(*first, *second);
        }
        return keys;
    }

    void run() {
        thread_ = std::thread([this] { io_.run(); });
    }
    std::uint16_t port() const { return listener_->port(); }

  private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
        boost::asio::make_work_guard(io_);
    devserver::WallClock clock_;
    devserver::RoomRegistry registry_;
    std::shared_ptr<devserver::RoomListener> listener_;
    std::thread thread_;
};

// A blocking client that has joined with this key and read its accepting join result; none
// when the server refused it or the connection failed.
inline std::unique_ptr<tcp::socket> join(boost::asio::io_context& io, std::uint16_t port,
                                         const std::string& key) {
    using velloro::BinarySerializer;
    using velloro::Message;
    using velloro::MessageBytes;
    auto socket = std::make_unique<tcp::socket>(io);
    boost::system::error_code error;
    socket->connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), error);
    if (error) {
        return nullptr;
    }
    socket->set_option(tcp::no_delay(true), error);
    MessageBytes bytes{velloro::protocol::kPolicyByte};
    BinarySerializer::appendMessage(bytes, Message(std::string(velloro::protocol::kJoin), key));
    boost::asio::write(*socket, boost::asio::buffer(bytes), error);
    const MessageBytes accepted = BinarySerializer::SerializeMessage(
        Message(std::string(velloro::protocol::kJoinResult), true));
    MessageBytes answer(accepted.size());
    boost::asio::read(*socket, boost::asio::buffer(answer), error);
    if (error || answer != accepted) {
        return nullptr;
    }
    return socket;
}

}  // namespace room_bench
