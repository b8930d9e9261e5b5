#include "server/http/HttpListener.h"

#include <algorithm>
#include <chrono>

#include <boost/asio/strand.hpp>

#include "platform/runtime/Log.h"
#include "server/http/HttpSession.h"
#include "server/net/Listening.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;

HttpListener::HttpListener(boost::asio::io_context& io, const tcp::endpoint& endpoint,
                           std::shared_ptr<RequestHandler> handler,
                           std::shared_ptr<FaultHooks> faults,
                           std::optional<boost::asio::any_io_executor> serial)
    : io_(io),
      acceptor_(io),
      retryTimer_(io),
      handler_(std::move(handler)),
      faults_(std::move(faults)),
      serial_(std::move(serial)) {
    listenOn(acceptor_, endpoint);
}

std::uint16_t HttpListener::port() const {
    return acceptor_.local_endpoint().port();
}

void HttpListener::start() {
    accept();
}

void HttpListener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
    for (const auto& weak : sessions_) {
        if (const auto session = weak.lock()) {
            session->shutdown();
        }
    }
    sessions_.clear();
}

void HttpListener::accept() {
    // One accept waits at a time, so its handler never runs twice at once even on a pool.
    const auto executor =
        serial_ ? boost::asio::any_io_executor(boost::asio::make_strand(io_)) : io_.get_executor();
    acceptor_.async_accept(executor, [self = shared_from_this()](boost::system::error_code error,
                                                                 tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) {
            return;
        }
        if (error) {
            self->retryLater(error);
            return;
        }
        self->backoff_.succeeded();
        if (self->faults_->takeDroppedConnection()) {
            Log::info("HttpListener - accept(dropping the connection)");
            boost::system::error_code ignored;
            socket.close(ignored);
        } else if (auto place = self->placeFor(socket)) {
            const bool fromProxy = self->fromTrustedProxy(socket);
            auto session = std::make_shared<HttpSession>(
                std::move(socket), self->handler_, self->faults_, self->serial_, self->tls_.get());
            session->holdPlace(std::move(place));
            if (fromProxy) {
                session->placeByForwardedClient(self->peers_, *self->proxies_);
            }
            if (self->metrics_ != nullptr) {
                session->countAs(self->metrics_->openHttpConnection());
            }
            std::erase_if(self->sessions_, [](const auto& weak) { return weak.expired(); });
            if (self->closeIdleAt_ > 0 && self->sessions_.size() >= self->closeIdleAt_) {
                self->makeRoom();
            }
            self->sessions_.push_back(session);
            session->start();
        }
        self->accept();
    });
}

std::shared_ptr<const void> HttpListener::placeFor(tcp::socket& socket) {
    static const int kAnyPlace = 0;
    if (!peers_) {
        return std::shared_ptr<const void>(&kAnyPlace, [](const void*) {});
    }
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    auto place = error ? nullptr : peers_->open(peer.address());
    if (!place) {
        Log::debug("HttpListener - accept(the peer holds its share of connections)");
        boost::system::error_code ignored;
        socket.close(ignored);
    }
    return place;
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
    std::size_t closing = 0;
    for (std::size_t i = 0; i < sessions_.size() && closing < asked; ++i) {
        if (const auto session = sessions_[i].lock(); session && session->idle()) {
            session->closeIfIdle();
            ++closing;
        }
    }
}

void HttpListener::retryLater(const boost::system::error_code& error) {
    retryTimer_.expires_after(backoff_.failedNow("HttpListener", error.message()));
    retryTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& waited) {
        if (!waited && self->acceptor_.is_open()) {
            self->accept();
        }
    });
}

}  // namespace devserver
