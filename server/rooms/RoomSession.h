#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Clock.h"
#include "server/base/ServerDefaults.h"
#include "server/rooms/RoomLogic.h"
#include "server/rooms/RoomRegistry.h"

namespace devserver {

// What one room connection may cost the server; a client beyond any of them is disconnected.
struct RoomSessionLimits {
    // Bytes of one text or byte array, and values of one message.
    std::size_t maxValueBytes = 64 * 1024;
    std::size_t maxValuesPerMessage = 256;
    // Bytes queued to a client that does not read.
    std::size_t maxQueuedBytes = 1024 * 1024;
    // Messages per second on the server's clock, with bursts of up to maxBurst.
    double messagesPerSecond = 200;
    double maxBurst = 400;
    // Time allowed between the connection and its join message. The session's own timer counts
    // it in real time; the listener also closes, on the server's clock, connections that are
    // past it whenever a new one arrives.
    double joinTimeoutMs = kRoomJoinTimeoutMs;
    // Connections that have not joined yet, held at once; the oldest of them gives way to a
    // new one. Joined connections are bounded by the rooms' limits instead.
    std::size_t maxWaitingForJoin = kMaxRoomConnectionsWaitingForJoin;
};

// One client connection of the room server: it reads the byte 0x00 and the "join" message with
// its join key, answers with "velloro.joinresult", then hands every message to its room's logic.
// Bytes that do not decode, oversized values and floods end the connection; the server goes on.
class RoomSession final : public RoomPlayer, public std::enable_shared_from_this<RoomSession> {
  public:
    using OnEnd = std::function<void(RoomSession&)>;

    RoomSession(boost::asio::ip::tcp::socket socket, RoomRegistry& registry,
                const platform::runtime::Clock& clock, RoomSessionLimits limits,
                std::uint64_t connectionId, OnEnd onEnd);

    // Starts reading.
    void start();
    // Ends the connection now (leaving its room first); nothing when it has ended.
    void close(const std::string& why);

    // True once the join was accepted (until the connection ends).
    bool joined() const { return inRoom_; }

    std::uint64_t connectionId() const override { return connectionId_; }
    const std::string& userId() const override { return userId_; }
    void send(const velloro::Message& message) override;
    void closeAfterSending() override;

  private:
    void read();
    void readAvailable();
    void consume(std::span<const std::uint8_t> bytes);
    void onMessage(const velloro::Message& message);
    void join(const velloro::Message& message);
    void refuse(int code, const std::string& text);
    bool withinRate();
    bool withinSizeLimits(const velloro::Message& message) const;
    void write();
    void closeLater(const std::string& why);

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer joinTimer_;
    RoomRegistry& registry_;
    const platform::runtime::Clock& clock_;
    const RoomSessionLimits limits_;
    const std::uint64_t connectionId_;
    OnEnd onEnd_;
    velloro::BinarySerializer decoder_;
    bool sawFirstByte_ = false;
    bool joinSeen_ = false;
    bool inRoom_ = false;
    bool closed_ = false;
    bool closeWhenSent_ = false;
    std::string roomId_;
    std::string userId_;
    // Messages sent while a write is under way gather here and go out together in the next one,
    // so a busy connection makes one write per turn rather than one per message.
    velloro::MessageBytes pending_;
    velloro::MessageBytes writingNow_;
    bool writing_ = false;
    double tokens_;
    double lastRefillMs_;
};

}  // namespace devserver
