/*
 * Exercises sign-in through Facebook, Kongregate and Steam by calling the running test server and
 * comparing the answer or its error code. For Facebook the fixture writes a social user and a
 * token straight into the server's storage, so no browser login is needed before the call.
 * Kongregate and Steam are first called under the default configuration, then Kongregate again
 * after a restart with a verifier callback.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

class FacebookSignInTest : public ServerTest {
  protected:
    struct Issued {
        std::string socialUserId;
        std::string accessToken;
    };

    // A social test user and an access token the stand-in issued for it.
    Issued issue(const std::string& appId = "zor-local-app", double lifetimeMs = 60'000) {
        Issued issued;
        server.withStorage([&](Storage& storage) {
            // Expiry is an absolute time on the test clock. With the default lifetime, a token
            // issued at now ends at now + 60000, so tests reach the end by moving the clock, not
            // by sleeping.
            const auto now = static_cast<std::int64_t>(clock->nowMs());
            issued.socialUserId = storage.social().createUser("Tess", now).id;
            issued.accessToken = storage.social().createToken(
                issued.socialUserId, appId, now + static_cast<std::int64_t>(lifetimeMs));
        });
        return issued;
    }

    static messages::FacebookOAuthConnectArgs args(const std::string& accessToken) {
        messages::FacebookOAuthConnectArgs args;
        args.set_game_id("zor-local");
        args.set_access_token(accessToken);
        args.set_partner_id("");
        return args;
    }
};

TEST_F(FacebookSignInTest, StandInTokenSignsInAndReturnsTheSocialUserId) {
    const Issued issued = issue();
    const ApiAnswer answer = call(method::kFacebookOAuthConnect, args(issued.accessToken));
    ASSERT_TRUE(answer.success);
    const auto output = answer.as<messages::FacebookOAuthConnectOutput>();
    EXPECT_EQ(output.facebook_user_id(), issued.socialUserId);
    EXPECT_EQ(output.token().size(), 32u);
    EXPECT_FALSE(output.user_id().empty());
    EXPECT_EQ(output.partner_id(), "");

    // The same social user signs in to the same game user again.
    const auto again = call(method::kFacebookOAuthConnect, args(issued.accessToken))
                           .as<messages::FacebookOAuthConnectOutput>();
    EXPECT_EQ(again.user_id(), output.user_id());
}

TEST_F(FacebookSignInTest, AnyOtherTextIsRefusedWithInvalidAuth) {
    const Issued issued = issue();
    const Issued otherApp = issue("another-app");
    // Each text but the first, the empty one and the last stays close to a real token: one
    // character too many, one too few, or a whole token issued for another application. All must
    // give the same code, so the answer does not tell which check failed.
    for (const std::string& token :
         {std::string("token"), std::string(""), issued.accessToken + "x",
          issued.accessToken.substr(1), otherApp.accessToken, std::string("' OR 1=1 --")}) {
        SCOPED_TRACE(token);
        const ApiAnswer answer = call(method::kFacebookOAuthConnect, args(token));
        EXPECT_EQ(errorOf(answer).code, 12);
    }
}

TEST_F(FacebookSignInTest, ExpiredTokenIsRefused) {
    const Issued issued = issue("zor-local-app", 1000);
    // The clock moves by exactly the lifetime, so a token must already be refused at its expiry
    // time, not just after it.
    advanceClock(1000);
    EXPECT_EQ(errorOf(call(method::kFacebookOAuthConnect, args(issued.accessToken))).code, 12);
}

TEST_F(FacebookSignInTest, UnknownGameIsRefusedBeforeTheToken) {
    auto wrongGame = args(issue().accessToken);
    wrongGame.set_game_id("another-game");
    // The token is a good one, so code 10 can come only from the game id.
    EXPECT_EQ(errorOf(call(method::kFacebookOAuthConnect, wrongGame)).code, 10);
}

using OutsideSignInTest = ServerTest;

TEST_F(OutsideSignInTest, KongregateAndSteamAreNotEnabledUnlessConfigured) {
    messages::KongregateConnectArgs kongregate;
    kongregate.set_game_id("zor-local");
    kongregate.set_user_id("42");
    kongregate.set_game_auth_token("anything");
    EXPECT_EQ(errorOf(call(method::kKongregateConnect, kongregate)).code, 21);

    messages::SteamConnectArgs steam;
    steam.set_game_id("zor-local");
    steam.set_steam_app_id("480");
    steam.set_steam_session_ticket("ticket");
    EXPECT_EQ(errorOf(call(method::kSteamConnect, steam)).code, 21);
}

TEST_F(OutsideSignInTest, ConfiguredVerifierDecidesTheIdentity) {
    auto config = this->config();
    // The callback returns the user id to sign in, or nullopt to refuse. A refusal reaches the
    // client as code 12, while a network with no verifier gives 21.
    config.game.kongregateVerifier = [](const std::string& userId,
                                        const std::string& proof) -> std::optional<std::string> {
        return proof == "good" ? std::optional(userId) : std::nullopt;
    };
    startServer(config);
    messages::KongregateConnectArgs args;
    args.set_game_id("zor-local");
    args.set_user_id("42");
    args.set_game_auth_token("good");
    const ApiAnswer accepted = call(method::kKongregateConnect, args);
    ASSERT_TRUE(accepted.success);
    EXPECT_EQ(accepted.as<messages::KongregateConnectOutput>().token().size(), 32u);
    args.set_game_auth_token("bad");
    EXPECT_EQ(errorOf(call(method::kKongregateConnect, args)).code, 12);
}

}  // namespace
}  // namespace devserver::testing
