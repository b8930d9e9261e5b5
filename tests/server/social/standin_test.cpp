#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/http/UrlCodec.h"
#include "server/social/OAuthChecks.h"
#include "server/social/SocialStandIn.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

// Nothing has to listen here, because the tests read the Location header and do not follow it.
constexpr const char* kRedirect = "http://127.0.0.1:53682/callback";
// PKCE asks for a verifier of at least 43 characters; this one has 55.
const std::string kVerifier = "a-code-verifier-that-is-long-enough-for-pkce-0123456789";

// Serves for query strings and form bodies alike. Names and values are encoded before they are
// joined, so the ampersand in "s t&ate" becomes %26 and does not start a new field.
std::string form(const std::map<std::string, std::string>& fields) {
    std::string text;
    for (const auto& [name, value] : fields) {
        text += (text.empty() ? "" : "&") + percentEncode(name) + "=" + percentEncode(value);
    }
    return text;
}

// What the app that starts a login sends, and what the login form carries along.
std::map<std::string, std::string> loginRequest() {
    // The state has a space and an ampersand to show that it survives encoding both ways. The
    // challenge is the SHA-256 of kVerifier, so exchange() with its default verifier matches it.
    return {{"client_id", "zor-local-app"},
            {"redirect_uri", kRedirect},
            {"response_type", "code"},
            {"state", "s t&ate"},
            {"code_challenge", base64UrlEncode(sha256(kVerifier))},
            {"code_challenge_method", "S256"}};
}

class SocialStandInTest : public ServerTest {
  protected:
    const std::map<std::string, std::string> formHeaders{
        {"Content-Type", "application/x-www-form-urlencoded"}};

