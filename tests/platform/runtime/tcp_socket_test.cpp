/*
 * Tests a TCP socket against a peer on the loopback interface, with both ends on one event loop,
 * so nothing moves unless the test runs the loop. The usual path is to create the socket, set its
 * handlers, connect, and then wait until both ends have seen the connection. Handlers write what
 * they are told into a record, and the tests compare that record with the exact notices expected.
 * Many tests run the loop some more after the expected event, to catch a notice too many. The
 * later ones cover throwing handlers, back-pressure, connect timeouts and ownership.
 */
#include "platform/runtime/TcpSocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "tests/support/LoopWait.h"

namespace platform::runtime {
namespace {

using boost::asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

// The far end: a listener on 127.0.0.1 and an ephemeral port, on the loop's own io_context, that
// accepts one connection and collects what arrives.
class LoopbackPeer {
  public:
    // The accept is started here but completes when the loop runs, so accepted() stays false until
    // then.
    explicit LoopbackPeer(EventLoop& loop)
        : acceptor_(loop.io(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)),
          peer_(loop.io()) {
        acceptor_.async_accept(peer_, [this](const boost::system::error_code& error) {
            if (!error) {
                accepted_ = true;
                read();
            }
        });
    }

    int port() const { return acceptor_.local_endpoint().port(); }
    bool accepted() const { return accepted_; }
    bool sawEnd() const { return sawEnd_; }
    const Bytes& received() const { return received_; }

    void send(Bytes bytes) {
        // The write finishes after send() has returned, so its handler shares ownership of the
        // bytes until then. Let one send finish before starting the next, as overlapping
        // async_write calls on one socket may mix their bytes.
        auto held = std::make_shared<Bytes>(std::move(bytes));
        boost::asio::async_write(peer_, boost::asio::buffer(*held),
                                 [held](const boost::system::error_code&, std::size_t) {});
    }
    // Closes the accepted connection, as a server that hangs up.
    void hangUp() {
        boost::system::error_code ignored;
        // Errors are ignored because the link may already be down. Closing also aborts the pending
        // read, which sets sawEnd_ on this side too.
        peer_.shutdown(tcp::socket::shutdown_both, ignored);
        peer_.close(ignored);
    }
    // Resets the connection instead of closing it in order.
    void reset() {
        boost::system::error_code ignored;
        // Lingering with a timeout of zero makes close() drop the connection with a TCP reset
        // instead of the orderly end that hangUp() gives.
        peer_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        peer_.close(ignored);
    }

  private:
    void read() {
        peer_.async_read_some(boost::asio::buffer(chunk_),
                              [this](const boost::system::error_code& error, std::size_t count) {
                                  // Any error counts as the end, so sawEnd() does not tell an
                                  // orderly close from a reset.
                                  if (error) {
                                      sawEnd_ = true;
                                      return;
                                  }
                                  // The bytes are copied out before the next read starts, since
                                  // that read reuses chunk_.
                                  received_.insert(received_.end(), chunk_.begin(),
                                                   chunk_.begin() + count);
                                  read();
                              });
    }

    tcp::acceptor acceptor_;
    tcp::socket peer_;
    std::array<std::uint8_t, 4096> chunk_{};
    Bytes received_;
    bool accepted_ = false;
    bool sawEnd_ = false;
};

// What the socket told, in order.
struct Notices {
    std::vector<std::string> log;
    Bytes data;

