#include "server/rooms/RoomListener.h"

#include <vector>

#include "platform/runtime/Log.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {
// Connections held at once; beyond them new ones are closed at once. An idle connection costs the
// server little memory, so the bound is about what one process may hold in descriptors.
constexpr std::size_t MAX_SESSIONS = 20'000;
}  // namespace

RoomListener::RoomListener(boost::asio::io_context& io, const tcp::endpoint& endpoint,
                           RoomRegistry& registry, const platform::runtime::Clock& clock,
                           RoomSessionLimits limits)
    : io_(io), acceptor_(io), registry_(registry), clock_(clock), limits_(std::move(limits)) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
}

std::uint16_t RoomListener::port() const {
    return acceptor_.local_endpoint().port();
}

void RoomListener::start() {
    accept();
}

void RoomListener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // A copy: every session removes itself as it ends.
    std::vector<std::shared_ptr<RoomSession>> open;
    for (const auto& [id, session] : sessions_) {
        open.push_back(session);
    }
    for (const auto& session : open) {
        session->close("the server stops");
    }
    sessions_.clear();
}

void RoomListener::accept() {
    acceptor_.async_accept(
        io_, [self = shared_from_this()](boost::system::error_code error, tcp::socket socket) {
            if (error == boost::asio::error::operation_aborted || !self->acceptor_.is_open()) {
                return;
            }
            if (!error) {
                if (self->sessions_.size() >= MAX_SESSIONS) {
                    Log::warning("RoomListener - accept(too many connections; closing)");
                    boost::system::error_code ignored;
                    socket.close(ignored);
                } else {
                    const std::uint64_t id = self->nextConnectionId_++;
                    std::weak_ptr<RoomListener> weak = self;
                    auto session = std::make_shared<RoomSession>(
                        std::move(socket), self->registry_, self->clock_, self->limits_, id,
                        [weak, id](RoomSession&) {
                            if (auto listener = weak.lock()) {
                                listener->sessions_.erase(id);
                            }
                        });
                    self->sessions_.emplace(id, session);
                    session->start();
                }
            }
            self->accept();
        });
}

}  // namespace devserver