    // The form token of the login page for the OAuth request among the fields.
    std::string formTokenFor(const std::map<std::string, std::string>& fields) {
        // Only the OAuth fields go into the page request, as the token belongs to that request.
        // Fields such as create and new_name are part of the later post and are left out.
        std::map<std::string, std::string> request;
        for (const char* name : {"client_id", "redirect_uri", "response_type", "state",
                                 "code_challenge", "code_challenge_method"}) {
            if (fields.contains(name)) {
                request[name] = fields.at(name);
            }
        }
        const HttpAnswer page = get(ports.http, "/social/oauth/authorize?" + form(request));
        EXPECT_EQ(page.status, 200) << page.body;
        const std::string marker = "name=\"form_token\" value=\"";
        const auto at = page.body.find(marker);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no form token on the page";
            return {};
        }
        // The token is the text from the end of the marker to the next quote.
        const auto start = at + marker.size();
        return page.body.substr(start, page.body.find('"', start) - start);
    }

    // Submits the login form as the page gave it; returns the query of the redirect to the app.
    FormFields login(std::map<std::string, std::string> fields) {
        // A caller may bring its own token. Fields come in by value, so the token added here never
        // reaches the caller's map, and calling again with the same map fetches a fresh one.
        if (!fields.contains("form_token")) {
            fields["form_token"] = formTokenFor(fields);
        }
        const HttpAnswer answer =
            post(ports.http, "/social/oauth/authorize", form(fields), formHeaders);
        EXPECT_EQ(answer.status, 302) << answer.body;
        const std::string location = answer.header("Location");
        EXPECT_TRUE(location.starts_with(std::string(kRedirect) + "?")) << location;
        return parseForm(splitTarget(location.substr(location.find('/', 7))).query);
    }

    // The defaults match loginRequest(), so a test overrides just the value it wants to be wrong.
    HttpAnswer exchange(const std::string& code, const std::string& verifier = kVerifier,
                        const std::string& redirect = kRedirect) {
        return post(ports.http, "/social/oauth/token",
                    form({{"grant_type", "authorization_code"},
                          {"code", code},
                          {"client_id", "zor-local-app"},
                          {"redirect_uri", redirect},
                          {"code_verifier", verifier}}),
                    formHeaders);
    }

    // A new test user signed in through the whole browser flow; returns its access token.
    std::string signInNewUser(const std::string& name) {
        auto fields = loginRequest();
        fields["create"] = "1";
        fields["new_name"] = name;
        const FormFields redirect = login(fields);
        const HttpAnswer token = exchange(redirect.at("code"));
        EXPECT_EQ(token.status, 200) << token.body;
        return nlohmann::json::parse(token.body).at("access_token").get<std::string>();
    }

    nlohmann::json graph(const std::string& target, const std::string& accessToken) {
        // Meant for requests that should succeed, as it expects status 200. Tests of refused
        // tokens call get() themselves.
        const HttpAnswer answer =
            get(ports.http, target, {{"Authorization", "Bearer " + accessToken}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
};

TEST_F(SocialStandInTest, LoginFormRedirectsWithCodeThatBuysAnAccessTokenForMe) {
    std::string target = "/social/oauth/authorize?" + form(loginRequest());
    const HttpAnswer page = get(ports.http, target);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").starts_with("text/html"));
    EXPECT_NE(page.body.find("<form method=\"post\""), std::string::npos);
    EXPECT_NE(page.body.find("name=\"new_name\""), std::string::npos);

    auto fields = loginRequest();
    fields["create"] = "1";
    fields["new_name"] = "Tess Tester";
    const FormFields redirect = login(fields);
    // The app must get back exactly the state it sent, decoded to the same space and ampersand.
    EXPECT_EQ(redirect.at("state"), "s t&ate");
    ASSERT_FALSE(redirect.at("code").empty());

    const HttpAnswer token = exchange(redirect.at("code"));
    ASSERT_EQ(token.status, 200) << token.body;
    const auto grant = nlohmann::json::parse(token.body);
    const std::string accessToken = grant.at("access_token");
    EXPECT_EQ(grant.at("token_type"), "bearer");

    const auto me = graph("/social/me", accessToken);
    EXPECT_EQ(me.at("name"), "Tess Tester");
    EXPECT_EQ(me.at("id"), grant.at("user_id"));
    // The query parameter form reaches the same user.
    EXPECT_EQ(graph("/social/me?access_token=" + accessToken, "").at("id"), me.at("id"));

    // The same token signs in to the backend, as the social user.
    messages::FacebookOAuthConnectArgs args;
    args.set_game_id("zor-local");
    args.set_access_token(accessToken);
    const auto output =
        call(method::kFacebookOAuthConnect, args).as<messages::FacebookOAuthConnectOutput>();
    EXPECT_EQ(output.facebook_user_id(), me.at("id").get<std::string>());
}

TEST_F(SocialStandInTest, ExistingUserIsChosenByIdOnTheForm) {
    const std::string first = signInNewUser("Uma");
    const std::string id = graph("/social/me", first).at("id");
    auto fields = loginRequest();
    // Sending user_id in place of create and new_name signs in a user who already exists.
    fields["user_id"] = id;
    const FormFields redirect = login(fields);
    const std::string second =
        nlohmann::json::parse(exchange(redirect.at("code")).body).at("access_token");
    EXPECT_NE(second, first);
    EXPECT_EQ(graph("/social/me", second).at("id"), id);
}

TEST_F(SocialStandInTest, FriendsListMarksOnlyFriendsWhoSignedInToTheApp) {
    const std::string vera = signInNewUser("Vera");
    std::string walt, xena;
    server.withStorage([&](Storage& storage) {
        const auto now = static_cast<std::int64_t>(clock->nowMs());
        walt = storage.social().createUser("Walt", now).id;
        xena = storage.social().createUser("Xena", now).id;
        // signInNewUser() returns a token and not an id, so Vera's id is looked up by her name.
        const std::string veraId = storage.social().findUserByIdOrName("Vera").value().id;
        storage.social().addFriends(veraId, walt);
        storage.social().addFriends(veraId, xena);
        storage.social().markInstalled(walt, "zor-local-app");
        storage.social().markInstalled(xena, "another-app");
    });
    const auto friends = graph("/social/me/friends?fields=installed", vera).at("data");
    ASSERT_EQ(friends.size(), 2u);
    std::map<std::string, bool> installed;
    for (const auto& entry : friends) {
        // A friend without the field counts as not installed, so the test accepts both a missing
        // field and false.
        installed[entry.at("id")] = entry.value("installed", false);
    }
    EXPECT_TRUE(installed.at(walt));
    EXPECT_FALSE(installed.at(xena)) << "installed counts for the token's application only";
}

TEST_F(SocialStandInTest, UserIdsCannotBeForeseenFromEarlierOnes) {
    std::vector<long long> ids;
    server.withStorage([&](Storage& storage) {
        for (int i = 0; i < 8; ++i) {
            // The same name and time are passed in every round, so the ids cannot get their
            // difference from either. Sixteen digits fit in a long long, which holds any number of
            // 18 digits.
            const std::string id = storage.social().createUser("Zed", 0).id;
            EXPECT_EQ(id.size(), 16u) << id;
            ids.push_back(std::stoll(id));
        }
    });
    for (std::size_t i = 1; i < ids.size(); ++i) {
        // A plain counter would give a difference of 1 and fail here.
        EXPECT_GT(std::llabs(ids[i] - ids[i - 1]), 1000) << "ids made one after another";
    }
}

// The forms of a page for this OAuth request, each from "<form" to "</form>".
std::vector<std::string> formsOf(const std::string& page) {
    std::vector<std::string> forms;
    // Starting again at at + 1 skips the form just found; searching from at would find it for
    // ever.
    for (auto at = page.find("<form"); at != std::string::npos; at = page.find("<form", at + 1)) {
        forms.push_back(page.substr(at, page.find("</form>", at) - at));
    }
    return forms;
}

TEST_F(SocialStandInTest, TheNewUserFieldHasAFormOfItsOwnAndEveryFormATokenToo) {
    // With one user present, the page has a form for choosing among existing users, forms[0],
    // besides the one for a new user, forms[1].
    signInNewUser("Listed");
    const HttpAnswer page = get(ports.http, "/social/oauth/authorize?" + form(loginRequest()));
    ASSERT_EQ(page.status, 200);
    const auto forms = formsOf(page.body);
    ASSERT_EQ(forms.size(), 2u) << page.body;
    for (const std::string& one : forms) {
        EXPECT_NE(one.find("name=\"form_token\""), std::string::npos) << one;
    }
    // Enter in the name field submits its own form, whose only button creates the user.
    const auto& newUser = forms[1];
    EXPECT_NE(newUser.find("name=\"new_name\""), std::string::npos);
    EXPECT_EQ(newUser.find("name=\"user_id\""), std::string::npos) << newUser;
    EXPECT_NE(newUser.find("name=\"create\" value=\"1\""), std::string::npos) << newUser;
    EXPECT_EQ(forms[0].find("name=\"new_name\""), std::string::npos);
}

TEST_F(SocialStandInTest, AFormPostedWithoutTheTokenOfItsPageIsRefused) {
    auto fields = loginRequest();
    fields["create"] = "1";
    fields["new_name"] = "Forged";
    auto otherRequest = loginRequest();
    otherRequest["state"] = "another state";
    // Both tokens are fetched before any case runs, while the clock stands still. They differ only
    // in the state of their login request, which is enough to make one useless for the other.
    const std::string otherToken = formTokenFor(otherRequest);
    const std::string ownToken = formTokenFor(fields);
    // The tokens come from functions so that the clock moves only when the last case is reached.
    // Moved earlier, it could make the other cases fail for being expired and not for their own
    // reason; keep the expired case last.
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"no token", [] { return std::string(); }},
        {"a made-up token", [] { return std::string("9999999999999.abcdef"); }},
        {"the token of another login", [&] { return otherToken; }},
        {"an expired token",
         [&] {
             advanceClock(SocialStandIn::kFormLifetimeMs + 1);
             return ownToken;
         }},
    };
    for (const auto& [what, token] : cases) {
        auto posted = fields;
        posted["form_token"] = token();
        const HttpAnswer answer =
            post(ports.http, "/social/oauth/authorize", form(posted), formHeaders);
        EXPECT_EQ(answer.status, 403) << what;
        EXPECT_TRUE(answer.header("Location").empty()) << what;
    }
    // This must come before the login below, which does create a user.
    server.withStorage(
        [](Storage& storage) { EXPECT_TRUE(storage.social().users().empty()) << "nobody made"; });
    EXPECT_FALSE(login(fields).at("code").empty()) << "a fresh page's token holds";
}

