#pragma once

// A devserver on ephemeral loopback ports and a small blocking HTTP client for the server's
// tests. The server answers on its own thread, so the client simply waits for each answer; the
// socket deadline only bounds a broken test, it is never what a test waits for.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <google/protobuf/message.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/dynamic_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/ResponseFrame.h"
#include "platform/runtime/Clock.h"
#include "server/DevServer.h"
#include "server/faults/FaultHooks.h"
#include "tests/server/TestDatabase.h"

namespace devserver::testing {

// What the server answered to one HTTP request.
struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One request on a fresh connection to the loopback port.
inline HttpAnswer request(std::uint16_t port, boost::beast::http::verb verb,
                          const std::string& target, const std::string& body = {},
                          const std::map<std::string, std::string>& headers = {}) {
    namespace http = boost::beast::http;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) {
        req.set(name, value);
    }
    if (verb == http::verb::post || !body.empty()) {
        req.body() = body;
        req.prepare_payload();
    }
    http::write(stream, req);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    const auto& res = parser.get();
    HttpAnswer answer;
    answer.status = static_cast<int>(res.result_int());
    for (const auto& field : res) {
        answer.headers[std::string(field.name_string())] = std::string(field.value());
    }
    answer.body = res.body();
    boost::beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    return answer;
}

inline HttpAnswer get(std::uint16_t port, const std::string& target,
                      const std::map<std::string, std::string>& headers = {}) {
    return request(port, boost::beast::http::verb::get, target, {}, headers);
}

inline HttpAnswer post(std::uint16_t port, const std::string& target, const std::string& body,
                       const std::map<std::string, std::string>& headers = {}) {
    return request(port, boost::beast::http::verb::post, target, body, headers);
}

// A framed API answer taken apart: the optional new token, the status and the message bytes.
struct ApiAnswer {
    bool framed = false;
    std::optional<std::string> token;
    bool success = false;
    std::string message;

    // The message decoded as the given output or error type.
    template <typename Message>
    Message as() const {
        Message decoded;
        EXPECT_TRUE(decoded.ParseFromString(message)) << "not a " << decoded.GetTypeName();
        return decoded;
    }
};

inline ApiAnswer unframe(const std::string& body) {
    ApiAnswer answer;
    const std::optional<velloro::ResponseFrame> frame = velloro::ResponseFrame::parse(body);
    if (!frame) {
        return answer;
    }
    answer.framed = true;
    answer.token = frame->token;
    answer.success = frame->isOutput;
    answer.message = std::string(frame->message);
    return answer;
}

// The code and text of any error message (every one starts with these two fields).
struct ErrorFields {
    int code = -1;
    std::string message;
};

inline ErrorFields errorOf(const ApiAnswer& answer) {
    EXPECT_FALSE(answer.success) << "expected an error message";
    const auto error = answer.as<velloro::messages::ConnectError>();
    return ErrorFields{error.error_code(), error.message()};
}

// A devserver for one test: a fresh database (see TestDatabase.h), ephemeral ports, a manual clock
// that starts at a fixed date, and a cheap password cost.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        startServer(config());
    }
    void TearDown() override { server.stop(); }

    // The configuration that a test may change before calling startServer itself.
    DevServerConfig config() {
        DevServerConfig config;
        config.httpPort = 0;
        config.roomPort = 0;
        config.databasePath = testDatabase();
        config.clock = clock;
        config.passwordCost = PasswordHasher::Cost{10, 8, 1};
        config.game.connections.push_back({"trusted", "the connection secret"});
        config.injectFaults = true;
        return config;
    }

    void startServer(DevServerConfig config) {
        server.stop();
        ports = server.start(std::move(config));
    }

    // Moves the server's clock on the server's thread.
    void advanceClock(double ms) {
        server.withStorage([&](Storage&) { clock->advance(ms); });
    }

    HttpAnswer postApi(int method, const std::string& body,
                       const std::optional<std::string>& token = std::nullopt) {
        std::map<std::string, std::string> headers;
        if (token) {
            headers["playertoken"] = *token;
        }
        return post(ports.http, "/api/" + std::to_string(method), body, headers);
    }

    // One API call with an args message, as the client library sends it.
    ApiAnswer call(int method, const google::protobuf::Message& args,
                   const std::optional<std::string>& token = std::nullopt) {
        const HttpAnswer http = postApi(method, velloro::encodeRequestBody(args), token);
        EXPECT_EQ(http.status, 200);
        const ApiAnswer answer = unframe(http.body);
        EXPECT_TRUE(answer.framed) << "not a framed answer";
        return answer;
    }

    std::shared_ptr<platform::runtime::ManualClock> clock = [] {
        auto clock = std::make_shared<platform::runtime::ManualClock>();
        clock->set(1.7e12);
        return clock;
    }();
    DevServer server;
    DevServerPorts ports;
};

}  // namespace devserver::testing
