#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "platform/runtime/EventLoop.h"

namespace platform::runtime {

// A TCP client socket on the event loop. It tells its owner, always on the event thread, that it
// connected, that bytes arrived, that the peer closed the link, or that an I/O or security error
// ended it. A close made by this side tells nothing. Received bytes wait in the socket until the
// owner reads them; more arrive only with the next data notice. Once the socket has ended (by
// either side, or an error) it lets go of its handlers, which frees what they hold; set them
// again before connecting anew.
class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
  public:
    struct Handlers {
        // The connection is open.
        std::function<void()> onConnected = {};
        // New bytes wait to be read.
        std::function<void()> onData = {};
        // The peer closed the link; the socket is closed now.
        std::function<void()> onClosed = {};
        // Connecting, reading or writing failed; the text says why. The socket is closed now.
        std::function<void(const std::string&)> onIoError = {};
        // The address was refused before any connection was tried; the socket is closed now.
        std::function<void(const std::string&)> onSecurityError = {};
    };

    // A closed socket on this loop; it must not outlive the loop.
    static std::shared_ptr<TcpSocket> create(EventLoop& loop);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Replaces the notice handlers; set them before connect.
    void setHandlers(Handlers handlers);
    // Without a connect notice within this time the attempt ends with an I/O error; the loop's
    // clock measures it. 0 waits as long as the system does. 20 000 ms unless set.
    void setConnectTimeoutMs(double ms);

    // Resolves the host and connects to the first of its addresses that answers. A host name
    // with characters no host name has, or a port outside 1..65535, is a security error.
    // Notices of an earlier connect of this socket end with this call.
    void connect(const std::string& host, int port);
    // Whether the socket is open (connected and not closed by either side, nor closing).
    bool connected() const { return open_ && !closing_; }

    // Queues the bytes and sends them in order; nothing when the socket is not open.
    void write(std::span<const std::uint8_t> bytes);
    // Bytes that were received and not yet read.
    std::size_t bytesAvailable() const { return inbound_.size(); }
    // Takes the next received byte; call only while bytesAvailable() is above 0.
    std::uint8_t readByte();
    // Takes up to `count` received bytes in order.
    std::vector<std::uint8_t> readBytes(std::size_t count);

    // Closes the socket without a notice; unread bytes are dropped. Nothing when already closed.
    void close();
    // Closes the socket without a notice once the bytes already queued are written, or after
    // `deadlineMs` on the loop's clock if the peer does not take them; unread bytes are dropped
    // and nothing more can be written meanwhile.
    void closeAfterWrites(double deadlineMs = 5000);
    // Whether closeAfterWrites is still writing what was queued.
    bool closing() const { return closing_; }

  private:
    explicit TcpSocket(EventLoop& loop);

    static bool isAcceptableHost(const std::string& host);
    void startRead();
    void startWrite();
    void fail(const std::string& text);
    void finish();
    void cancelTimeout();
    bool current(std::uint64_t generation) const { return generation == generation_; }

    EventLoop& loop_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::ip::tcp::socket socket_;
    Handlers handlers_;
    double connectTimeoutMs_ = 20000;
    std::optional<EventLoop::TimerId> timeout_;
    // Every connect and close starts a new generation; completions of an older one are stale.
    std::uint64_t generation_ = 0;
    bool open_ = false;
    std::vector<std::uint8_t> readBuffer_;
    std::deque<std::uint8_t> inbound_;
    std::deque<std::vector<std::uint8_t>> outbound_;
    bool reading_ = false;
    bool writing_ = false;
    bool closing_ = false;
};

}  // namespace platform::runtime
