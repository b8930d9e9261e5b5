/*
 * Runs one TCP connection at a time on the event loop: resolve, connect, then a read loop and a
 * write queue that continue from their own completions. Pending socket operations share ownership
 * of the object, so it outlives an owner that lets go meanwhile; timers hold it weakly. finish()
 * is the common end of a connection and raises generation_, and a completion that captured an
 * older number returns before touching any state. A reported ending runs finish(), copies its
 * handler, empties the set and calls the copy last, so the owner may reconnect from inside the
 * notice.
 */
#include "platform/runtime/TcpSocket.h"

#include <algorithm>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

using boost::asio::ip::tcp;

constexpr std::size_t kReadChunk = 64 * 1024;
// Reading pauses while this much waits unread, so a fast peer cannot grow the buffer forever.
constexpr std::size_t kMaxUnread = 1024 * 1024;
constexpr std::size_t kMaxHostLength = 253;

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == ':' || c == '[' || c == ']';
}

}  // namespace

// The constructor is private and so out of reach of make_shared; shared_from_this() needs a
// shared_ptr to own the socket before connect() runs.
std::shared_ptr<TcpSocket> TcpSocket::create(EventLoop& loop) {
    return std::shared_ptr<TcpSocket>(new TcpSocket(loop));
}

TcpSocket::TcpSocket(EventLoop& loop)
    : loop_(loop), resolver_(loop.io()), socket_(loop.io()), readBuffer_(kReadChunk) {}

TcpSocket::~TcpSocket() {
    cancelTimeout();
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void TcpSocket::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
}

// A negative time becomes 0, which makes connect() set no timer; an attempt already running keeps
// the timer it has.
void TcpSocket::setConnectTimeoutMs(double ms) {
    connectTimeoutMs_ = std::max(0.0, ms);
}

bool TcpSocket::isAcceptableHost(const std::string& host) {
    return !host.empty() && host.size() <= kMaxHostLength &&
           std::all_of(host.begin(), host.end(), isHostCharacter);
}

void TcpSocket::connect(const std::string& host, int port) {
    // Must come before generation_ is read: finish() raises it, and a number taken earlier would
    // make this attempt's own completions stale.
    finish();
    inbound_.clear();
    const std::uint64_t generation = generation_;
    auto self = shared_from_this();
    if (!isAcceptableHost(host) || port < 1 || port > 65535) {
        Log::debug(logLine("TcpSocket - connect(refused address, port ", port, ")"));
        // Told later, like every other notice, so the caller never sees it inside connect.
        loop_.post([self, generation] {
            if (!self->current(generation)) {
                return;
            }
            self->finish();
            const auto handler = self->handlers_.onSecurityError;
            self->handlers_ = {};
            if (handler) {
                handler("Invalid host or port");
            }
        });
        return;
    }
    if (connectTimeoutMs_ > 0) {
        // Weak, so a waiting timer does not keep the socket alive. The one timer covers both the
        // name lookup and the connecting, as it is cleared only when the connection is up or the
        // attempt ends.
        std::weak_ptr<TcpSocket> weak = self;
        timeout_ = loop_.setTimeout(connectTimeoutMs_, [weak, generation] {
            auto socket = weak.lock();
            if (socket && socket->current(generation)) {
                // The timer has fired, so its id is dropped before fail() reaches cancelTimeout(),
                // which would otherwise clear a timer that has already run.
                socket->timeout_.reset();
                socket->fail("Connection timed out");
            }
        });
    }
    resolver_.async_resolve(
        host, std::to_string(port),
        [self, generation](const boost::system::error_code& error,
                           tcp::resolver::results_type found) {
            if (!self->current(generation)) {
                return;
            }
            if (error) {
                self->fail(error.message());
                return;
            }
            boost::asio::async_connect(
                self->socket_, found,
                [self, generation](const boost::system::error_code& error, const tcp::endpoint&) {
                    if (!self->current(generation)) {
                        return;
                    }
                    if (error) {
                        self->fail(error.message());
                        return;
                    }
                    self->cancelTimeout();
                    self->open_ = true;
                    boost::system::error_code ignored;
                    // Turns off Nagle's algorithm, so small writes do not wait for earlier ones to
                    // be acknowledged. The connection works without the option, so an error is
                    // ignored.
                    self->socket_.set_option(tcp::no_delay(true), ignored);
                    self->startRead();
                    // Called through a copy: the handler may call close() or setHandlers(), which
                    // would otherwise destroy the function while it runs.
                    const auto handler = self->handlers_.onConnected;
                    if (handler) {
                        handler();
                    }
                });
        });
}

void TcpSocket::write(std::span<const std::uint8_t> bytes) {
    if (!open_ || closing_ || bytes.empty()) {
        return;
    }
    // The bytes are copied, so the caller's span need not outlive the call. With A in flight, B
    // and C wait here; A's completion removes A and starts B.
    outbound_.emplace_back(bytes.begin(), bytes.end());
    if (!writing_) {
        startWrite();
    }
}

