#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/runtime/EventLoop.h"
#include "server/DevServer.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/LoopWait.h"

namespace devserver::testing {
namespace {

namespace http = boost::beast::http;

// A keep-alive client on the loop's own io_context: every step happens when the loop is pumped.
struct LoopClient {
    // The handlers capture this, so the client must stay where it was built until they have run. A
    // failed connect leaves connected false, which the test sees as pumpUntil giving up.
    LoopClient(boost::asio::io_context& io, std::uint16_t port) : stream(io) {
        stream.async_connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port),
            [this](boost::beast::error_code error) { connected = !error; });
    }

    // Call it only when the previous exchange is done: request, buffer and response are members
    // because the asynchronous operations use them after send has returned.
    void send(const std::string& target) {
        done = false;
        outgoing = {http::verb::get, target, 11};
        outgoing.keep_alive(true);
        http::async_write(stream, outgoing, [this](boost::beast::error_code error, std::size_t) {
            if (error) {
                failed = done = true;
                return;
            }
            response = {};
            http::async_read(stream, buffer, response,
                             [this](boost::beast::error_code readError, std::size_t) {
                                 failed = static_cast<bool>(readError);
                                 done = true;
                             });
        });
    }

    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    http::request<http::empty_body> outgoing;
    http::response<http::string_body> response;
    bool connected = false;
    bool done = false;
    bool failed = false;
};

TEST(DevServerInLoopTest, AnswersOnlyWhileTheCallersLoopIsPumpedAndStopsCleanly) {
    platform::runtime::EventLoop loop(std::make_shared<platform::runtime::ManualClock>());
    DevServer server;
    DevServerConfig config;
    config.httpPort = 0;
    config.roomPort = 0;
    const auto ports = server.start(config, loop.io());
    ASSERT_NE(ports.http, 0);

    LoopClient client(loop.io(), ports.http);
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return client.connected; }, "the connection"));
    client.send("/health");
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return client.done; }, "the answer"));
    ASSERT_FALSE(client.failed);
    EXPECT_EQ(client.response.body(), "ok\n");

    // Storage is reached at once on the caller's thread.
    bool ran = false;
    server.withStorage([&](Storage&) { ran = true; });
    EXPECT_TRUE(ran);

    // Stopping while the client's connection is open and a request is on its way shuts the
    // session down; the loop goes on without touching the server that is gone.
    client.send("/health");
    server.stop();
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return client.done; }, "the end of the request"));
    EXPECT_TRUE(client.failed);
    for (int i = 0; i < 100; ++i) {
        loop.runOnce();
    }
}

}  // namespace
}  // namespace devserver::testing
