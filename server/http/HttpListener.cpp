/*
 * Turns each accepted socket into a running HttpSession. The accept loop hands over the socket
 * with its place in the peer's share, and serve() gives the session all it needs before starting
 * it. The listener keeps weak references only, so a session lives by its own pending operations,
 * and the list serves just to shut sessions down or to close idle ones.
 */
#include "server/http/HttpListener.h"

#include <algorithm>

#include "platform/runtime/Log.h"
#include "server/http/HttpSession.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;

HttpListener::HttpListener(boost::asio::io_context& io, const tcp::endpoint& endpoint,
                           std::shared_ptr<RequestHandler> handler,
                           std::optional<boost::asio::any_io_executor> serial)
    : accepting_(std::make_shared<AcceptLoop>(io, endpoint, "HttpListener", serial.has_value())),
      handler_(std::move(handler)),
      serial_(std::move(serial)) {}

std::uint16_t HttpListener::port() const {
    return accepting_->port();
}

void HttpListener::start() {
    // The listener owns the accept loop, so a strong reference in the callback could keep both
    // alive for good.
    accepting_->start([weak = weak_from_this()](tcp::socket socket, PeerConnections::Place place) {
        if (const auto self = weak.lock()) {
            self->serve(std::move(socket), std::move(place));
        }
    });
}

void HttpListener::close() {
    accepting_->close();
    for (const auto& weak : sessions_) {
        if (const auto session = weak.lock()) {
            session->shutdown();
        }
    }
    sessions_.clear();
}

void HttpListener::serve(tcp::socket socket, PeerConnections::Place place) {
    // Asked before the move below: a moved-from socket has no remote endpoint to read.
    const bool fromProxy = fromTrustedProxy(socket);
    auto session = std::make_shared<HttpSession>(std::move(socket), handler_, serial_, tls_.get());
    session->holdPlace(std::move(place));
    if (fromProxy) {
        session->placeByForwardedClient(peers_, *proxies_);
    }
    if (metrics_ != nullptr) {
        session->countAs(metrics_->openHttpConnection());
    }
    // Erasing keeps the order of acceptance, so the oldest stay in front for makeRoom(), and the
    // count covers living sessions only.
    std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    if (closeIdleAt_ > 0 && sessions_.size() >= closeIdleAt_) {
        makeRoom();
    }
    sessions_.push_back(session);
    session->start();
}

bool HttpListener::fromTrustedProxy(const tcp::socket& socket) const {
    if (!peers_ || !proxies_ || proxies_->trustedProxies.empty()) {
        return false;
    }
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    return !error &&
           std::any_of(proxies_->trustedProxies.begin(), proxies_->trustedProxies.end(),
                       [&](const AddressRange& range) { return range.contains(peer.address()); });
}

void HttpListener::makeRoom() {
    // A tenth of the connections at most, so that a crowd of busy ones is not all asked again
    // at every accept.
    const std::size_t asked = std::max<std::size_t>(1, closeIdleAt_ / 10);
    Log::info(platform::runtime::logLine("HttpListener - accept(", sessions_.size(),
                                         " connections open: closing idle ones)"));
    // With closeIdleAt_ at 200 at most 20 sessions are asked, with 5 still one. This counts
    // sessions asked, not closed: closeIfIdle() looks again later.
    std::size_t closing = 0;
    for (std::size_t i = 0; i < sessions_.size() && closing < asked; ++i) {
        if (const auto session = sessions_[i].lock(); session && session->idle()) {
            session->closeIfIdle();
            ++closing;
        }
    }
}

}  // namespace devserver