TEST_F(SocialStandInTest, TestUsersMadeWithoutSigningInAreLimited) {
    auto fields = loginRequest();
    fields["create"] = "1";
    fields["new_name"] = "Many";
    // Every attempt fetches its own form token, so a refusal shows the limit (429) and not a stale
    // form (403).
    const auto tryCreate = [&] {
        auto posted = fields;
        posted["form_token"] = formTokenFor(fields);
        return post(ports.http, "/social/oauth/authorize", form(posted), formHeaders).status;
    };
    for (int i = 0; i < SocialStandIn::kMaxNewUsersPerMinute; ++i) {
        ASSERT_EQ(tryCreate(), 302) << i;
    }
    EXPECT_EQ(tryCreate(), 429) << "too many in one minute";
    // One millisecond past the minute, so the creations above no longer count.
    advanceClock(60 * 1000 + 1);
    EXPECT_EQ(tryCreate(), 302);

    server.withStorage([](Storage& storage) {
        // Creating users directly in storage passes by the limit per minute, which applies to the
        // login form.
        while (storage.social().userCount() < SocialStandIn::kMaxUsers) {
            storage.social().createUser("Filler", 0);
        }
    });
    // The minute is cleared once more, so the next 429 can come only from the total number of
    // users.
    advanceClock(60 * 1000 + 1);
    EXPECT_EQ(tryCreate(), 429) << "too many in all";
    auto existing = loginRequest();
    server.withStorage(
        [&](Storage& storage) { existing["user_id"] = storage.social().users().front().id; });
    EXPECT_FALSE(login(existing).at("code").empty()) << "existing users still sign in";
}

