#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "tests/support/LoopWait.h"

namespace platform::runtime {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A server that accepts, reads what arrives and writes one scripted text after the first bytes
// of a request, then keeps the connection open and says nothing more: the hostile or stalled
// server a client must not wait for forever.
class SilentServer {
  public:
    // Port 0 lets the system pick a free port, which port() then reports. The acceptor listens as
    // soon as it is constructed, so a client may connect before the loop has run.
    SilentServer(asio::io_context& io, std::string reply)
        : acceptor_(io, {asio::ip::make_address("127.0.0.1"), 0}), reply_(std::move(reply)) {
        accept();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    int accepted() const { return accepted_; }
    std::size_t bytesReceived() const { return received_; }

  private:
    void accept() {
        acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket peer) {
            if (error) {
                // Pending operations are aborted when the server is destroyed; returning here
                // leaves the dead object untouched and ends the accept chain.
                return;
            }
            ++accepted_;
            // The heap allocation keeps the socket's address stable when the vector grows, because
            // read() holds a reference to it across asynchronous calls.
            peers_.push_back(std::make_unique<tcp::socket>(std::move(peer)));
            read(*peers_.back());
            accept();
        });
    }
    void read(tcp::socket& peer) {
        // All connections share this buffer. That works because its contents are never looked at,
        // just counted.
        peer.async_read_some(asio::buffer(buffer_),
                             [this, &peer](const boost::system::error_code& error, std::size_t n) {
                                 if (error) {
                                     return;
                                 }
                                 // The count spans all connections, so the reply goes out once per
                                 // server object. A test that needs the reply again needs a new
                                 // server.
                                 if (received_ == 0 && !reply_.empty()) {
                                     asio::write(peer, asio::buffer(reply_));
                                 }
                                 // Counted after the blocking write, so whoever sees
                                 // bytesReceived() above zero knows that the reply has already
                                 // been handed to the socket.
                                 received_ += n;
                                 read(peer);
                             });
    }

    tcp::acceptor acceptor_;
    std::string reply_;
    std::vector<std::unique_ptr<tcp::socket>> peers_;
    std::array<char, 4096> buffer_{};
    int accepted_ = 0;
    std::size_t received_ = 0;
};

// Neither optional set means that the request is still pending.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    std::string message;
    bool done() const { return response || failure; }
};

class HttpClientLimitsTest : public ::testing::Test {
  protected:
    HttpClientLimitsTest() {
        HttpLimits limits;
        // The three time limits differ widely so that the moment of failure shows which of them
        // ended the request.
        limits.connectMs = 1000;
        limits.firstByteMs = 2000;
        limits.answerMs = 5000;
        limits.maxBodyBytes = 1024 * 1024;
        client.setLimits(limits);
    }

    // Both callbacks share ownership of the outcome, so one that runs late still writes to live
    // memory.
    std::shared_ptr<Outcome> get(const std::string& url) {
        auto outcome = std::make_shared<Outcome>();
        client.get(
            url, {}, [outcome](HttpResponse r) { outcome->response = std::move(r); },
            [outcome](HttpFailure f, std::string m) {
                outcome->failure = f;
                outcome->message = std::move(m);
            });
        return outcome;
    }
    // The order of these members matters: the client refers to the loop and must be destroyed
    // before it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventLoop loop{clock};
    HttpClient client{loop};
};

