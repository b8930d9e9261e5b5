#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"

namespace realtime_test {

// A small room server on 127.0.0.1 and an ephemeral port, run on the test's own io_context. It
// reads the first byte and the join message of every connection, answers the join as told and
// records everything each connection sent.
class RoomServerStub {
  public:
    // How the server answers a join.
    struct JoinAnswer {
        // None sends no answer at all.
        std::optional<velloro::Message> result = velloro::Message("velloro.joinresult", true);
    };

    struct Peer {
        boost::asio::ip::tcp::socket socket;
        velloro::MessageBytes raw;
        velloro::BinarySerializer decoder;
        std::vector<velloro::Message> messages;
        bool sawFirstByte = false;
        bool ended = false;
        std::array<std::uint8_t, 4096> chunk{};

        explicit Peer(boost::asio::io_context& io) : socket(io) {}
    };

    explicit RoomServerStub(boost::asio::io_context& io);
    ~RoomServerStub();
    RoomServerStub(const RoomServerStub&) = delete;
    RoomServerStub& operator=(const RoomServerStub&) = delete;

    int port() const;
    // "127.0.0.1:<port>".
    std::string address() const;

    void answerJoinsWith(JoinAnswer answer) { answer_ = std::move(answer); }

    // The connections accepted so far, in order.
    const std::vector<std::unique_ptr<Peer>>& peers() const { return peers_; }
    // Messages the peer sent after its first byte, join included.
    const std::vector<velloro::Message>& messagesOf(std::size_t peer) const {
        return peers_.at(peer)->messages;
    }
    // Sends raw bytes to a peer.
    void sendBytes(std::size_t peer, velloro::MessageBytes bytes);
    // Sends an encoded message to a peer.
    void send(std::size_t peer, const velloro::Message& message);
    // Closes a peer's connection in order.
    void hangUp(std::size_t peer);
    // Resets a peer's connection.
    void reset(std::size_t peer);
    // Stops listening; connections already made stay.
    void stopListening();

  private:
    void accept();
    void read(Peer& peer);

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    JoinAnswer answer_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace realtime_test
