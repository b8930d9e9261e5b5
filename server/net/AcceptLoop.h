#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/net/AcceptBackoff.h"
#include "server/net/PeerConnections.h"

namespace devserver {

// Accepts the connections of one listening address, one accept waiting at a time, and hands each
// on with its place among its peer's connections. After a failed accept (out of descriptors,
// say) it waits ever longer before the next try (see AcceptBackoff). A connection past its
// peer's share, or one that the screen refuses, is closed at once, before anything is read.
class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
  public:
    // What becomes of a connection let in; the place is held for as long as the connection lives.
    using Accepted = std::function<void(boost::asio::ip::tcp::socket, PeerConnections::Place)>;
    // Sees each accepted connection first: false closes it.
    using Screen = std::function<bool()>;

    // Binds and listens at once (port 0 picks a free port); throws ListenError (a
    // boost::system::system_error that names the address). `name` names the listener in the log.
    // With `strandEach`, each accepted connection gets a strand of its own, for an io_context run
    // by a pool of threads.
    AcceptLoop(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
               std::string name, bool strandEach);

    // The port it listens on.
    std::uint16_t port() const;
    // Refuses connections past each peer's share.
    void limitPeers(std::shared_ptr<PeerConnections> peers) { peers_ = std::move(peers); }
    void screen(Screen screen) { screen_ = std::move(screen); }
    // Starts accepting; call once.
    void start(Accepted accepted);
    // Stops accepting.
    void close();

  private:
    void accept();
    void onAccepted(boost::asio::ip::tcp::socket socket);
    // The accepted connection's place among its peer's, or none (it is closed then).
    PeerConnections::Place placeFor(boost::asio::ip::tcp::socket& socket) const;
    void retryLater(const boost::system::error_code& error);

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    AcceptBackoff backoff_;
    std::string name_;
    bool strandEach_;
    Accepted accepted_;
    Screen screen_;
    std::shared_ptr<PeerConnections> peers_;
};

}  // namespace devserver
