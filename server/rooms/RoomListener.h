#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/runtime/Clock.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/RoomSession.h"

namespace devserver {

// The realtime room server: accepts connections on the room port and gives each a RoomSession
// that joins it to a room of the registry.
class RoomListener : public std::enable_shared_from_this<RoomListener> {
  public:
    // Binds and listens at once (port 0 picks a free port); throws boost::system::system_error.
    // The registry and the clock must outlive the listener.
    RoomListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                 RoomRegistry& registry, const platform::runtime::Clock& clock,
                 RoomSessionLimits limits = {});

    // The port it listens on.
    std::uint16_t port() const;
    // Starts accepting.
    void start();
    // Stops accepting and ends every connection.
    void close();
    // The connections open now.
    std::size_t sessionCount() const { return sessions_.size(); }

  private:
    void accept();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    RoomRegistry& registry_;
    const platform::runtime::Clock& clock_;
    RoomSessionLimits limits_;
    std::uint64_t nextConnectionId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<RoomSession>> sessions_;
};

}  // namespace devserver
