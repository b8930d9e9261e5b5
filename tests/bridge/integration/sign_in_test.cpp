/*
 * Drives the static sign-in calls against an in-process devserver and checks both accepted and
 * refused outcomes. A fixture test starts a call whose callbacks fill `client` or `error`, then
 * pumps the loop until one of them is set. Between two sign-ins in one test, reset() has to clear
 * those fields, or the second wait would end on the first result. The EntryLifetime test stands
 * apart with its own server and loops, and checks that the static entry releases its transport and
 * room links when a loop ends.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Minilogo.h"
#include "bridge/Client.h"
#include "bridge/LoopHandle.h"
#include "bridge/generated/VelloroRegistrationError.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Stage.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Log.h"
#include "server/DevServer.h"
#include "server/base/Crypto.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

constexpr const char* kGame = "zor-local";

// libvelloro's static entry point on a real devserver at ephemeral loopback ports. The server
// answers on its own threads; the test runs the client's loop until the awaited callback ran.
class SignInAgainstDevServer : public testsupport::LiveBackendTest {
  protected:
    void SetUp() override {
        LiveBackendTest::SetUp();
        // This has to follow the base SetUp, since it needs the running server's address and the
        // backend's HTTP client.
        configureClient(server.apiBaseUrl());
        Minilogo::setShowLogo(true);
    }
    void configure(devserver::DevServerConfig& config) override {
        // A sign-in through "game-server" is accepted when its auth value is signed with this
        // secret, so the tests use the same text as their HMAC key.
        config.game.connections = {{"game-server", "connection-secret"}};
        // Stands in for the Kongregate check: user "k1" passes with the proof "ticket-of-k1" and
        // is returned as the verified id. Another proof, such as "forged", gives nullopt, which
        // the client sees as InvalidAuth.
        config.game.kongregateVerifier =
            [](const std::string& userId, const std::string& proof) -> std::optional<std::string> {
            if (proof == "ticket-of-" + userId)
                return userId;
            return std::nullopt;
        };
    }
    void TearDown() override {
        // The static settings hold a transport built on the backend's HTTP client, so they are
        // replaced before the base class takes the backend down.
        Velloro::configure(ClientSettings());
        LiveBackendTest::TearDown();
    }

    // The address is a parameter so that a test can also point the client at a server that has
    // stopped.
    void configureClient(const std::string& apiBaseUrl) {
        ClientSettings settings;
        settings.apiBaseUrl = apiBaseUrl;
        settings.clientAPI = "zor-it";
        settings.transport = std::make_shared<RuntimeHttpTransport>(backend->http());
        Velloro::configure(settings);
    }

    // Waits for the sign-in that the test started with these callbacks.
    void awaitOutcome() {
        // Both outcomes end the wait, so the caller still has to assert which of the two it got.
        ASSERT_TRUE(waitFor([&] { return client != nullptr || error.has_value(); },
                            "an answer from the devserver"));
    }

    ClientCallback onClient() {
        return [this](std::shared_ptr<Client> c) { client = std::move(c); };
    }
    FacebookClientCallback onFacebookClient() {
        return [this](std::shared_ptr<Client> c, const std::string& id) {
            client = std::move(c);
            facebookUserId = id;
        };
    }
    ErrorCallback onError() {
        // Storing into `error` copies the VelloroError part alone. The per-field texts of a
        // registration refusal would be lost that way, so a second, full copy is kept when the
        // error has that type; `error` is set in both cases.
        return [this](const VelloroError& e) {
            error = e;
            if (const auto* r = dynamic_cast<const VelloroRegistrationError*>(&e)) {
                registrationError = *r;
            }
        };
    }
    void reset() {
        client.reset();
        error.reset();
        registrationError.reset();
    }

    // Creates the user and the token directly in the devserver's storage, so the test needs no
    // Facebook login of its own. The token is issued for "zor-local-app", the application whose
    // tokens this game accepts.
    std::string facebookAccessToken(const std::string& name) {
        std::string token;
        server.withStorage([&](devserver::Storage& storage) {
            const auto user = storage.social().createUser(name, 0);
            token = storage.social().createToken(user.id, "zor-local-app", INT64_MAX / 2);
        });
        return token;
    }

    std::shared_ptr<platform::display::Stage> stage =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    std::shared_ptr<Client> client;
    std::string facebookUserId;
    std::optional<VelloroError> error;
    std::optional<VelloroRegistrationError> registrationError;
};

TEST_F(SignInAgainstDevServer, ConnectWithTheConnectionsSignature) {
    // The auth value is the hex HMAC-SHA256 of the user id, keyed with the connection's secret
    // from configure().
    const std::string auth = devserver::hmacSha256Hex("connection-secret", "player-7");
    Velloro::connect(stage, kGame, "game-server", "player-7", auth, onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    EXPECT_EQ(client->connectUserId(), "player-7");

    // Without this the client of the first sign-in would end the next wait at once, and the
    // refusal would be missed.
    reset();
    Velloro::connect(stage, kGame, "game-server", "player-7", "not-the-signature", onClient(),
                     onError());
    awaitOutcome();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::InvalidAuth());
}

TEST_F(SignInAgainstDevServer, RegisterThenSignInAsASimpleUser) {
    const auto quick = Velloro::quickConnect();
    quick.simpleRegister(stage, kGame, "ann", "secret-password-1", "ann@example.org", Arg{}, Arg{},
                         ValueMap{{"source", Value("test")}}, onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    // Kept to prove that the later password sign-in reaches the same account and does not create a
    // new one.
    const std::string registeredId = client->connectUserId();
    EXPECT_FALSE(registeredId.empty());

    reset();
    quick.simpleConnect(stage, kGame, "ann", "secret-password-1", onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    EXPECT_EQ(client->connectUserId(), registeredId);

    reset();
    quick.simpleConnect(stage, kGame, "ann", "wrong-password", onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::InvalidPassword());

    reset();
    // The name "ann" is taken but the address is new, so the refusal must carry a text for the
    // username and none for the email.
    quick.simpleRegister(stage, kGame, "ann", "secret-password-2", "other@example.org", Arg{},
                         Arg{}, Arg{}, onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(registrationError);
    EXPECT_FALSE(registrationError->usernameError().empty());
    EXPECT_TRUE(registrationError->emailError().empty());
}

TEST_F(SignInAgainstDevServer, FacebookAccessTokensOfTheGamesApplicationSignIn) {
    const std::string token = facebookAccessToken("Fay");
    // The game's user id is the Facebook id with "fb" in front, so a Facebook id of 12 would sign
    // in as "fb12".
    Velloro::quickConnect().facebookOAuthConnect(stage, kGame, token, "", Arg{}, onFacebookClient(),
                                                 onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    EXPECT_FALSE(facebookUserId.empty());
    EXPECT_EQ(client->connectUserId(), "fb" + facebookUserId);

    reset();
    // The storage holds no token with this text, so the server has to refuse it.
    Velloro::quickConnect().facebookOAuthConnect(stage, kGame, "token", onFacebookClient(),
                                                 onError());
    awaitOutcome();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::InvalidAuth());
}

TEST_F(SignInAgainstDevServer, KongregateThroughTheConfiguredVerifier) {
    Velloro::quickConnect().kongregateConnect(stage, kGame, "k1", "ticket-of-k1", onClient(),
                                              onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    EXPECT_EQ(client->partnerId(), "");

    reset();
    Velloro::quickConnect().kongregateConnect(stage, kGame, "k1", "forged", onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::InvalidAuth());
}

TEST_F(SignInAgainstDevServer, TheSessionChannelActsForTheSignedInUser) {
    Velloro::quickConnect().simpleRegister(stage, kGame, "bob", "secret-password-1", "", Arg{},
                                           Arg{}, Arg{}, onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(client) << error->message();
    bool written = false;
    // The write goes through the signed-in client's own session, so an answer shows that the
    // session is accepted for calls after the sign-in. `error` is still empty here because the
    // registration succeeded, and a refusal of the write would fill it.
    client->errorLog().writeError(
        "E", "details", "trace", ValueMap{}, [&] { written = true; }, onError());
    ASSERT_TRUE(
        waitFor([&] { return written || error.has_value(); }, "an answer from the devserver"));
    EXPECT_TRUE(written) << (error ? error->message() : "");
}

TEST_F(SignInAgainstDevServer, ACaptchaCanBeFetched) {
    std::optional<std::string> key;
    // The callback's second string is ignored; the key alone tells that a captcha was made.
    Velloro::quickConnect().simpleGetCaptcha(
        kGame, 120, 40, CaptchaCallback([&](const std::string& k, const std::string&) { key = k; }),
        onError());
    ASSERT_TRUE(waitFor([&] { return key.has_value() || error.has_value(); },
                        "an answer from the devserver"));
    ASSERT_TRUE(key) << error->message();
    EXPECT_FALSE(key->empty());
}

TEST_F(SignInAgainstDevServer, ARefusalWithoutErrorCallbackIsContainedByTheLoop) {
    bool refusedAnswered = false;
    // the raised refusal ends only its own completion; the loop goes on with the next sign-in
    Velloro::quickConnect().simpleConnect(
        stage, kGame, "nobody", "pw", TextList{},
        ClientCallback([&](std::shared_ptr<Client>) { refusedAnswered = true; }));
    Velloro::quickConnect().simpleRegister(stage, kGame, "carl", "secret-password-1", "", Arg{},
                                           Arg{}, Arg{}, onClient(), onError());
    // The log sink below is passed without a context and so cannot capture a local. A static
    // variable is reachable from it without a capture.
    static int contained = 0;
    // The initializer above runs once per process, so a repeated run of this test needs the count
    // set back by hand.
    contained = 0;
    platform::runtime::Log::setSink(
        [](platform::runtime::LogLevel, std::string_view line, void*) {
            if (line.find("uncaught exception") != std::string_view::npos)
                ++contained;
        },
        nullptr);
    // The two answers may come in either order, so the wait asks for both the new client and the
    // contained throw. EXPECT_NO_THROW checks that the exception does not escape from the loop
    // into the test.
    EXPECT_NO_THROW(EXPECT_TRUE(waitFor([&] { return client != nullptr && contained == 1; },
                                        "the sign-in and the contained throw")));
    // Removed before the checks, so later log lines no longer reach this test's counter.
    platform::runtime::Log::setSink(nullptr, nullptr);
    EXPECT_TRUE(client);
    EXPECT_FALSE(refusedAnswered);
}

TEST_F(SignInAgainstDevServer, AnUnreachableBackendFailsWithCodeZero) {
    // The address is read while the server still runs; after stop() the same port has no listener
    // and the connect fails.
    const std::string closed = server.apiBaseUrl();
    server.stop();
    configureClient(closed);
    Velloro::quickConnect().simpleConnect(stage, kGame, "ann", "pw", onClient(), onError());
    awaitOutcome();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 0);
    EXPECT_TRUE(error->type() == VelloroError::UnsupportedMethod());
    // rfind with position 0 can match at the start alone, which makes this a prefix check.
    EXPECT_EQ(error->message().rfind("[VelloroError] ", 0), 0u) << error->message();
}

}  // namespace
}  // namespace velloro

namespace velloro {
namespace {

// The game's shape: the loop is a local of the run function, the entry is static and holds a
// transport and clients that run on that loop. Whatever is in flight when the loop ends (a call,
// a room link), the entry lets go of it with the loop, never after it.
TEST(EntryLifetime, AMatchSessionEndsWithItsLoopAgainAndAgain) {
    // One server serves all rounds, so what is built up and torn down again is the client side
    // alone.
    devserver::DevServer server;
    server.start(testsupport::liveServerConfig());
    auto stage = std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Weak pointers declared outside the inner block can tell afterwards whether the objects
        // are gone, without keeping them alive themselves.
        std::weak_ptr<platform::runtime::HttpClient> weakHttp;
        std::weak_ptr<Connection> weakConnection;
        {
            // Declared first in the block, so it is destroyed last, after the other locals that
            // were built on it.
            platform::runtime::EventLoop loop{std::make_shared<platform::runtime::ManualClock>()};
            auto http = std::make_shared<platform::runtime::HttpClient>(loop);
            weakHttp = http;
            ClientSettings settings;
            settings.apiBaseUrl = server.apiBaseUrl();
            settings.transport = std::make_shared<RuntimeHttpTransport>(http);
            settings.eventLoop = velloro::LoopHandle::of(loop);
            Velloro::configure(settings);
            // With these two references dropped, the test no longer owns the HTTP client. What
            // keeps it alive through the round is the static entry, and that is the ownership
            // checked at the end.
            http.reset();
            settings = {};

            std::shared_ptr<Client> client;
            std::optional<VelloroError> failure;
            // The server keeps its accounts between rounds, so each round needs a new name; a
            // repeated one would be refused as taken.
            Velloro::quickConnect().simpleRegister(
                stage, kGame, "player" + std::to_string(round), "secret-password-1", "", Arg{},
                Arg{}, Arg{}, [&](std::shared_ptr<Client> c) { client = std::move(c); },
                [&](const VelloroError& e) { failure = e; });
            ASSERT_TRUE(testsupport::waitFor(
                loop, [&] { return client || failure; }, "an answer from the devserver"));
            ASSERT_TRUE(client) << failure->message();

            std::shared_ptr<Connection> connection;
            client->multiplayer().createJoinRoom(
                "$service-room$", "MatchClassic", false, {}, {},
                [&](std::shared_ptr<Connection> joined) { connection = std::move(joined); },
                [&](const VelloroError& e) { failure = e; });
            ASSERT_TRUE(testsupport::waitFor(
                loop, [&] { return connection || failure; }, "an answer from the devserver"));
            ASSERT_TRUE(connection) << failure->message();
            // Taken while the link is open, so the check after the block is about a connection
            // that really existed.
            weakConnection = connection;
            connection->send("hand", "100");

            // A call still in flight and a room link still open when the loop ends.
            client->bigDB().loadMyPlayerObject();
            // The test gives up its own references before the loop ends. The open link can still
            // hold the connection, so its release has to come from the end of the loop.
            connection.reset();
            client.reset();
        }
        // The loop was destroyed at the closing brace above, and by now the entry must have
        // dropped all it held for that loop. The next round then configures it afresh.
        EXPECT_FALSE(Velloro::hasImplementation());
        EXPECT_TRUE(weakHttp.expired()) << "the entry kept a client of a loop that is gone";
        EXPECT_TRUE(weakConnection.expired()) << "a room link outlived its loop";
    }
    server.stop();
}

}  // namespace
}  // namespace velloro