    // The handlers hold plain references, so this record and the socket must outlive the
    // callbacks. Capturing a shared_ptr instead would make the socket own itself through its
    // handlers. Incoming data goes to its own buffer and adds no log entry, so the log's size
    // counts connection events alone.
    TcpSocket::Handlers handlersFor(TcpSocket& socket) {
        return {
            .onConnected = [this] { log.push_back("connected"); },
            .onData =
                [this, &socket] {
                    const Bytes bytes = socket.readBytes(socket.bytesAvailable());
                    data.insert(data.end(), bytes.begin(), bytes.end());
                },
            .onClosed = [this] { log.push_back("closed"); },
            .onIoError = [this](const std::string& text) { log.push_back("io:" + text); },
            .onSecurityError =
                [this](const std::string& text) { log.push_back("security:" + text); },
        };
    }
};

class TcpSocketTest : public ::testing::Test {
  protected:
    // A few more iterations, to see that nothing further arrives.
    void settle() {
        for (int i = 0; i < 200; ++i) {
            loop.runOnce();
        }
    }
    std::shared_ptr<TcpSocket> connectedSocket(LoopbackPeer& peer, Notices& notices) {
        auto socket = TcpSocket::create(loop);
        // Set before connecting, so that the "connected" notice is recorded.
        socket->setHandlers(notices.handlersFor(*socket));
        socket->connect("127.0.0.1", peer.port());
        // Waits for both ends, since the system can complete a connect before the peer's accept
        // handler has run. EXPECT is used because ASSERT cannot return from a function that yields
        // a value.
        EXPECT_TRUE(
            testsupport::waitFor(loop, [&] { return socket->connected() && peer.accepted(); }));
        return socket;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventLoop loop{clock};
};

// A port that nothing listens on: bound once, then let go.
int unusedPort(EventLoop& loop) {
    tcp::acceptor probe(loop.io(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    // The port is read before the probe's destructor closes the listener; a connect made
    // afterwards is refused rather than left hanging.
    return probe.local_endpoint().port();
}

TEST_F(TcpSocketTest, BytesTravelBothWaysInOrder) {
    LoopbackPeer peer(loop);
    Notices notices;
    auto socket = connectedSocket(peer, notices);
    EXPECT_EQ(notices.log, std::vector<std::string>{"connected"});

    // Two writes of 1 and 6 bytes must arrive as one stream of 7. The leading zero and the bytes
    // above 0x7F show that data is not handled as text.
    socket->write(Bytes{0x00});
    socket->write(Bytes{0x81, 0xC4, 'j', 'o', 'i', 'n'});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return peer.received().size() == 7; }));
    EXPECT_EQ(peer.received(), (Bytes{0x00, 0x81, 0xC4, 'j', 'o', 'i', 'n'}));

    Bytes large(200000);
    // Values wrap at 256, so element 256 is 0 again. The size is far beyond one read, which makes
    // the order across many reads visible.
    std::iota(large.begin(), large.end(), 0);
    peer.send(large);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return notices.data.size() == large.size(); }));
    EXPECT_EQ(notices.data, large);
    EXPECT_TRUE(socket->connected());
}

TEST_F(TcpSocketTest, APeerThatHangsUpIsToldOnceAfterItsLastBytes) {
    LoopbackPeer peer(loop);
    Notices notices;
    auto socket = connectedSocket(peer, notices);
    peer.send(Bytes{1, 2, 3});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return notices.data.size() == 3; }));
    peer.hangUp();
    // The second entry is the end notice; settling afterwards would reveal a third.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return notices.log.size() == 2; }));
    settle();
    EXPECT_EQ(notices.log, (std::vector<std::string>{"connected", "closed"}));
    EXPECT_FALSE(socket->connected());
    // Writing to an ended socket is nothing, not a second notice.
    socket->write(Bytes{9});
    settle();
    EXPECT_EQ(notices.log.size(), 2u);
}

TEST_F(TcpSocketTest, AResetLinkIsAnIoError) {
    LoopbackPeer peer(loop);
    Notices notices;
    auto socket = connectedSocket(peer, notices);
    peer.reset();
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return notices.log.size() == 2; }));
    // rfind with position 0 is a prefix test. The system's wording after the prefix varies, so it
    // is not compared.
    EXPECT_EQ(notices.log[1].rfind("io:", 0), 0u) << notices.log[1];
    EXPECT_FALSE(socket->connected());
}

