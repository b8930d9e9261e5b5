#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/runtime/Clock.h"
#include "server/net/AcceptLoop.h"
#include "server/net/PeerConnections.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/RoomSession.h"

namespace devserver {

// The realtime room server: accepts connections on the room port and gives each a RoomSession
// that joins it to a room of the registry.
class RoomListener : public std::enable_shared_from_this<RoomListener> {
  public:
    // Binds and listens at once (port 0 picks a free port); throws ListenError (a
    // boost::system::system_error that names the address).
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
    // Refuses connections past each peer's share (closes them at once).
    void limitPeers(std::shared_ptr<PeerConnections> peers) {
        accepting_->limitPeers(std::move(peers));
    }

  private:
    void admit(boost::asio::ip::tcp::socket socket, PeerConnections::Place place);
    // Closes the connections that have not joined in time, and the oldest waiting one while
    // there are too many.
    void makeRoomForWaiting();

    std::shared_ptr<AcceptLoop> accepting_;
    RoomRegistry& registry_;
    const platform::runtime::Clock& clock_;
    RoomSessionLimits limits_;
    std::uint64_t nextConnectionId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<RoomSession>> sessions_;
    // The connections that had not joined when last looked at, oldest first, with the server's
    // time when each was accepted.
    std::map<std::uint64_t, double> waiting_;
    // Each connection's place among its peer's connections.
    std::map<std::uint64_t, PeerConnections::Place> places_;
};

}  // namespace devserver
