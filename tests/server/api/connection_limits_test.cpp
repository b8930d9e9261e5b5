#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "tests/server/ServerTestSupport.h"

namespace devserver::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Open connections of the test, each kept as long as the test holds it.
class ConnectionLimitsTest : public ServerTest {
  protected:
    std::unique_ptr<beast::tcp_stream> open(std::uint16_t port) {
        auto stream = std::make_unique<beast::tcp_stream>(io);
        stream->expires_after(std::chrono::seconds(30));
        stream->connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        return stream;
    }
    // Whether the server closed the connection (rather than leaving it open until the deadline,
    // which only bounds a broken test).
    static bool closedByServer(beast::tcp_stream& stream) {
        stream.expires_after(std::chrono::seconds(30));
        char byte = 0;
        beast::error_code error;
        stream.read_some(asio::buffer(&byte, 1), error);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }
    // Whether a request on the connection is answered.
    static bool answers(beast::tcp_stream& stream, const std::string& forwardedFor = "") {
        stream.expires_after(std::chrono::seconds(30));
        http::request<http::string_body> request{http::verb::get, "/health", 11};
        request.set(http::field::host, "127.0.0.1");
        if (!forwardedFor.empty()) {
            request.set("X-Forwarded-For", forwardedFor);
        }
        beast::error_code error;
        http::write(stream, request, error);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response, error);
        return !error && response.result_int() == 200;
    }

    asio::io_context io;
};

// One address keeps its share of the HTTP port's connections; one more is closed at once, and
// once one of its connections ends it may open another.
TEST_F(ConnectionLimitsTest, OneAddressHoldsItsShareOfHttpConnections) {
    auto limited = config();
    limited.maxHttpConnectionsPerAddress = 3;
    startServer(limited);
    std::vector<std::unique_ptr<beast::tcp_stream>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(open(ports.http));
        ASSERT_TRUE(answers(*held.back())) << i;
    }
    auto extra = open(ports.http);
    EXPECT_TRUE(closedByServer(*extra)) << "past the address's share";
    EXPECT_TRUE(answers(*held.front())) << "the connections it holds still serve";

    held.pop_back();
    bool admitted = false;
    // The server notices the close on its own time: a few tries, each a real round trip.
    for (int attempt = 0; attempt < 200 && !admitted; ++attempt) {
        auto again = open(ports.http);
        admitted = answers(*again);
    }
    EXPECT_TRUE(admitted) << "a connection that ended gave its place back";
}

// Behind a load balancer every client comes through its connections: the balancer's own are not
// counted, and each of them counts for the client whose request it carries, so one client
// behind the balancer holds no more than one that comes directly.
TEST_F(ConnectionLimitsTest, ATrustedProxysConnectionsCountForTheClientsTheyCarry) {
    auto behindProxy = config();
    behindProxy.maxHttpConnectionsPerAddress = 2;
    behindProxy.proxies.trustedProxies = parseProxyList("127.0.0.1");
    startServer(behindProxy);
    std::vector<std::unique_ptr<beast::tcp_stream>> proxysOwn;
    for (int i = 0; i < 5; ++i) {
        proxysOwn.push_back(open(ports.http));
        EXPECT_TRUE(answers(*proxysOwn.back())) << "the balancer's own request " << i;
    }
    std::vector<std::unique_ptr<beast::tcp_stream>> carrying;
    for (int i = 0; i < 2; ++i) {
        carrying.push_back(open(ports.http));
        ASSERT_TRUE(answers(*carrying.back(), "203.0.113.9")) << i;
    }
    auto third = open(ports.http);
    EXPECT_FALSE(answers(*third, "203.0.113.9")) << "past the forwarded client's share";
    EXPECT_TRUE(closedByServer(*third));
    EXPECT_TRUE(answers(*open(ports.http), "203.0.113.10")) << "another client is not held up";
    EXPECT_TRUE(answers(*proxysOwn.front(), "203.0.113.10"))
        << "a connection of the balancer's own takes a client's place when it carries one";

    EXPECT_TRUE(answers(*carrying.front(), "198.51.100.1"))
        << "a connection that carries another client moves to that client";
    EXPECT_TRUE(answers(*open(ports.http), "203.0.113.9"))
        << "and gives the place of the one before back";
}

// Near the descriptor limit a new connection makes room by closing idle ones, the oldest
// first; a connection in the middle of a request is left alone.
TEST_F(ConnectionLimitsTest, IdleConnectionsGiveWayFirstNearTheLimit) {
    auto crowded = config();
    crowded.maxHttpConnectionsPerAddress = 0;
    crowded.closeIdleHttpConnectionsAt = 4;
    startServer(crowded);
    std::vector<std::unique_ptr<beast::tcp_stream>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(open(ports.http));
        ASSERT_TRUE(answers(*held.back())) << i;
    }
    auto newcomer = open(ports.http);
    EXPECT_TRUE(answers(*newcomer));
    EXPECT_TRUE(closedByServer(*held.front())) << "the oldest idle connection was closed";
}

// The room port keeps each address to its share too: a flood of connections from one address
// is closed before it can hold the descriptors of everybody's rooms.
TEST_F(ConnectionLimitsTest, OneAddressHoldsItsShareOfRoomConnections) {
    auto limited = config();
    limited.maxRoomConnectionsPerAddress = 2;
    startServer(limited);
    const auto first = open(ports.room);
    const auto second = open(ports.room);
    auto third = open(ports.room);
    EXPECT_TRUE(closedByServer(*third));
}

}  // namespace
}  // namespace devserver::testing