TEST_F(TcpSocketTest, NobodyListeningIsAnIoErrorWithItsReason) {
    Notices notices;
    auto socket = TcpSocket::create(loop);
    socket->setHandlers(notices.handlersFor(*socket));
    socket->connect("127.0.0.1", unusedPort(loop));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !notices.log.empty(); }));
    settle();
    ASSERT_EQ(notices.log.size(), 1u);
    // Longer than the bare prefix means that a reason was given.
    EXPECT_GT(notices.log[0].size(), std::string("io:").size());
    EXPECT_EQ(notices.log[0].rfind("io:", 0), 0u) << notices.log[0];
}

TEST_F(TcpSocketTest, AddressesNoHostHasAreSecurityErrorsToldLater) {
    struct Case {
        std::string host;
        int port;
    };
    // Valid ports run from 1 to 65535. Cut to 16 bits, 65536 would become 0 and -1 would become
    // 65535, so the range has to be checked on the full int.
    for (const Case& refused :
         {Case{"", 80}, Case{"evil host", 80}, Case{"a/b", 80}, Case{"127.0.0.1\r\n", 80},
          Case{"127.0.0.1", 0}, Case{"127.0.0.1", 65536}, Case{"127.0.0.1", -1}}) {
        Notices notices;
        auto socket = TcpSocket::create(loop);
        socket->setHandlers(notices.handlersFor(*socket));
        socket->connect(refused.host, refused.port);
        // The refusal must arrive from the loop, not from within connect(), so that a caller is
        // not called back in the middle of its own call.
        EXPECT_TRUE(notices.log.empty()) << "told inside connect";
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !notices.log.empty(); }));
        EXPECT_EQ(notices.log, std::vector<std::string>{"security:Invalid host or port"})
            << refused.host << ":" << refused.port;
    }
}

TEST_F(TcpSocketTest, ClosingTellsNothingAndThePeerSeesTheEnd) {
    LoopbackPeer peer(loop);
    Notices notices;
    auto socket = connectedSocket(peer, notices);
    peer.send(Bytes{1, 2, 3});
    // The loop does not run between the send and this close, so the three bytes cannot have been
    // delivered yet, and after the close they must not be.
    socket->close();
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return peer.sawEnd(); }));
    settle();
    EXPECT_EQ(notices.log, std::vector<std::string>{"connected"});
    EXPECT_TRUE(notices.data.empty());
    EXPECT_FALSE(socket->connected());
}

TEST_F(TcpSocketTest, BytesLeftUnreadByAThrowingHandlerComeWithTheNextNotice) {
    LoopbackPeer peer(loop);
    auto socket = TcpSocket::create(loop);
    Bytes taken;
    int notices = 0;
    socket->setHandlers({.onData = [&] {
        ++notices;
        while (socket->bytesAvailable() > 0) {
            const std::uint8_t byte = socket->readByte();
            if (byte == 0xEE) {
                // The bad byte has already been consumed when this throws, so it does not come
                // back with the next notice.
                throw std::runtime_error("bad byte");
            }
            taken.push_back(byte);
        }
    }});
    socket->connect("127.0.0.1", peer.port());
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return socket->connected() && peer.accepted(); }));

    peer.send(Bytes{1, 0xEE, 2, 3});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return notices == 1; }));
    EXPECT_EQ(taken, Bytes{1});
    // Of the four bytes sent, 1 was taken and 0xEE consumed, which leaves 2 and 3. The next notice
    // then finds them ahead of the new 4, so order is kept and the exception has not ended the
    // connection.
    EXPECT_EQ(socket->bytesAvailable(), 2u);

    peer.send(Bytes{4});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return taken.size() == 4; }));
    EXPECT_EQ(taken, (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(socket->connected());
}

TEST_F(TcpSocketTest, AnOwnerThatDoesNotReadHoldsBoundedBytesAndLosesNone) {
    LoopbackPeer peer(loop);
    auto socket = TcpSocket::create(loop);
    // With no handlers set nobody reads, so bytes pile up in the socket until it stops taking more
    // from the system.
    socket->setHandlers({});
    socket->connect("127.0.0.1", peer.port());
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return socket->connected() && peer.accepted(); }));

    Bytes flood(4 * 1024 * 1024);
    for (std::size_t i = 0; i < flood.size(); ++i) {
        // Seven is odd, so the pattern runs through all 256 byte values before repeating.
        flood[i] = static_cast<std::uint8_t>(i * 7);
    }
    peer.send(flood);
    settle();
    ASSERT_TRUE(
        testsupport::waitFor(loop, [&] { return socket->bytesAvailable() >= 1024 * 1024; }));
    settle();
    // The bound is 1,048,576 plus 65,536 bytes: the socket may pass 1 MiB by up to 64 KiB. The
    // rest of the 4 MiB has to wait in the system's buffers or at the sender.
    EXPECT_LE(socket->bytesAvailable(), 1024u * 1024u + 64u * 1024u);

    Bytes all;
    // The condition itself does the reading. Each check empties the socket, which makes room for
    // it to resume, until the whole flood has come through.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] {
        const Bytes part = socket->readBytes(socket->bytesAvailable());
        all.insert(all.end(), part.begin(), part.end());
        return all.size() == flood.size();
    }));
    EXPECT_EQ(all, flood);
}

