/*
 * Runs the popup sign-in from end to end inside one process. A fixture starts a real devserver,
 * points the client at it and records each address the client wants opened. The tests then take
 * the browser's steps by hand: fetch a page, read its form, post it on and request the redirect's
 * target. The client and these requests share one event loop, and the tests wait on it for their
 * answers. One test goes as far as loading data with the new session; the other checks which
 * return addresses the devserver refuses.
 */
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Minilogo.h"
#include "bridge/Client.h"
#include "bridge/LoopHandle.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Browser.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/UrlCodec.h"
#include "server/DevServer.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "utils/BrowserPopupHost.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

using platform::runtime::HttpResponse;

// The popup sign-in on the desktop against a real devserver: the test plays the browser, which
// fetches the page the client opened, submits its form, chooses a user and follows the
// devserver's answer back to the client's loopback port.
class PopupSignInAgainstDevServer : public ::testing::Test {
  protected:
    // The order counts: the settings are built from the addresses of the server that is already
    // running, and the opener is in place before a test can start a sign-in.
    void SetUp() override {
        devserver::DevServerConfig config = testsupport::liveServerConfig();
        server.start(config);
        platform::runtime::Browser::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        ClientSettings settings;
        settings.apiBaseUrl = server.apiBaseUrl();
        settings.facebookPopupHost = server.httpBaseUrl().substr(std::string("http://").size());
        settings.transport = std::make_shared<RuntimeHttpTransport>(http);
        settings.popupHost = std::make_shared<zor::BrowserPopupHost>(loop);
        settings.eventLoop = velloro::LoopHandle::of(loop);
        Velloro::configure(settings);
        Minilogo::setShowLogo(false);
    }
    // The client is reset while the loop, the HTTP client and the server still exist. The opener
    // captures the fixture, so it must be replaced before the fixture is destroyed. The HTTP
    // client is shut down before the server it talks to.
    void TearDown() override {
        Velloro::reset();
        platform::runtime::Browser::setOpener({});
        http->shutdown();
        server.stop();
    }

