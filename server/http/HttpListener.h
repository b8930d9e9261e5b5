#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/http/HttpTypes.h"
#include "server/metrics/ServerMetrics.h"
#include "server/net/AcceptLoop.h"
#include "server/net/PeerConnections.h"

namespace devserver {

class HttpSession;

// Accepts HTTP connections on one address and gives each its own session.
class HttpListener : public std::enable_shared_from_this<HttpListener> {
  public:
    // Binds and listens at once (port 0 picks a free port); throws ListenError (a
    // boost::system::system_error that names the address).
    // With `serial`, `io` is run by a pool of threads: each session gets a strand of its own and
    // answers on `serial` what does not answer on any thread (see RequestHandler).
    HttpListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                 std::shared_ptr<RequestHandler> handler,
                 std::optional<boost::asio::any_io_executor> serial = std::nullopt);

    // Serves HTTPS with this context: every connection speaks TLS.
    void serveTls(std::shared_ptr<boost::asio::ssl::context> tls) { tls_ = std::move(tls); }
    // Refuses connections past each peer's share (closes them at once).
    void limitPeers(std::shared_ptr<PeerConnections> peers) {
        peers_ = peers;
        accepting_->limitPeers(std::move(peers));
    }
    // The trusted proxies' connections then count for the clients they forward, request by
    // request (see HttpSession::placeByForwardedClient).
    void judgeProxiedClients(ProxySettings proxies) { proxies_ = std::move(proxies); }
    // Sees each accepted connection first: false closes it before anything is read.
    void screenConnections(AcceptLoop::Screen screen) { accepting_->screen(std::move(screen)); }
    // Once this many connections are open, a new one first closes idle ones (those waiting for
    // a request), the oldest first, so that the process keeps descriptors for connections that
    // are busy. 0 closes none.
    void closeIdleAt(std::size_t connections) { closeIdleAt_ = connections; }

    // The port it listens on.
    std::uint16_t port() const;
    // Counts the open connections in the metrics, which must outlive the listener.
    void countConnectionsIn(ServerMetrics* metrics) { metrics_ = metrics; }
    // Starts accepting; call once, after construction.
    void start();
    // Stops accepting and shuts every open session down. On a pool of threads, call it once
    // they stopped.
    void close();

  private:
    // Gives an accepted connection its session.
    void serve(boost::asio::ip::tcp::socket socket, PeerConnections::Place place);
    // Whether the accepted connection is one of a trusted proxy whose clients are counted.
    bool fromTrustedProxy(const boost::asio::ip::tcp::socket& socket) const;
    // Asks the oldest idle sessions to close.
    void makeRoom();

    std::shared_ptr<AcceptLoop> accepting_;
    std::shared_ptr<RequestHandler> handler_;
    std::optional<boost::asio::any_io_executor> serial_;
    std::vector<std::weak_ptr<HttpSession>> sessions_;
    std::shared_ptr<PeerConnections> peers_;
    std::optional<ProxySettings> proxies_;
    std::size_t closeIdleAt_ = 0;
    ServerMetrics* metrics_ = nullptr;
    std::shared_ptr<boost::asio::ssl::context> tls_;
};

}  // namespace devserver