TEST_F(TcpSocketTest, AConnectThatNeverAnswersTimesOutOnTheLoopClock) {
    // A listener that never accepts, with its backlog filled, leaves further connects hanging.
    tcp::acceptor silent(loop.io());
    silent.open(tcp::v4());
    silent.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    silent.listen(0);
    // The fillers must stay alive for the whole test, because destroying one would close it and
    // could free its place in the queue.
    std::vector<std::unique_ptr<tcp::socket>> fillers;
    for (int i = 0; i < 8; ++i) {
        fillers.push_back(std::make_unique<tcp::socket>(loop.io()));
        fillers.back()->async_connect(silent.local_endpoint(),
                                      [](const boost::system::error_code&) {});
    }
    // Lets the fillers occupy the backlog before the socket under test tries to connect.
    settle();

    Notices notices;
    auto socket = TcpSocket::create(loop);
    socket->setHandlers(notices.handlersFor(*socket));
    socket->setConnectTimeoutMs(5000);
    socket->connect("127.0.0.1", silent.local_endpoint().port());
    settle();
    // How a full backlog is treated depends on the system. Where the connect is answered or
    // refused at once there is no timeout to observe.
    if (!notices.log.empty() || socket->connected()) {
        GTEST_SKIP() << "this system answers connects beyond the backlog";
    }
    // 4900 ms stays below the limit of 5000; the further 200 ms cross it.
    loop.runFor(4900, 100);
    EXPECT_TRUE(notices.log.empty());
    loop.runFor(200, 100);
    EXPECT_EQ(notices.log, std::vector<std::string>{"io:Connection timed out"});
}

TEST_F(TcpSocketTest, ADroppedSocketWithALiveLinkIsFreed) {
    LoopbackPeer peer(loop);
    std::weak_ptr<TcpSocket> weak;
    {
        auto socket = TcpSocket::create(loop);
        weak = socket;
        // The handler owns the socket that owns the handler, a cycle that reference counting alone
        // cannot free. It is broken when the ended link makes the socket let go of its handlers.
        socket->setHandlers({.onData = [socket] { socket->readBytes(socket->bytesAvailable()); }});
        socket->connect("127.0.0.1", peer.port());
        ASSERT_TRUE(
            testsupport::waitFor(loop, [&] { return socket->connected() && peer.accepted(); }));
    }
    // The pending read and the handler keep it alive while the link lives...
    EXPECT_FALSE(weak.expired());
    peer.hangUp();
    // ...and it goes once the link has ended and the handlers were let go.
    EXPECT_TRUE(testsupport::waitFor(loop, [&] { return weak.expired(); }));
}

}  // namespace
}  // namespace platform::runtime