    // One request of the browser; its answer (a redirect is not followed).
    HttpResponse browse(const std::string& method, const std::string& url,
                        const platform::runtime::FormFields& form = {}) {
        // Stays empty until one of the two callbacks runs, which is the condition the wait below
        // looks for.
        std::optional<HttpResponse> answer;
        platform::runtime::HttpRequest request;
        request.method = method;
        request.url = url;
        // Only a POST sends `form`; with another method the argument has no effect.
        if (method == "POST") {
            request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
            request.body = platform::runtime::formEncode(form);
        }
        http->request(
            request, [&](HttpResponse r) { answer = std::move(r); },
            [&](platform::runtime::HttpFailure, std::string message) {
                // A failed request fails the test but still stores an answer, so the wait ends at
                // once and the caller goes on with a default response.
                ADD_FAILURE() << url << ": " << message;
                answer = HttpResponse{};
            });
        EXPECT_TRUE(testsupport::waitFor(loop, [&] { return answer.has_value(); }));
        return answer.value_or(HttpResponse{});
    }
    // The name is compared exactly, case included, and the first match wins. A missing header
    // gives the empty string, which the loopback test relies on to show that no redirect was sent.
    static std::string header(const HttpResponse& response, const std::string& name) {
        for (const auto& [key, value] : response.headers) {
            if (key == name) {
                return value;
            }
        }
        return "";
    }
    // The action and hidden fields of the page's form.
    static std::pair<std::string, platform::runtime::FormFields> formOf(const std::string& html) {
        // Both patterns depend on the page's exact attribute order and spacing. Where nothing
        // matches, the action or the fields come back empty, so callers assert on them before
        // going on.
        std::smatch match;
        std::string action;
        if (std::regex_search(html, match,
                              std::regex(R"re(<form method="post" action="([^"]*)")re"))) {
            action = match[1];
        }
        platform::runtime::FormFields fields;
        const std::regex input(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), input);
             it != std::sregex_iterator(); ++it) {
            // In an HTML attribute an ampersand is written as an entity, so "a?x=1&amp;y=2" must
            // become "a?x=1&y=2" before it is posted back. Other entities are left as they stand.
            std::string value = (*it)[2];
            value = std::regex_replace(value, std::regex("&amp;"), "&");
            fields[(*it)[1]] = value;
        }
        return {action, fields};
    }

    // Declared before the HTTP client that is built on it, and so destroyed after it.
    platform::runtime::EventLoop loop{std::make_shared<platform::runtime::ManualClock>()};
    std::shared_ptr<platform::runtime::HttpClient> http =
        std::make_shared<platform::runtime::HttpClient>(loop);
    devserver::DevServer server;
    std::shared_ptr<platform::display::Stage> stage =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    // Addresses in the order the client asked for them; the tests request these in the browser's
    // place.
    std::vector<std::string> opened;
};

TEST_F(PopupSignInAgainstDevServer, TheBrowserPageSignsInAndOnlyItsOwnCallCounts) {
    int signIns = 0;
    std::shared_ptr<Client> client;
    std::string first;
    std::string second;
    std::optional<VelloroError> failure;
    Velloro::quickConnect().facebookOAuthConnectPopup(
        stage, "@zor-local", "_blank", TextList{"user_friends"}, Arg{}, Arg{},
        PopupClientCallback(
            [&](std::shared_ptr<Client> c, const std::string& a, const std::string& b) {
                ++signIns;
                client = std::move(c);
                first = a;
                second = b;
            }),
        ErrorCallback([&](const VelloroError& e) { failure = e; }));
    // Checked without turning the loop first: the page has to be opened, or the error reported, by
    // the time the call returns.
    ASSERT_FALSE(failure) << failure->message();
    ASSERT_EQ(opened.size(), 1u);

    // The loopback page posts the client's form to the devserver's page.
    const auto [pageAction, clientForm] = formOf(browse("GET", opened[0]).body);
    EXPECT_EQ(pageAction, server.httpBaseUrl() + "/fb/zor-local/_fb_quickconnect_oauth");
    ASSERT_TRUE(clientForm.contains("communicationId"));
    ASSERT_TRUE(clientForm.contains("returnTo"));
    EXPECT_EQ(browse("GET", opened[0]).status, 404) << "a form is handed out once";

    const auto [completeAction, chosen] = formOf(browse("POST", pageAction, clientForm).body);
    ASSERT_FALSE(completeAction.empty());
    // The hidden fields go back as the page gave them; only the name of the new user is added, as
    // a person would type it.
    platform::runtime::FormFields choice = chosen;
    choice["newName"] = "Ana";
    const HttpResponse redirect = browse("POST", server.httpBaseUrl() + completeAction, choice);
    ASSERT_EQ(redirect.status, 303) << redirect.body;
    // `browse` does not follow redirects, which leaves the test free to inspect this address and
    // alter a copy before the client receives it.
    const std::string back = header(redirect, "Location");
    ASSERT_TRUE(back.starts_with(clientForm.at("returnTo"))) << back;

    // A call with another communication id reaches no sign-in.
    const std::string forged =
        std::regex_replace(back, std::regex("communicationId=[0-9]+"), "communicationId=1");
    // The loopback page answers 200 to this call and to the genuine one alike, so the status says
    // nothing about acceptance; only the count of sign-ins does.
    EXPECT_EQ(browse("GET", forged).status, 200);
    // Gives a callback that was queued by mistake a turn in which to run, so that the zero below
    // means something.
    loop.runOnce();
    EXPECT_EQ(signIns, 0);

    // The genuine address is requested after the altered one, which shows that the altered call
    // did not end the waiting sign-in.
    EXPECT_EQ(browse("GET", back).status, 200);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return signIns == 1; }));
    ASSERT_TRUE(client);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());

    // The session works.
    bool loaded = false;
    client->bigDB().loadMyPlayerObject([&](std::shared_ptr<DatabaseObject>) { loaded = true; },
                                       [&](const VelloroError& e) { failure = e; });
    // Ends on either outcome. If `loaded` is still false afterwards, `failure` is set, so the
    // message below can read it; GoogleTest evaluates that message only when the expectation
    // fails.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return loaded || failure; }));
    EXPECT_TRUE(loaded) << failure->message();
}

TEST_F(PopupSignInAgainstDevServer, TheDevserverHandsASessionOnlyToALoopbackReceiver) {
    const std::string page = server.httpBaseUrl() + "/fb/zor-local/_fb_quickconnect_oauth";
    // A foreign host, a loopback address with the https scheme, and a host name that merely begins
    // like a loopback address. The last would pass a plain comparison of the first characters.
    for (const std::string returnTo : {"http://attacker.example/popup/done", "https://127.0.0.1:9/",
                                       "http://127.0.0.1.example:9/"}) {
        SCOPED_TRACE(returnTo);
        EXPECT_EQ(browse("POST", page, {{"communicationId", "17"}, {"returnTo", returnTo}}).status,
                  400);
        // Posts the second step directly, without the first page, so this step has to check the
        // return address itself and cannot lean on the refusal above.
        const HttpResponse complete =
            browse("POST", server.httpBaseUrl() + "/fb/_fb_quickconnect_oauth/complete",
                   {{"game", "zor-local"},
                    {"communicationId", "17"},
                    {"returnTo", returnTo},
                    {"newName", "Eve"}});
        EXPECT_EQ(complete.status, 400);
        EXPECT_EQ(header(complete, "Location"), "");
    }
}

}  // namespace
}  // namespace velloro
