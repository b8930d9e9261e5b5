#include "server/http/HttpListener.h"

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
    acceptor_.async_accept(
        executor, [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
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
            } else {
                auto session = std::make_shared<HttpSession>(std::move(socket), self->handler_,
                                                             self->faults_, self->serial_);
                if (self->metrics_ != nullptr) {
                    session->countAs(self->metrics_->openHttpConnection());
                }
                std::erase_if(self->sessions_, [](const auto& weak) { return weak.expired(); });
                self->sessions_.push_back(session);
                session->start();
            }
            self->accept();
        });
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
