#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include "server/http/ClientAddress.h"
#include "server/http/HttpStream.h"
#include "server/http/HttpTypes.h"
#include "server/metrics/ServerMetrics.h"
#include "server/net/PeerConnections.h"

namespace devserver {

// One accepted HTTP/1.1 connection: reads requests one after another (keep-alive), answers each
// through the handler, and closes when the client or the answer asks for it. A request that
// cannot be read is answered with an error status before the connection closes; it never just
// vanishes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    // `serial` is where the requests that do not answer on any thread are answered, when the
    // session runs on a pool of threads; without it every request is answered where it is read.
    // With `tls`, the connection speaks TLS: its handshake comes before the first request.
    HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<RequestHandler> handler,
                std::optional<boost::asio::any_io_executor> serial = std::nullopt,
                boost::asio::ssl::context* tls = nullptr);

    // Counts the connection as open while the session lives.
    void countAs(ServerMetrics::Held held) { counted_ = std::move(held); }
    // Starts reading the first request.
    void start();
    // Closes the connection at once; whatever completes later is dropped without reaching the
    // handler, so the handler may go away right after.
    void shutdown();
    // Closes the connection if it is waiting for a request and has read nothing of it; from
    // any thread.
    void closeIfIdle();
    // Whether it waits for a request and has read nothing of it (a glance from any thread).
    bool idle() const { return idle_; }
    // Holds the connection's place among its peer's connections for as long as it lives.
    void holdPlace(std::shared_ptr<const void> place) { place_ = std::move(place); }
    // For a connection of a trusted proxy: each request moves the connection's place to the
    // client it is forwarded for (the address the throttles use), and a client that holds its
    // share already is answered 429 and the connection closed.
    void placeByForwardedClient(std::shared_ptr<PeerConnections> peers, ProxySettings proxies);

  private:
    void readRequest();
    void onRead(boost::beast::error_code error);
    // Whether the request's forwarded client may use the connection (always, for a connection
    // that is not a proxy's).
    bool placedForClient(const ServerRequest& request, const std::string& peer);
    void answer(const ServerRequest& request, const RequestContext& context,
                const Respond& respond);
    void reply(ServerResponse response, bool keepAlive);
    void onWritten(bool keepAlive, boost::beast::error_code error);
    // Stops sending, then reads and throws away what the client still sends (a body the server
    // refused) for a while, so that the client reads the answer instead of a reset connection.
    void lingerAndClose();
    void drain();
    void close();

    HttpStream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::shared_ptr<RequestHandler> handler_;
    std::optional<boost::asio::any_io_executor> serial_;
    std::vector<char> drainBuffer_;
    std::size_t drained_ = 0;
    std::atomic<bool> shutDown_ = false;
    std::atomic<bool> idle_ = false;
    std::shared_ptr<const void> place_;
    std::shared_ptr<PeerConnections> forwardedPeers_;
    ProxySettings proxies_;
    // The client whose place the connection holds, for a proxy's connection.
    std::string placedClient_;
    ServerMetrics::Held counted_;
};

}  // namespace devserver
