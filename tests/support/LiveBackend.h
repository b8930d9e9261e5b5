#pragma once

// The client library against a real backend on loopback: a devserver on ephemeral ports (or any
// API address, such as a server process of a test's own), the client's side on a test's event
// loop, and simple users signed in through the API as a game's players are.
//
//     class LiveBank : public testsupport::LiveBackendTest {};
//     TEST_F(LiveBank, ...) {
//         auto client = backend->signIn("ana");          // a new user, signed in
//         client->bigDB().loadMyPlayerObject(..., ...);
//         ASSERT_TRUE(waitFor([&] { return loaded; }, "the player's object"));
//     }

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/Client.h"
#include "bridge/ClientSettings.h"
#include "bridge/LoopHandle.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/HTTPChannel.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "server/DevServer.h"
#include "tests/support/LoopWait.h"

namespace testsupport {

// Runs a test's loops until the condition holds.
using Waiter = std::function<::testing::AssertionResult(const std::function<bool()>&)>;

// A devserver's settings for a test: ephemeral loopback ports and the cheapest password cost.
inline devserver::DevServerConfig liveServerConfig() {
    devserver::DevServerConfig config;
    config.httpPort = 0;
    config.roomPort = 0;
    config.passwordCost = {10, 1, 1};
    return config;
}

// The client's side of a live backend on one event loop: its HTTP client and transport, the
// settings that its clients open with, and simple users signed in through the API.
class BackendClient {
  public:
    // Wraps the transport on its way to the HTTP client (a test that counts the calls).
    using TransportWrap = std::function<std::shared_ptr<velloro::HttpTransport>(
        std::shared_ptr<velloro::HttpTransport>)>;

    BackendClient(platform::runtime::EventLoop& loop, std::string apiBaseUrl,
                  const TransportWrap& wrap = {})
        : loop_(loop), http_(std::make_shared<platform::runtime::HttpClient>(loop.io())) {
        std::shared_ptr<velloro::HttpTransport> transport =
            std::make_shared<velloro::RuntimeHttpTransport>(http_);
        settings.apiBaseUrl = std::move(apiBaseUrl);
        settings.transport = wrap ? wrap(std::move(transport)) : std::move(transport);
        settings.eventLoop = velloro::LoopHandle::of(loop);
    }
    ~BackendClient() { http_->shutdown(); }
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    static std::string passwordOf(const std::string& username) {
        return "a-password-for-" + username;
    }

    // The session of a simple user: registered on first use, signed in with its password after.
    // `wait` runs the test's loops until the answer; a refusal fails the test and gives an empty
    // session.
    velloro::SessionValues sessionOf(const std::string& username, const Waiter& wait) {
        namespace messages = velloro::messages;
        velloro::HTTPChannel channel(settings.apiBaseUrl, settings.transport);
        std::optional<velloro::SessionValues> session;
        const auto opened = [&](const auto& output) {
            session = velloro::SessionValues{output.token(), output.user_id(), "", "", {}};
        };
        const auto refused = [&](const auto& error) {
            ADD_FAILURE() << "signing " << username << " in: " << error.message();
            session = velloro::SessionValues{};
        };
        if (registered_.insert(username).second) {
            messages::SimpleRegisterArgs args;
            args.set_game_id("zor-local");
            args.set_username(username);
            args.set_password(passwordOf(username));
            channel.request<messages::SimpleRegisterOutput, messages::SimpleRegisterError>(
                velloro::api::kSimpleRegister, args, opened, refused);
        } else {
            messages::SimpleConnectArgs args;
            args.set_game_id("zor-local");
            args.set_username_or_email(username);
            args.set_password(passwordOf(username));
            channel.request<messages::SimpleConnectOutput, messages::SimpleConnectError>(
                velloro::api::kSimpleConnect, args, opened, refused);
        }
        EXPECT_TRUE(wait([&] { return session.has_value(); })) << "signing " << username << " in";
        return session.value_or(velloro::SessionValues{});
    }
    velloro::SessionValues sessionOf(const std::string& username) {
        return sessionOf(username, ownLoop());
    }

    // A client of the simple user's session.
    std::shared_ptr<velloro::Client> signIn(const std::string& username, const Waiter& wait) {
        return velloro::Client::open(sessionOf(username, wait), nullptr, settings);
    }
    std::shared_ptr<velloro::Client> signIn(const std::string& username) {
        return signIn(username, ownLoop());
    }

    platform::runtime::EventLoop& loop() { return loop_; }
    const std::shared_ptr<platform::runtime::HttpClient>& http() const { return http_; }

    // What the clients open with: the API address, the transport and the loop.
    velloro::ClientSettings settings;

  private:
    Waiter ownLoop() {
        return [this](const std::function<bool()>& done) {
            return waitFor(loop_, done, "an answer of the backend");
        };
    }

    platform::runtime::EventLoop& loop_;
    std::shared_ptr<platform::runtime::HttpClient> http_;
    std::set<std::string> registered_;
};

// A devserver that answers on threads of its own and the client's side on the test's loop, on
// a manual clock that only the test moves.
class LiveBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        devserver::DevServerConfig config = liveServerConfig();
        configure(config);
        server.start(std::move(config));
        backend = std::make_unique<BackendClient>(loop, server.apiBaseUrl(), wrapTransport());
    }
    void TearDown() override {
        backend.reset();
        server.stop();
    }
    // A fixture of its own changes the server's settings here.
    virtual void configure(devserver::DevServerConfig&) {}
    // ... and wraps the client's transport here.
    virtual BackendClient::TransportWrap wrapTransport() { return {}; }

    // Runs the test's loop until `done()` holds.
    [[nodiscard]] ::testing::AssertionResult waitFor(
        const std::function<bool()>& done, std::string_view what = "an answer of the backend") {
        return testsupport::waitFor(loop, done, what);
    }

    platform::runtime::EventLoop loop{std::make_shared<platform::runtime::ManualClock>()};
    devserver::DevServer server;
    std::unique_ptr<BackendClient> backend;
};

}  // namespace testsupport
