#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bridge/Client.h"
#include "bridge/StageView.h"
#include "server/DevServer.h"
#include "utils/velloro/Runtime.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

using boost::asio::ip::tcp;

// A loopback port that nothing listens on: taken from the system, then let go.
std::uint16_t closedPort() {
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

// A server that takes every connection and closes it at once, without a byte: one that is up
// but does not serve.
class ClosingServer {
  public:
    ClosingServer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {
        acceptNext();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ClosingServer() {
        io_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    void acceptNext() {
        acceptor_.async_accept([this](const boost::system::error_code& failed, tcp::socket peer) {
            if (!failed) {
                peer.close();
                acceptNext();
            }
        });
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// What a sign-in on this API address ends in: the error, or none when it signed in.
std::optional<VelloroError> signInError(const std::string& apiBaseUrl) {
    Runtime runtime(apiBaseUrl);
    std::optional<VelloroError> error;
    bool signedIn = false;
    Velloro::quickConnect().simpleConnect(
        headlessStage(), "zor-local", "nobody", "no-password", TextList{},
        [&](std::shared_ptr<Client>) { signedIn = true; },
        [&](const VelloroError& e) { error = e; });
    EXPECT_TRUE(
        runtime.runUntil([&] { return signedIn || error.has_value(); }, std::chrono::seconds(60)));
    return error;
}

TEST(RuntimeErrors, AFailedCallNamesTheServerItCouldNotUse) {
    devserver::DevServer server;
    devserver::DevServerConfig config;
    config.httpPort = 0;
    config.roomPort = 0;
    const std::string plain = "127.0.0.1:" + std::to_string(server.start(config).http);
    ClosingServer closing;
    const std::string refusing = "127.0.0.1:" + std::to_string(closedPort());
    const std::string silent = "127.0.0.1:" + std::to_string(closing.port());

    const struct {
        const char* what;
        std::string apiBaseUrl;
        std::string start;  // what the text begins with, after the prefix
        std::string says;   // and what it says of the failure
    } cases[] = {
        {"nothing listens", "http://" + refusing + "/api", refusing + ": ", "refused"},
        // Reset or end of stream, as the timing has it: the address is what matters.
        {"the server closes without answering", "http://" + silent + "/api", silent + ": ", ""},
        {"TLS spoken to a plain server", "https://" + plain + "/api", plain + ": ", "TLS"},
        {"a status other than 200", "http://" + plain + "/no-api-here",
         "The backend at " + plain + " answered with HTTP status 404", ""},
    };
    for (const auto& c : cases) {
        const std::optional<VelloroError> error = signInError(c.apiBaseUrl);
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->code(), 0) << c.what;
        EXPECT_EQ(error->message().rfind("[VelloroError] " + c.start, 0), 0u)
            << c.what << ": " << error->message();
        EXPECT_NE(error->message().find(c.says), std::string::npos)
            << c.what << ": " << error->message();
    }
    server.stop();
}

}  // namespace
}  // namespace velloro