TEST_F(SocialStandInTest, PictureIsASquarePng) {
    const std::string token = signInNewUser("Yuri");
    const std::string id = graph("/social/me", token).at("id");
    const HttpAnswer picture = get(ports.http, "/social/" + id + "/picture");
    ASSERT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    // A PNG has 8 bytes of signature, then 4 of chunk length and 4 of chunk type, so the width is
    // at bytes 16 to 19 and the height at 20 to 23. The checks below therefore need at least 24
    // bytes.
    ASSERT_GE(picture.body.size(), 24u);
    EXPECT_TRUE(picture.body.starts_with("\x89PNG\r\n\x1a\n"));
    // Width and height of the IHDR chunk.
    EXPECT_EQ(picture.body.substr(16, 4), picture.body.substr(20, 4));
    EXPECT_EQ(get(ports.http, "/social/999999/picture").status, 404);
}

TEST_F(SocialStandInTest, LoginRequestsThatCouldLeakACodeAreRefused) {
    // Each entry spoils one field of an otherwise good request. The redirects cover a foreign
    // host, https on loopback, a host that merely starts like loopback, a fragment and a scheme
    // other than http.
    const std::map<std::string, std::string> spoiled[] = {
        {{"redirect_uri", "http://evil.example/callback"}},
        {{"redirect_uri", "https://127.0.0.1/callback"}},
        {{"redirect_uri", "http://127.0.0.1.evil.example/callback"}},
        {{"redirect_uri", "http://127.0.0.1:1/callback#fragment"}},
        {{"redirect_uri", "javascript:alert(1)"}},
        {{"code_challenge_method", "plain"}},
        {{"code_challenge", "short"}},
        {{"client_id", ""}},
    };
    for (const auto& change : spoiled) {
        auto fields = loginRequest();
        for (const auto& [name, value] : change) {
            fields[name] = value;
        }
        SCOPED_TRACE(form(change));
        EXPECT_EQ(get(ports.http, "/social/oauth/authorize?" + form(fields)).status, 400);
        fields["create"] = "1";
        fields["new_name"] = "Zed";
        const HttpAnswer posted =
            post(ports.http, "/social/oauth/authorize", form(fields), formHeaders);
        // The post carries no form token, yet the answer is 400 and not 403, so the request itself
        // is checked first. With no Location header, nothing is sent to the bad address.
        EXPECT_EQ(posted.status, 400);
        EXPECT_TRUE(posted.header("Location").empty());
    }
}

