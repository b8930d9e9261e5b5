/*
 * Runs a chain of asynchronous accepts on one listening socket: each handler passes its connection
 * on, then starts the next accept. A new socket goes through the optional screen and takes a place
 * in its peer's count before it reaches the callback given to start(). A failed accept sets a
 * timer instead, whose handler resumes the chain. Pending handlers keep the loop alive through
 * shared_from_this(), so a shared_ptr must own it before start().
 */
#include "server/net/AcceptLoop.h"

#include <boost/asio/strand.hpp>

#include "platform/runtime/Log.h"
#include "server/net/Listening.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

AcceptLoop::AcceptLoop(boost::asio::io_context& io, const tcp::endpoint& endpoint, std::string name,
                       bool strandEach)
    : io_(io), acceptor_(io), retryTimer_(io), name_(std::move(name)), strandEach_(strandEach) {
    listenOn(acceptor_, endpoint);
}

std::uint16_t AcceptLoop::port() const {
    return acceptor_.local_endpoint().port();
}

void AcceptLoop::start(Accepted accepted) {
    accepted_ = std::move(accepted);
    accept();
}

void AcceptLoop::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // Closing the acceptor ends a pending accept; a loop waiting out a failure has none, so its
    // timer must be cancelled too.
    retryTimer_.cancel();
}

void AcceptLoop::accept() {
    // One accept waits at a time, so its handler never runs twice at once even on a pool.
    const auto executor = strandEach_ ? boost::asio::any_io_executor(boost::asio::make_strand(io_))
                                      : boost::asio::any_io_executor(io_.get_executor());
    acceptor_.async_accept(
        executor, [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
            // An accept may have completed just before close(), with its handler still queued. It
            // then carries no abort error, and only the open check ends the chain.
            if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) {
                return;
            }
            if (error) {
                self->retryLater(error);
                return;
            }
            self->backoff_.succeeded();
            self->onAccepted(std::move(socket));
            self->accept();
        });
}

void AcceptLoop::onAccepted(tcp::socket socket) {
    if (screen_ && !screen_()) {
        Log::info(logLine(name_, " - accept(closing a connection that the screen refused)"));
        boost::system::error_code ignored;
        socket.close(ignored);
        return;
    }
    if (auto place = placeFor(socket)) {
        accepted_(std::move(socket), std::move(place));
    }
}

PeerConnections::Place AcceptLoop::placeFor(tcp::socket& socket) const {
    // A null place means refused, so with no limit set the place must still point at something;
    // its deleter does nothing.
    static const int kAnyPlace = 0;
    if (!peers_) {
        return PeerConnections::Place(&kAnyPlace, [](const void*) {});
    }
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    // The peer's address cannot be read if it has already disconnected; such a socket is closed
    // like one past its share.
    auto place = error ? nullptr : peers_->open(peer.address());
    if (!place) {
        Log::debug(logLine(name_, " - accept(the peer holds its share of connections)"));
        boost::system::error_code ignored;
        socket.close(ignored);
    }
    return place;
}

void AcceptLoop::retryLater(const boost::system::error_code& error) {
    retryTimer_.expires_after(backoff_.failedNow(name_, error.message()));
    retryTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& waited) {
        if (!waited && self->acceptor_.is_open()) {
            self->accept();
        }
    });
}

}  // namespace devserver