TEST_F(HttpClientLimitsTest, EveryWaitEndsAtItsLimitOnTheLoopsClock) {
    struct Case {
        const char* name;
        const char* scheme;
        std::string reply;  // what the server writes after the request's first bytes
        double limitMs;     // the limit that ends the wait, counted from the stall
        const char* what;
    };
    const Case cases[] = {
        // A TLS handshake that the server never answers is part of connecting.
        {"handshake never answered", "https", "", 1000, "connect"},
        {"request never answered", "http", "", 2000, "first answer byte"},
        {"answer drips and never ends", "http", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab",
         5000, "whole answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case starts with a zero byte count, without which the third case
        // would get no reply.
        SilentServer server(loop.io(), c.reply);
        const auto outcome =
            get(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/");
        // This wait comes first because a poll that finds nothing could also mean that the
        // connection has not started yet.
        ASSERT_TRUE(testsupport::waitFor(
            loop, [&] { return server.bytesReceived() > 0; }, "the request"));
        // poll() returns how many handlers it ran, so zero means that the client has taken in
        // whatever was sent and is now stalled.
        ASSERT_TRUE(testsupport::waitFor(
            loop, [&] { return loop.io().poll() == 0; }, "a quiet network"));

        // Looks 100 ms before and 100 ms after the limit: for 5000 that is at 4900 and 5100. The
        // dripping answer is thus still pending well past the 2000 ms first-byte limit, which its
        // early bytes have met.
        loop.runFor(c.limitMs - 100);
        EXPECT_FALSE(outcome->done()) << outcome->message;
        loop.runFor(200);
        ASSERT_TRUE(outcome->done());
        EXPECT_EQ(outcome->failure, HttpFailure::Transport);
        EXPECT_NE(outcome->message.find("timed out"), std::string::npos) << outcome->message;
        // All three cases fail with the same kind, so the text is what tells which wait ran out.
        EXPECT_NE(outcome->message.find(c.what), std::string::npos) << outcome->message;

        // Nothing calls back a second time once the connection is gone.
        loop.runFor(10000);
        ASSERT_TRUE(testsupport::waitFor(
            loop, [&] { return loop.io().poll() == 0; }, "a quiet network"));
    }
}

TEST_F(HttpClientLimitsTest, AnnouncedBodyBeyondTheLimitFailsAtOnce) {
    // The first body bytes come with the header, as a hostile server would send them.
    SilentServer server(loop.io(), "HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n" +
                                       std::string(1000, 'x'));
    const auto outcome = get("http://127.0.0.1:" + std::to_string(server.port()) + "/big");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return outcome->done(); }, "the outcome"));
    EXPECT_EQ(outcome->failure, HttpFailure::Transport);
    EXPECT_NE(outcome->message.find("limit"), std::string::npos) << outcome->message;
}

TEST_F(HttpClientLimitsTest, AnswerWithinTheLimitsArrives) {
    // The server keeps the connection open, so the client must finish by the announced length of 2
    // rather than wait for the end of the stream.
    SilentServer server(loop.io(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto outcome = get("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return outcome->done(); }, "the outcome"));
    ASSERT_TRUE(outcome->response) << outcome->message;
    EXPECT_EQ(outcome->response->body, "ok");
    // The limits of a finished request never fire.
    loop.runFor(10000);
}

TEST(HttpClientLifetime, AClientThatOutlivesItsLoopEndsItsRequestsWithTheLoop) {
    auto loop = std::make_unique<EventLoop>(std::make_shared<ManualClock>());
    auto server = std::make_unique<SilentServer>(loop->io(), "");
    auto client = std::make_unique<HttpClient>(*loop);
    bool called = false;
    client->get(
        "http://127.0.0.1:" + std::to_string(server->port()) + "/", {},
        [&](HttpResponse) { called = true; }, [&](HttpFailure, std::string) { called = true; });
    ASSERT_TRUE(testsupport::waitFor(
        *loop, [&] { return server->bytesReceived() > 0; }, "the request"));
    // The request waits with its time limits running on the loop when the loop goes first.
    server.reset();
    // The server went first because its sockets belong to this loop's io_context. The client still
    // holds its reference to the loop and has to cope with the loop being gone.
    loop.reset();
    // A request started after the loop's end must return quietly, even with empty callbacks.
    client->get("http://127.0.0.1:9/", {}, {}, {});
    client.reset();
    // Both callbacks set the flag, so this rules out a late failure notice as well as a response.
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace platform::runtime
