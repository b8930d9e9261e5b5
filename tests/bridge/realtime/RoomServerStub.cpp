/*
 * Plays the server side of a room connection for tests: it listens on a loopback port, records and
 * decodes what peers send, and writes, closes or resets when told to. Accepting and reading start
 * themselves again after each completion and advance only while the given io_context runs. Peers
 * are addressed by index in the order of their acceptance. The accept and read handlers check a
 * shared flag, since they may still run after the stub is gone.
 */
#include "RoomServerStub.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

namespace realtime_test {

using boost::asio::ip::tcp;

RoomServerStub::RoomServerStub(boost::asio::io_context& io)
    : io_(io), acceptor_(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
    accept();
}

RoomServerStub::~RoomServerStub() {
    *alive_ = false;
    // Closing makes pending handlers complete later with an error; the flag, lowered first, keeps
    // them from touching members that no longer exist.
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (auto& peer : peers_) {
        peer->socket.close(ignored);
    }
}

int RoomServerStub::port() const {
    return acceptor_.local_endpoint().port();
}

std::string RoomServerStub::address() const {
    return "127.0.0.1:" + std::to_string(port());
}

void RoomServerStub::accept() {
    // Keeps the socket alive while the accept is pending and lets the handler move the peer into
    // the list afterwards.
    auto peer = std::make_shared<std::unique_ptr<Peer>>(std::make_unique<Peer>(io_));
    auto alive = alive_;
    acceptor_.async_accept((*peer)->socket, [this, peer,
                                             alive](const boost::system::error_code& error) {
        if (!*alive || error) {
            return;
        }
        // Refers to the Peer itself, so it stays valid when its owning pointer moves and when the
        // list grows.
        Peer& accepted = **peer;
        accepted.decoder.setMessageListener([this, &accepted](const velloro::MessageEvent& event) {
            accepted.messages.push_back(event.message);
            if (event.message.type() == "join" && answer_.result) {
                const velloro::MessageBytes bytes =
                    velloro::BinarySerializer::SerializeMessage(*answer_.result);
                // The write does not own its buffer; the completion handler holds the bytes until
                // it is done.
                auto held = std::make_shared<velloro::MessageBytes>(bytes);
                boost::asio::async_write(accepted.socket, boost::asio::buffer(*held),
                                         [held](const boost::system::error_code&, std::size_t) {});
            }
        });
        peers_.push_back(std::move(*peer));
        read(accepted);
        accept();
    });
}

void RoomServerStub::read(Peer& peer) {
    auto alive = alive_;
    peer.socket.async_read_some(
        boost::asio::buffer(peer.chunk),
        [this, &peer, alive](const boost::system::error_code& error, std::size_t count) {
            if (!*alive) {
                return;
            }
            if (error) {
                peer.ended = true;
                return;
            }
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t byte = peer.chunk[i];
                peer.raw.push_back(byte);
                // The first byte of a connection is kept in raw but not decoded: of five bytes
                // received, the decoder gets four.
                if (!peer.sawFirstByte) {
                    peer.sawFirstByte = true;
                    continue;
                }
                peer.decoder.AddByte(byte);
            }
            read(peer);
        });
}

void RoomServerStub::sendBytes(std::size_t peer, velloro::MessageBytes bytes) {
    auto held = std::make_shared<velloro::MessageBytes>(std::move(bytes));
    boost::asio::async_write(peers_.at(peer)->socket, boost::asio::buffer(*held),
                             [held](const boost::system::error_code&, std::size_t) {});
}

void RoomServerStub::send(std::size_t peer, const velloro::Message& message) {
    sendBytes(peer, velloro::BinarySerializer::SerializeMessage(message));
}

void RoomServerStub::hangUp(std::size_t peer) {
    boost::system::error_code ignored;
    peers_.at(peer)->socket.shutdown(tcp::socket::shutdown_both, ignored);
    peers_.at(peer)->socket.close(ignored);
}

void RoomServerStub::reset(std::size_t peer) {
    boost::system::error_code ignored;
    // Lingering for zero seconds makes the close abort the connection with a reset, unlike the
    // orderly shutdown in hangUp.
    peers_.at(peer)->socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    peers_.at(peer)->socket.close(ignored);
}

// Refuses new connections only; peers already accepted stay open.
void RoomServerStub::stopListening() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

}  // namespace realtime_test