std::uint8_t TcpSocket::readByte() {
    const std::uint8_t byte = inbound_.front();
    inbound_.pop_front();
    // A read paused at kMaxUnread has no completion to restart it, so taking bytes here or in
    // readBytes() has to.
    startRead();
    return byte;
}

std::vector<std::uint8_t> TcpSocket::readBytes(std::size_t count) {
    const std::size_t taken = std::min(count, inbound_.size());
    std::vector<std::uint8_t> bytes(inbound_.begin(),
                                    inbound_.begin() + static_cast<std::ptrdiff_t>(taken));
    inbound_.erase(inbound_.begin(), inbound_.begin() + static_cast<std::ptrdiff_t>(taken));
    startRead();
    return bytes;
}

void TcpSocket::close() {
    finish();
    inbound_.clear();
    handlers_ = {};
}

void TcpSocket::closeAfterWrites(double deadlineMs) {
    // outbound_ keeps its front entry until that write completes, so an empty queue means nothing
    // is in flight. A second call while closing closes at once.
    if (!open_ || closing_ || outbound_.empty()) {
        close();
        return;
    }
    closing_ = true;
    inbound_.clear();
    handlers_ = {};
    cancelTimeout();
    std::weak_ptr<TcpSocket> weak = shared_from_this();
    // generation_ is not raised here: the write in flight must stay current, so that its
    // completion can work through the queue and then close.
    const std::uint64_t generation = generation_;
    timeout_ = loop_.setTimeout(deadlineMs, [weak, generation] {
        auto socket = weak.lock();
        if (socket && socket->current(generation)) {
            socket->timeout_.reset();
            Log::debug("TcpSocket - closeAfterWrites() - the peer took too long");
            socket->close();
        }
    });
}

void TcpSocket::startRead() {
    // One read at a time, because reads share readBuffer_. The limit is checked before reading, so
    // the backlog can pass it by almost a chunk: with 1,048,575 bytes waiting, a read of 65,536
    // may still start and leave 1,114,111.
    if (!open_ || reading_ || inbound_.size() >= kMaxUnread) {
        return;
    }
    reading_ = true;
    const std::uint64_t generation = generation_;
    socket_.async_read_some(boost::asio::buffer(readBuffer_),
                            [self = shared_from_this(), generation](
                                const boost::system::error_code& error, std::size_t count) {
                                // A stale completion must not clear reading_, which may by now
                                // stand for a read of a newer connection.
                                if (!self->current(generation)) {
                                    return;
                                }
                                self->reading_ = false;
                                if (error == boost::asio::error::eof) {
                                    self->finish();
                                    const auto handler = self->handlers_.onClosed;
                                    // Emptied before the call, not after, so that handlers the
                                    // owner installs inside onClosed for a new connect() survive.
                                    self->handlers_ = {};
                                    if (handler) {
                                        handler();
                                    }
                                    return;
                                }
                                if (error) {
                                    self->fail(error.message());
                                    return;
                                }
                                self->inbound_.insert(
                                    self->inbound_.end(), self->readBuffer_.begin(),
                                    self->readBuffer_.begin() + static_cast<std::ptrdiff_t>(count));
                                // Reading goes on before the owner hears of the bytes, so a handler
                                // that throws leaves the rest for the next notice instead of
                                // stopping the socket.
                                self->startRead();
                                const auto handler = self->handlers_.onData;
                                if (handler) {
                                    handler();
                                }
                            });
}

void TcpSocket::startWrite() {
    writing_ = true;
    const std::uint64_t generation = generation_;
    // async_write completes only when the whole entry is sent or an error occurs, and reads from
    // the entry meanwhile. It therefore stays at the front until then; appending to a deque does
    // not move it.
    boost::asio::async_write(socket_, boost::asio::buffer(outbound_.front()),
                             [self = shared_from_this(), generation](
                                 const boost::system::error_code& error, std::size_t) {
                                 if (!self->current(generation)) {
                                     return;
                                 }
                                 self->writing_ = false;
                                 if (error) {
                                     self->fail(error.message());
                                     return;
                                 }
                                 self->outbound_.pop_front();
                                 if (!self->outbound_.empty()) {
                                     self->startWrite();
                                 } else if (self->closing_) {
                                     self->close();
                                 }
                             });
}

void TcpSocket::fail(const std::string& text) {
    Log::debug(logLine("TcpSocket - ioError(", text, ")"));
    finish();
    const auto handler = handlers_.onIoError;
    handlers_ = {};
    if (handler) {
        handler(text);
    }
}

// Leaves inbound_ and handlers_ to its callers: after the peer's close or an error the bytes
// already received can still be read, while connect() and close() drop them.
void TcpSocket::finish() {
    ++generation_;
    open_ = false;
    closing_ = false;
    reading_ = false;
    writing_ = false;
    outbound_.clear();
    cancelTimeout();
    resolver_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void TcpSocket::cancelTimeout() {
    if (timeout_) {
        loop_.clearTimer(*timeout_);
        timeout_.reset();
    }
}

}  // namespace platform::runtime
