/*
 * Tests account registration, sign-in, captchas, password recovery and the revoking of sessions
 * against a running server. They mostly send requests through the server's call interface and
 * judge the output message or the numeric error code that comes back. Where an answer does not
 * show enough, they reach into the server's storage through withStorage, to read a captcha's
 * answer or the stored hashes, or to run the admin command. Waits are passed by moving the test
 * clock rather than by sleeping, and tests that need other settings start the server with a
 * changed configuration before their first call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bridge/generated/messages/errorlog.pb.h"
#include "server/admin/AdminCommands.h"
#include "server/rpc/ErrorCode.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

class SimpleUserTest : public ServerTest {
  protected:
    // Makes a registration that must fail and returns its typed error. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and so cannot stand in a function that
    // returns one; after an unexpected success the test is marked failed but still goes on to read
    // the answer as an error.
    messages::SimpleRegisterError refusal(const messages::SimpleRegisterArgs& args) {
        const ApiAnswer answer = call(method::kSimpleRegister, args);
        EXPECT_FALSE(answer.success);
        return answer.as<messages::SimpleRegisterError>();
    }

    // Reads the solution from storage, at the test clock's time, since a client gets only the key
    // and the picture. Reading it does not use the captcha up: the registration that follows still
    // succeeds with it. An unknown key fails the test and gives an empty string instead of
    // throwing.
    std::string captchaAnswer(const std::string& key) {
        std::optional<std::string> answer;
        server.withStorage(
            [&](Storage& storage) { answer = storage.captchas().answer(key, clock->nowMs()); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or("");
    }
};

TEST_F(SimpleUserTest, RegisteredUserSignsInByNameOrEmailWithoutRegardToCase) {
    const ApiAnswer registered =
        call(method::kSimpleRegister, registerArgs("Alice", "correct horse", "alice@example.org"));
    ASSERT_TRUE(registered.success);
    const auto output = registered.as<messages::SimpleRegisterOutput>();
    EXPECT_EQ(output.token().size(), 32u);
    ASSERT_FALSE(output.user_id().empty());

    for (const std::string who : {"Alice", "alice", "ALICE@example.org"}) {
        SCOPED_TRACE(who);
        const ApiAnswer answer =
            call(method::kSimpleConnect, simpleConnectArgs(who, "correct horse"));
        ASSERT_TRUE(answer.success);
        const auto signedIn = answer.as<messages::SimpleConnectOutput>();
        EXPECT_EQ(signedIn.user_id(), output.user_id());
        // Signing in issues a new token instead of handing out the one from registration, while
        // the user id stays the same.
        EXPECT_NE(signedIn.token(), output.token());
    }
}

// The admin command names a user as the vault commands do: by id, name or e-mail, in any case.
TEST_F(SimpleUserTest, RevokeFindsTheUserByNameEmailOrId) {
    const std::string userId =
        call(method::kSimpleRegister, registerArgs("Dora", "secret1", "dora@example.org"))
            .as<messages::SimpleRegisterOutput>()
            .user_id();
    const auto signIn = [&] {
        return call(method::kSimpleConnect, simpleConnectArgs("dora", "secret1"))
            .as<messages::SimpleConnectOutput>()
            .token();
    };
    // Tells whether a token still has a live session, by making a call that carries it and looking
    // only at success.
    const auto works = [&](const std::string& token) {
        messages::WriteErrorArgs report;
        report.set_error("probe");
        return call(method::kWriteError, report, token).success;
    };
    const struct {
        std::optional<std::string> game;
        std::string user;
    } cases[] = {
        {"zor-local", "Dora"},
        {std::nullopt, "DORA@example.org"},
        {"zor-local", userId},
        {std::nullopt, "dora"},
    };
    // A fresh sign-in is needed for each case, because the revocation in the case before ended the
    // earlier token. The token is tried before and after, so a token that never worked cannot pass
    // for a revoked one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string token = signIn();
        ASSERT_TRUE(works(token));
        std::ostringstream out;
        server.withStorage(
            [&](Storage& storage) { EXPECT_GE(revokeSessions(storage, c.game, c.user, out), 1); });
        // The report gives the user's id even when the command was given a name or an e-mail.
        EXPECT_NE(out.str().find(" of " + userId), std::string::npos) << out.str();
        EXPECT_FALSE(works(token));
    }
    server.withStorage([&](Storage& storage) {
        std::ostringstream out;
        EXPECT_THROW(revokeSessions(storage, std::string("zor-local"), "nobody", out),
                     std::invalid_argument);
        // The user exists here, but not in that game, so naming the wrong game is refused just as
        // an unknown user is.
        EXPECT_THROW(revokeSessions(storage, std::string("other-game"), "dora", out),
                     std::invalid_argument);
    });
}

// Accounts cost nothing to make: an address makes a few at once, then one now and then, and
// every address together is bounded too; captchas the same. A refusal says when to try again.
TEST_F(SimpleUserTest, RegistrationsAndCaptchasAreThrottledPerAddressAndInAll) {
    auto settings = config();
    // The first number is how many may come at once, the second the milliseconds until one more is
    // allowed: {3, 10000} lets three through, then one every ten seconds.
    settings.throttles.registrationsPerAddress = {3, 10000};
    settings.throttles.registrations = {5, 1000};
    settings.throttles.captchasPerAddress = {2, 5000};
    settings.throttles.captchas = {100, 100};
    // The requests come from loopback, so their X-Forwarded-For header counts only if loopback is
    // a trusted proxy. Without this, all the makers would share one address and its limit of
    // three.
    settings.proxies.trustedProxies = parseProxyList("127.0.0.1");
    startServer(settings);
    int made = 0;
    const auto registerFrom = [&](const std::string& client) {
        // The number grows on refused attempts too, so no name is used twice and a refusal cannot
        // come from a taken name.
        const std::string name = "maker" + std::to_string(made++);
        const HttpAnswer http = post(ports.http, "/api/" + std::to_string(method::kSimpleRegister),
                                     velloro::encodeRequestBody(registerArgs(name, "secret1")),
                                     {{"X-Forwarded-For", client}});
        const ApiAnswer answer = unframe(http.body);
        return answer.success ? std::string() : errorOf(answer).message;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(registerFrom("10.0.0.1"), "") << i;
    }
    EXPECT_EQ(registerFrom("10.0.0.1"), "Too many registrations; try again in 10 seconds");
    EXPECT_EQ(registerFrom("10.0.0.2"), "");
    EXPECT_EQ(registerFrom("10.0.0.3"), "");
    EXPECT_EQ(registerFrom("10.0.0.4"), "Too many registrations; try again in 1 second")
        << "five in all at once";
    advanceClock(10000);
    EXPECT_EQ(registerFrom("10.0.0.1"), "") << "the address has one more after its interval";

    // The limit for all addresses is 100 here, so the third captcha can only be refused by the
    // limit of two per address, whose interval gives the 5 seconds.
    messages::SimpleGetCaptchaArgs captcha;
    captcha.set_game_id("zor-local");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(call(method::kSimpleGetCaptcha, captcha).success) << i;
    }
    EXPECT_EQ(errorOf(call(method::kSimpleGetCaptcha, captcha)).message,
              "Too many captchas; try again in 5 seconds");
}

// The server's defaults hold for loopback too: twenty at once, then one every ten seconds.
TEST_F(SimpleUserTest, RegistrationsAreThrottledByDefaultFromLoopbackToo) {
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(
            call(method::kSimpleRegister, registerArgs("burst" + std::to_string(i), "secret1"))
                .success)
            << i;
    }
    // The refused name is used again after the wait and then succeeds, which shows that a
    // throttled registration leaves no account behind.
    EXPECT_EQ(errorOf(call(method::kSimpleRegister, registerArgs("burst20", "secret1"))).code,
              static_cast<int>(ErrorCode::GeneralError));
    advanceClock(10000);
    EXPECT_TRUE(call(method::kSimpleRegister, registerArgs("burst20", "secret1")).success);
}

TEST_F(SimpleUserTest, WrongPasswordAndUnknownUserAreTold) {
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "secret1")).success);
    // Only two wrong passwords are tried for bob. After four failures in a row the sign-in
    // throttle answers with code 1 instead of 23, so further guesses added here would need the
    // clock moved on.
    EXPECT_EQ(errorOf(call(method::kSimpleConnect, simpleConnectArgs("bob", "secret2"))).code, 23);
    EXPECT_EQ(errorOf(call(method::kSimpleConnect, simpleConnectArgs("bob", ""))).code, 23);
    EXPECT_EQ(errorOf(call(method::kSimpleConnect, simpleConnectArgs("nobody", "secret1"))).code,
              22);
    // Name and password are right, so code 10 can come only from the game id.
    auto otherGame = simpleConnectArgs("bob", "secret1");
    otherGame.set_game_id("another-game");
    EXPECT_EQ(errorOf(call(method::kSimpleConnect, otherGame)).code, 10);
}

TEST_F(SimpleUserTest, RegistrationComplaintsNameTheInputAtFault) {
    ASSERT_TRUE(
        call(method::kSimpleRegister, registerArgs("taken", "secret1", "t@example.org")).success);
    struct Case {
        const char* name;
        messages::SimpleRegisterArgs args;
        bool username, password, email;
    };
    // The flags say which inputs must be complained of. The last case expects three complaints at
    // once, so checking may not stop at the first fault. The name carol recurs because a refused
    // registration must leave it free; otherwise the later cases would also report a username
    // error.
    const Case cases[] = {
        {"name too short", registerArgs("ab", "secret1"), true, false, false},
        {"name with a space", registerArgs("a b c", "secret1"), true, false, false},
        {"name taken, other case", registerArgs("TAKEN", "secret1"), true, false, false},
        {"password too short", registerArgs("carol", "abc"), false, true, false},
        {"email without domain", registerArgs("carol", "secret1", "carol@"), false, false, true},
        {"email taken, other case", registerArgs("carol", "secret1", "T@EXAMPLE.ORG"), false, false,
         true},
        {"everything wrong", registerArgs("", "", "no at sign"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = refusal(c.args);
        EXPECT_EQ(error.error_code(), 24);
        EXPECT_FALSE(error.message().empty());
        // Comparing for equality checks both directions: a complaint must be there when the flag
        // is set and absent when it is not.
        EXPECT_EQ(!error.username_error().empty(), c.username) << error.username_error();
        EXPECT_EQ(!error.password_error().empty(), c.password) << error.password_error();
        EXPECT_EQ(!error.email_error().empty(), c.email) << error.email_error();
        EXPECT_TRUE(error.captcha_error().empty());
    }
}

TEST_F(SimpleUserTest, PasswordsAreStoredOnlyAsSaltedHashes) {
    // Both users share one password on purpose: without a salt for each, their stored hashes would
    // be equal.
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("erin", "same password")).success);
    ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("frank", "same password")).success);
    server.withStorage([&](Storage& storage) {
        auto query =
            storage.database().prepare("SELECT password_hash FROM simple_users ORDER BY username");
        std::vector<std::string> hashes;
        while (query.step()) {
            hashes.push_back(query.text(0));
        }
        ASSERT_EQ(hashes.size(), 2u);
        EXPECT_NE(hashes[0], hashes[1]) << "each hash has its own salt";
        for (const std::string& hash : hashes) {
            EXPECT_TRUE(hash.starts_with("scrypt$")) << hash;
            EXPECT_EQ(hash.find("same password"), std::string::npos);
            // The hex form is looked for as well, since a password stored merely encoded would
            // slip past the search for the plain text.
            EXPECT_EQ(hash.find(toHex(std::string("same password"))), std::string::npos);
        }
        // Nowhere else in the file either.
        auto anywhere = storage.database().prepare(
            "SELECT count(*) FROM simple_users WHERE username LIKE '%same password%' OR "
            "email LIKE '%same password%' OR user_id LIKE '%same password%'");
        ASSERT_TRUE(anywhere.step());
        EXPECT_EQ(anywhere.int64(0), 0);
    });
}

TEST_F(SimpleUserTest, CaptchaIsSolvedOnceAndItsPictureIsServed) {
    messages::SimpleGetCaptchaArgs captchaArgs;
    captchaArgs.set_game_id("zor-local");
    captchaArgs.set_width(120);
    captchaArgs.set_height(40);
    const auto captcha =
        call(method::kSimpleGetCaptcha, captchaArgs).as<messages::SimpleGetCaptchaOutput>();
    ASSERT_FALSE(captcha.captcha_key().empty());
    const std::string prefix = "http://127.0.0.1:" + std::to_string(ports.http);
    ASSERT_TRUE(captcha.captcha_image_url().starts_with(prefix)) << captcha.captcha_image_url();
    // The image URL is absolute while get takes a port and a path, so the prefix checked above is
    // cut off first.
    const HttpAnswer picture = get(ports.http, captcha.captcha_image_url().substr(prefix.size()));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    EXPECT_TRUE(picture.body.starts_with("\x89PNG"));

    auto wrong = registerArgs("gina", "secret1");
    wrong.set_captcha_key(captcha.captcha_key());
    wrong.set_captcha_value("not it");
    const auto refused = refusal(wrong);
    EXPECT_FALSE(refused.captcha_error().empty());
    // The name itself was acceptable, so the refusal rests on the captcha alone, and gina can
    // still be registered below.
    EXPECT_TRUE(refused.username_error().empty());

    // The wrong answer used the captcha up; a fresh one is solved with its answer.
    const auto fresh =
        call(method::kSimpleGetCaptcha, captchaArgs).as<messages::SimpleGetCaptchaOutput>();
    auto right = registerArgs("gina", "secret1");
    right.set_captcha_key(fresh.captcha_key());
    right.set_captcha_value(captchaAnswer(fresh.captcha_key()));
    EXPECT_TRUE(call(method::kSimpleRegister, right).success);
    // A new name with the right answer to a spent captcha: the name is free and the value correct,
    // so the captcha error can come only from the second use of the key.
    auto again = registerArgs("hank", "secret1");
    again.set_captcha_key(fresh.captcha_key());
    again.set_captcha_value(right.captcha_value());
    EXPECT_FALSE(refusal(again).captcha_error().empty());
}

TEST_F(SimpleUserTest, GameThatRequiresCaptchaRefusesRegistrationWithoutOne) {
    // The local variable hides the fixture's method of the same name, even within its own
    // initializer, so the call needs this->.
    auto config = this->config();
    config.game.requireCaptcha = true;
    startServer(config);
    const auto error = refusal(registerArgs("ivy", "secret1"));
    EXPECT_FALSE(error.captcha_error().empty());
}

TEST_F(SimpleUserTest, RecoveryAnswersAlikeForKnownAndUnknownUsers) {
    ASSERT_TRUE(
        call(method::kSimpleRegister, registerArgs("jack", "secret1", "j@example.org")).success);
    messages::SimpleRecoverPasswordArgs args;
    args.set_game_id("zor-local");
    // The last name was never registered, yet it gets the same success as the others, so the
    // answer does not reveal which accounts exist. Only an empty name, tried after the loop, is
    // refused.
    for (const std::string who : {"jack", "j@example.org", "nobody"}) {
        args.set_username_or_email(who);
        const ApiAnswer answer = call(method::kSimpleRecoverPassword, args);
        EXPECT_TRUE(answer.success) << who;
    }
    args.set_username_or_email("");
    EXPECT_EQ(errorOf(call(method::kSimpleRecoverPassword, args)).code, 5);
}

}  // namespace
}  // namespace devserver::testing