TEST_F(SocialStandInTest, CodeIsGoodOnceForItsVerifierAndAddressOnly) {
    auto fields = loginRequest();
    fields["create"] = "1";
    fields["new_name"] = "Abe";
    std::string code = login(fields).at("code");
    // The wrong verifier fails and also spends the code, so the correct verifier on the next line
    // comes too late. That leaves no second try at guessing.
    EXPECT_EQ(exchange(code, kVerifier + "x").status, 400);
    EXPECT_EQ(exchange(code).status, 400) << "a failed attempt uses the code up";

    code = login(fields).at("code");
    // The other address is on loopback too, but the exchange must repeat the very redirect that
    // the login used.
    EXPECT_EQ(exchange(code, kVerifier, "http://127.0.0.1:1/other").status, 400);

    code = login(fields).at("code");
    advanceClock(11 * 60 * 1000);
    EXPECT_EQ(exchange(code).status, 400) << "expired";

    code = login(fields).at("code");
    EXPECT_EQ(exchange(code).status, 200);
    EXPECT_EQ(exchange(code).status, 400) << "used";
}

TEST_F(SocialStandInTest, GraphWithoutAValidTokenIsUnauthorised) {
    // The first two targets carry no token at all and the third a made-up one; all must get the
    // same status and error code.
    for (const std::string target :
         {"/social/me", "/social/me/friends?fields=installed", "/social/me?access_token=token"}) {
        SCOPED_TRACE(target);
        const HttpAnswer answer = get(ports.http, target);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(nlohmann::json::parse(answer.body).at("error").at("code"), 190);
    }
}

TEST_F(SocialStandInTest, NamesAreShownEscaped) {
    signInNewUser("<script>alert(1)</script>");
    const HttpAnswer index = get(ports.http, "/social/");
    ASSERT_EQ(index.status, 200);
    // The page may hold no script tag whatsoever, so adding one of its own would break this check.
    EXPECT_EQ(index.body.find("<script>"), std::string::npos);
    EXPECT_NE(index.body.find("&lt;script&gt;"), std::string::npos);
    EXPECT_FALSE(index.header("Content-Security-Policy").empty());
}

TEST(LoopbackRedirectTest, OnlyPlainHttpOnALoopbackHostIsAccepted) {
    // Hosts are compared as whole names: another address of the loopback range and a longer name
    // starting with localhost are both refused. Text before an @ is not the host, and a backslash
    // must not hide the real one behind it.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8000/cb", true},
        {"http://localhost/cb", true},
        {"http://[::1]:9/cb?x=1", true},
        {"https://127.0.0.1/cb", false},
        {"http://127.0.0.2/cb", false},
        {"http://localhost.example/cb", false},
        {"http://user@evil.example/cb", false},
        {"http://127.0.0.1\\@evil.example/", false},
        {"ftp://127.0.0.1/", false},
        {"", false},
    };
    for (const auto& [uri, accepted] : cases) {
        EXPECT_EQ(isLoopbackRedirect(uri), accepted) << uri;
    }
}

}  // namespace
}  // namespace devserver::testing
